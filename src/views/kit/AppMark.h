// The program's logo drawn from shapes at any size: a light rounded tile with a black
// notch-shaped island hanging from its top edge, a lens in the island, a glossy rim and a
// soft shadow. Below 64 points the detail (highlight, lens, shadows) is left out and the
// island drawn larger so it still reads.
#pragma once

#include <QWidget>

class AppMark : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kDetailThreshold = 64;

    // Every measure is a proportion of the side s.
    struct Metrics
    {
        qreal size;
        bool detailed; // s ≥ 64
        qreal islandHeight;
        qreal islandWidth;
        qreal islandTopRadius;
        qreal islandBottomRadius;
        qreal lensDiameter;
        qreal lensCentreY; // below the island's top
        qreal cornerRadius;
        qreal rimWidth;
        qreal markShadowOpacity;
        qreal markShadowRadius;
        qreal markShadowOffset;
        qreal islandShadowOpacity;
        qreal islandShadowRadius;
        qreal islandShadowOffset;

        static Metrics forSize(qreal size);
    };

    explicit AppMark(qreal size, QWidget *parent = nullptr);

    qreal markSize() const { return m_size; }
    QSize sizeHint() const override;

    // Draws the mark into the square `rect`; `withShadow` adds the mark's own shadow
    // (outside the square).
    static void paint(QPainter &painter, const QRectF &rect, bool withShadow = true);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_size;
};
