/*
 * Draws the playback position as a bar with a knob and two times, and lets the user drag it to
 * seek. Everything shown derives from fraction(), which is the dragged position while
 * m_dragFraction holds a value and the controller's elapsed time otherwise. A press starts a drag,
 * moves update it and only a release seeks; hiding, disabling or destroying the bar ends it
 * without one. Each way out must switch the controller's scrubbing off again. Painting records
 * what it showed in m_shown, which elapsedMoved() compares to repaint only what changed.
 */
#include "views/music/ProgressScrubber.h"

#include "services/Haptics.h"
#include "services/MediaController.h"
#include "views/kit/Blur.h"
#include "views/kit/ContinuousShape.h"
#include "views/kit/Ink.h"
#include "views/kit/Typeface.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <limits>

namespace {

constexpr qreal kKnobShadowOpacity = 0.35;
constexpr qreal kKnobShadowRadius = 2;
constexpr QPointF kKnobShadowOffset {0, 1};
constexpr qreal kPlayedGradientStartOpacity = 0.72;

QColor grooveInk()
{
    return Ink::glass ? Ink::primary(0.2) : Ink::groove();
}

} // namespace

ProgressScrubber::ProgressScrubber(MediaController &media, Style style, QWidget *parent)
    : QWidget(parent)
    , m_media(media)
    , m_style(style)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Without tracking, moves arrive only with a button held and the knob could not react to
    // hovering.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_emphasis.setOnFrame([this] { update(); });
    for (auto signal :
        {&MediaController::trackChanged, &MediaController::rawAccentChanged, &MediaController::isPlayingChanged})
        connect(&m_media, signal, this, qOverload<>(&QWidget::update));
    // Elapsed time changes often, so it goes through a comparison instead of repainting everything
    // like the signals above.
    connect(&m_media, &MediaController::elapsedChanged, this, &ProgressScrubber::elapsedMoved);
}

// The controller must still exist here, since an unfinished drag is ended through it.
ProgressScrubber::~ProgressScrubber()
{
    // Deleting a visible widget sends no hide event.
    if (m_dragFraction)
        m_media.setScrubbing(false);
}

// Rounds to whole seconds and has no hours: 125.4 gives 2:05, 3725 gives 62:05 and -75 gives
// -1:15. The sign is taken off first, so the remainder is never negative.
QString ProgressScrubber::clock(double seconds)
{
    if (!std::isfinite(seconds))
        return QStringLiteral("0:00");
    // Beyond a signed 64-bit count the value is held at its limit rather than overflowing.
    constexpr double kLimit = 9.2e18;
    const qint64 s = qint64(std::round(qBound(-kLimit, seconds, kLimit)));
    const qint64 whole = s < 0 ? -s : s;
    return QStringLiteral("%1%2:%3")
        .arg(s < 0 ? QStringLiteral("-") : QString())
        .arg(whole / 60)
        .arg(whole % 60, 2, 10, QLatin1Char('0'));
}

// The floor covers a missing track and a zero duration, keeping the division in fraction() from
// dividing by zero.
double ProgressScrubber::total() const
{
    const auto &track = m_media.track();
    return track ? qMax(track->durationSeconds, kMinimumTotalSeconds) : kMinimumTotalSeconds;
}

// During a drag the controller's position is not read, so the knob stays under the pointer.
double ProgressScrubber::fraction() const
{
    if (m_dragFraction)
        return *m_dragFraction;
    const double value = m_media.elapsed() / total();
    return std::isfinite(value) ? qBound(0.0, value, 1.0) : 0.0;
}

// Computed from the fraction, so the time follows a drag: a quarter of 200 seconds reads 0:50
// before any seek is sent.
QString ProgressScrubber::leadingText() const
{
    return clock(fraction() * total());
}

// The takeover style counts down: at a quarter of 200 seconds it reads -2:30. The sign is put in
// front here, so the remainder is held at 0 to avoid a second one.
QString ProgressScrubber::trailingText() const
{
    if (m_style == Style::widget)
        return clock(total());
    return QStringLiteral("-") + clock(qMax(total() - fraction() * total(), 0.0));
}

QFont ProgressScrubber::timeFont() const
{
    return m_style == Style::widget ? Typeface::digits(11, QFont::Medium) : Typeface::digits(12, QFont::Medium);
}

void ProgressScrubber::setShowsTimes(bool shows)
{
    if (shows == m_showsTimes)
        return;
    m_showsTimes = shows;
    // The times add to the preferred height in the widget style, so layouts have to ask for it
    // again.
    updateGeometry();
    update();
}

// Takes the trailing time twice because in the widget style it is the total, which the elapsed
// time cannot exceed.
bool ProgressScrubber::timesFit(qreal width) const
{
    return 2 * QFontMetricsF(timeFont()).horizontalAdvance(trailingText()) + kTimesSpacing <= width;
}

QSize ProgressScrubber::sizeHint() const
{
    const QFontMetricsF metrics(timeFont());
    if (m_style == Style::widget)
        return {160, int(std::ceil(kFrameHeight + (m_showsTimes ? kWidgetTimeGap + metrics.height() : 0)))};
    return {300, int(std::ceil(qMax(kFrameHeight, metrics.height())))};
}

QSize ProgressScrubber::minimumSizeHint() const
{
    return {0, sizeHint().height()};
}

// In the takeover style the times stand at both sides and the bar takes what is left, so its frame
// moves whenever a text changes width. On a very narrow widget the width is held at 0.
QRectF ProgressScrubber::barFrame() const
{
    if (m_style == Style::widget)
        return {0, 0, qreal(width()), kFrameHeight};
    const QFontMetricsF metrics(timeFont());
    const qreal left = metrics.horizontalAdvance(leadingText()) + kTakeoverGap;
    const qreal right = metrics.horizontalAdvance(trailingText()) + kTakeoverGap;
    return {left, (height() - kFrameHeight) / 2, qMax(0.0, width() - left - right), kFrameHeight};
}

// The distance the knob's left edge can travel. The minimum of 1 keeps dragTo() from dividing by
// zero when the bar is no wider than the knob.
qreal ProgressScrubber::usableWidth() const
{
    return qMax(barFrame().width() - knobDiameter(m_style), 1.0);
}

// As tall as the knob rather than the thin bar, which gives the pointer more to grab.
QRectF ProgressScrubber::hitRect() const
{
    const QRectF frame = barFrame();
    const qreal k = knobDiameter(m_style);
    return {frame.left(), frame.center().y() - k / 2, frame.width(), k};
}

QRectF ProgressScrubber::knobRect() const
{
    const QRectF hit = hitRect();
    const qreal k = knobDiameter(m_style);
    return {hit.left() + fraction() * usableWidth(), hit.top(), k, k};
}

// Ends at the knob's centre. With a frame of 200 and a knob of 10, half way is 0.5 * 190 + 5 =
// 100.
qreal ProgressScrubber::playedWidth() const
{
    return fraction() * usableWidth() + knobDiameter(m_style) / 2;
}

qreal ProgressScrubber::knobOpacity() const
{
    return m_style == Style::widget ? 1.0 : m_emphasis.value();
}

qreal ProgressScrubber::knobScale() const
{
    return 1 + (kHoverScale - 1) * m_emphasis.value();
}

void ProgressScrubber::setContentOpacity(qreal opacity)
{
    if (opacity == m_contentOpacity)
        return;
    m_contentOpacity = opacity;
    update();
}

// The played width is counted in sixteenths of a device pixel: at a pixel ratio of 2, both 50 and
// 50.01 points give 1600, so a step that small causes no repaint.
ProgressScrubber::Shown ProgressScrubber::shown() const
{
    return {leadingText(), trailingText(), qRound64(playedWidth() * devicePixelRatioF() * 16)};
}

// Compares with the last painted state, not the last signal, so tiny steps add up until they are
// large enough to show.
void ProgressScrubber::elapsedMoved()
{
    const Shown now = shown();
    if (now == m_shown)
        return;
    // Beside the bar, longer or shorter times move the bar: all of it then.
    if (m_style == Style::takeover && (now.leading != m_shown.leading || now.trailing != m_shown.trailing)) {
        update();
        return;
    }
    QRegion dirty;
    if (now.played != m_shown.played) {
        // The knob grows when hovered and casts a shadow: its margin goes with the bar.
        const qreal k = knobDiameter(m_style);
        dirty += hitRect().adjusted(-k, -k, k, k).toAlignedRect();
    }
    // In the widget style the times lie below the bar's frame, so the strip from there down is
    // enough.
    if (now.leading != m_shown.leading || now.trailing != m_shown.trailing)
        dirty += QRect(0, int(kFrameHeight), width(), height() - int(kFrameHeight));
    update(dirty);
}

void ProgressScrubber::paintEvent(QPaintEvent *)
{
    // Recorded first, so the next elapsedMoved() compares with what this pass draws.
    m_shown = shown();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_contentOpacity);

    const QRectF hit = hitRect();
    const qreal barHeight = ProgressScrubber::barHeight(m_style);
    const QRectF groove(hit.left(), hit.center().y() - barHeight / 2, hit.width(), barHeight);
    painter.fillPath(ContinuousShape::capsule(groove), grooveInk());

    const QRectF played(groove.topLeft(), QSizeF(qMin(playedWidth(), qMax(groove.width(), playedWidth())), barHeight));
    if (m_style == Style::widget) {
        painter.fillPath(ContinuousShape::capsule(played), Ink::primary());
    } else {
        QColor start = m_media.accent();
        start.setAlphaF(start.alphaF() * kPlayedGradientStartOpacity);
        QLinearGradient gradient(played.topLeft(), played.topRight());
        gradient.setColorAt(0, start);
        gradient.setColorAt(1, m_media.accent());
        painter.fillPath(ContinuousShape::capsule(played), gradient);
    }

    // At rest the takeover style has a knob opacity of 0 and skips the knob; the widget style
    // always draws it.
    if (const qreal opacity = knobOpacity(); opacity > 0) {
        const QRectF knob = knobRect();
        const qreal scale = knobScale();
        // Grows around the centre: a knob of 10 at a scale of 1.2 becomes 12, reaching 1 point
        // further on each side.
        const QRectF scaled(knob.center() - QPointF(knob.width(), knob.height()) * scale / 2, knob.size() * scale);
        QPainterPath circle;
        circle.addEllipse(scaled);
        painter.save();
        // setOpacity() replaces the earlier value, so the content opacity has to be multiplied in
        // again.
        painter.setOpacity(m_contentOpacity * opacity);
        // The blurred shadow depends only on the knob's size and the pixel scale: it is made
        // again when one of them changes, not on each repaint of the moving knob.
        const qreal pixels = Blur::deviceScale(painter);
        if (m_knobShadow.image.isNull() || m_knobShadowSize != scaled.size() || m_knobShadowScale != pixels) {
            // Made at the origin to be independent of the knob's position, which is added when the
            // image is drawn.
            QPainterPath atOrigin;
            atOrigin.addEllipse(QRectF(QPointF(), scaled.size()));
            m_knobShadow
                = Blur::shadow(atOrigin, QColor::fromRgbF(0, 0, 0, kKnobShadowOpacity), kKnobShadowRadius, pixels);
            m_knobShadowSize = scaled.size();
            m_knobShadowScale = pixels;
        }
        if (!m_knobShadow.image.isNull())
            painter.drawImage(scaled.topLeft() + m_knobShadow.topLeft + kKnobShadowOffset, m_knobShadow.image);
        painter.fillPath(circle, Ink::primary());
        painter.restore();
    }

    painter.setFont(timeFont());
    painter.setPen(Ink::glass ? Ink::primary(0.55) : Ink::faint());
    if (m_style == Style::widget) {
        if (!m_showsTimes)
            return;
        const QRectF times(0, kFrameHeight + kWidgetTimeGap, width(), height() - kFrameHeight - kWidgetTimeGap);
        painter.drawText(times, Qt::AlignLeft | Qt::AlignVCenter, leadingText());
        painter.drawText(times, Qt::AlignRight | Qt::AlignVCenter, trailingText());
    } else {
        painter.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter, leadingText());
        painter.drawText(QRectF(rect()), Qt::AlignRight | Qt::AlignVCenter, trailingText());
    }
}

// The inverse of knobRect(): half the knob is taken off so its centre lands under the pointer.
// With a frame of 200 from 0 and a knob of 10, x = 100 gives (100 - 5) / 190 = 0.5. Beyond either
// end it stays at 0 or 1.
void ProgressScrubber::dragTo(qreal x)
{
    m_media.setScrubbing(true);
    const qreal k = knobDiameter(m_style);
    m_dragFraction = qBound(0.0, (x - hitRect().left() - k / 2) / usableWidth(), 1.0);
    updateKnobEmphasis();
    update();
}

// An ignored press goes on to the parent, so in the music tile a click beside the bar counts as a
// click on the tile.
void ProgressScrubber::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !hitRect().contains(event->position())) {
        event->ignore();
        return;
    }
    dragTo(event->position().x());
}

void ProgressScrubber::mouseMoveEvent(QMouseEvent *event)
{
    setHovering(hitRect().contains(event->position()));
    if (m_dragFraction)
        dragTo(event->position().x());
}

// The seek goes out before scrubbing ends, so the controller has the target before position
// reports count again.
void ProgressScrubber::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_dragFraction)
        return;
    const double target = *m_dragFraction;
    m_media.seek(target);
    m_dragFraction.reset();
    m_media.setScrubbing(false);
    Haptics::alignment();
    setHovering(hitRect().contains(event->position()));
    // setHovering() does nothing when the hover state is unchanged, as after a release outside the
    // bar, so the end of the drag needs its own update.
    updateKnobEmphasis();
    update();
}

void ProgressScrubber::leaveEvent(QEvent *)
{
    setHovering(false);
}

// Reached in the music tile when the track goes away, as its refresh() then disables the scrubber.
void ProgressScrubber::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        abandonDrag();
    QWidget::changeEvent(event);
}

void ProgressScrubber::hideEvent(QHideEvent *event)
{
    abandonDrag();
    QWidget::hideEvent(event);
}

void ProgressScrubber::abandonDrag()
{
    // A drag cut short (the notch closed under the held button, the bar was disabled) never sees
    // its release: the seek is only sent on a release, so it is dropped, but the controller must
    // not stay scrubbing, or no report would move the position again.
    if (!m_dragFraction)
        return;
    m_dragFraction.reset();
    m_media.setScrubbing(false);
    updateKnobEmphasis();
    update();
}

void ProgressScrubber::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    updateKnobEmphasis();
}

// Hovering and dragging both hold the knob emphasized, so it stays large when a drag leaves the
// bar. Every move comes through here; comparing with the target keeps a running animation from
// starting over.
void ProgressScrubber::updateKnobEmphasis()
{
    const double target = (m_hovering || m_dragFraction) ? 1.0 : 0.0;
    if (target != m_emphasis.target())
        m_emphasis.easeTo(target, Animator::easeOut(), kHoverMs);
}
