// The 1-point separator between the widgets of the opened notch's row.
#pragma once

#include <QWidget>

class VerticalHairline : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kPadding = 6; // above and below

    explicit VerticalHairline(QWidget *parent = nullptr);

    QSize sizeHint() const override { return {1, int(2 * kPadding)}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};
