// The application icon: the app mark at 824/1024 of the side, centred on a transparent
// square, so 100/1024 of the side stays free on each edge for the mark's soft shadow.
#pragma once

#include <QWidget>

class AppIcon : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kMarkFraction = 824.0 / 1024.0;

    explicit AppIcon(qreal side, QWidget *parent = nullptr);

    qreal side() const { return m_side; }
    // Where the mark's square lies.
    QRectF markRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_side;
};
