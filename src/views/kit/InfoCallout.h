// A tinted notice box: a symbol beside wrapping text, on a faint tint with a tinted edge.
#pragma once

#include <QColor>
#include <QWidget>

class InfoCallout : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kCornerRadius = 10;
    static constexpr int kPadding = 12;

    InfoCallout(const QString &text, const QString &symbol, const QColor &tint, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_tint;
};
