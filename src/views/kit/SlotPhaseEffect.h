// How content looks part-way into or out of a content slot: scaled about its top centre,
// blurred, then faded, in that order. The slot removes it once content is in place.
#pragma once

#include "views/kit/ScratchImage.h"

#include <QGraphicsEffect>
#include <QPixmap>

struct SlotPhase
{
    qreal scale = 1;
    qreal blur = 0; // radius in points
    qreal opacity = 1;

    bool isIdentity() const { return scale == 1 && blur == 0 && opacity == 1; }
    // The phase a fraction `t` of the way from `from` to `to`.
    static SlotPhase mix(const SlotPhase &from, const SlotPhase &to, qreal t);
    bool operator==(const SlotPhase &) const = default;
};

class SlotPhaseEffect : public QGraphicsEffect
{
    Q_OBJECT

public:
    // The point the scale keeps in place: the top centre for a notch state's content, the
    // centre for a small part that grows out of nothing.
    enum class Anchor { topCentre, centre };

    explicit SlotPhaseEffect(QObject *parent = nullptr);
    SlotPhaseEffect(Anchor anchor, QObject *parent = nullptr);

    SlotPhase phase() const { return m_phase; }
    void setPhase(const SlotPhase &phase);

    QRectF boundingRectFor(const QRectF &rect) const override;

protected:
    void draw(QPainter *painter) override;

private:
    // Whether the phase draws the content as it looks in place, to the device pixel: then its
    // picture is laid on as it is, unblurred, unscaled and opaque.
    bool looksInPlace(const QPainter &painter) const;
    // The content's picture and where it goes: the last frame's while nothing inside changed.
    QPixmap contentPicture(const QPainter &painter, QPoint &offset);
    // The point the scale keeps in place, for the content's rectangle `source`.
    QPointF anchorIn(const QRectF &source) const;
    // `from` resampled onto `into`, where it covers `target` (in `into`'s pixels).
    static void resample(const QImage &from, const QRectF &target, QImage &into);

    SlotPhase m_phase;
    // Each frame's images, blurred and resampled; the effect goes once the content is in place.
    ScratchImage m_frames;
    ScratchImage m_resampled;
    Anchor m_anchor = Anchor::topCentre;
    // The content's last picture (see contentPicture()).
    QPixmap m_picture;
    QPoint m_pictureOffset;
};
