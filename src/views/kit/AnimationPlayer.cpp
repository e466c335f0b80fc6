/*
 * Plays a Lottie file in a widget, rendering frames through functions from a module that may be
 * absent. The constructor loads the file, settles the first and last frame and starts a repeating
 * tick. tick() works out the current frame from the time since the start, and paintEvent() renders
 * it into a cached image. Without the module or a usable file the widget still exists, but it has
 * no natural size and paints nothing.
 */
#include "views/kit/AnimationPlayer.h"

#include "platform/LottieFunctions.h"
#include "views/kit/Animator.h"

#include <QFile>
#include <QPaintEngine>
#include <QPainter>
#include <cmath>

AnimationPlayer::AnimationPlayer(
    const QString &path, LoopMode loopMode, double speed, std::optional<Range> range, QWidget *parent)
    : QWidget(parent)
    , m_loopMode(loopMode)
    , m_speed(speed)
{
    setAttribute(Qt::WA_TranslucentBackground);
    const LottieFunctions *lottie = LottieFunctions::shared();
    if (!lottie)
        return;
    m_animation.reset(lottie->lottie_animation_from_file(QFile::encodeName(path).constData()));
    // Zero frames must be refused before the subtraction below: the count is unsigned and would
    // wrap round.
    if (!m_animation || lottie->lottie_animation_get_totalframe(m_animation.get()) == 0
        || lottie->lottie_animation_get_framerate(m_animation.get()) <= 0) {
        m_animation.reset();
        return;
    }
    const double last = double(lottie->lottie_animation_get_totalframe(m_animation.get()) - 1);
    // The range is in seconds: 0.5 to 1.5 at 60 frames a second becomes frames 30 to 90, each held
    // within the file. A range plays once, whatever the loop mode.
    if (range) {
        const double f = lottie->lottie_animation_get_framerate(m_animation.get());
        m_fromFrame = qBound(0.0, range->first * f, last);
        m_toFrame = qBound(0.0, range->second * f, last);
        m_once = true;
    } else {
        m_fromFrame = 0;
        m_toFrame = last;
        m_once = loopMode == LoopMode::PlayOnce;
    }
    m_frame = m_fromFrame;
    m_startMs = Scheduler::shared().nowMs();
    // Without forward speed or distance the first frame stays as a still. An empty span would also
    // give std::fmod a zero divisor in the reversing mode.
    if (m_speed > 0 && m_toFrame > m_fromFrame)
        m_ticker.scheduleRepeating(Animator::kFrameMs, [this] { tick(); });
}

AnimationPlayer::~AnimationPlayer() = default;

// An animation exists only where the module loaded.
void AnimationPlayer::Free::operator()(Lottie_Animation_S *animation) const
{
    LottieFunctions::shared()->lottie_animation_destroy(animation);
}

double AnimationPlayer::frameRate() const
{
    return m_animation ? LottieFunctions::shared()->lottie_animation_get_framerate(m_animation.get()) : 0;
}

QSize AnimationPlayer::animationSize() const
{
    if (!m_animation)
        return {};
    size_t width = 0, height = 0;
    LottieFunctions::shared()->lottie_animation_get_size(m_animation.get(), &width, &height);
    return {int(width), int(height)};
}

QSize AnimationPlayer::sizeHint() const
{
    return animationSize();
}

QRectF AnimationPlayer::contentRect() const
{
    const QSize natural = animationSize();
    if (natural.isEmpty())
        return {};
    const qreal s = qMin(width() / qreal(natural.width()), height() / qreal(natural.height()));
    const QSizeF size(natural.width() * s, natural.height() * s);
    return {QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size};
}

void AnimationPlayer::tick()
{
    const double span = m_toFrame - m_fromFrame;
    // Taken from the clock rather than counted per tick, so a late tick skips frames instead of
    // slowing playback.
    const double advanced = (Scheduler::shared().nowMs() - m_startMs) / 1000.0 * frameRate() * m_speed;
    if (m_once) {
        if (advanced >= span) {
            m_frame = m_toFrame;
            m_ticker.cancel();
        } else {
            m_frame = m_fromFrame + advanced;
        }
    } else if (m_loopMode == LoopMode::AutoReverse) {
        // With a span of 10, an advance of 13 gives 20 - 13 = 7, on the way back.
        const double phase = std::fmod(advanced, 2 * span);
        m_frame = m_fromFrame + (phase <= span ? phase : 2 * span - phase);
    } else {
        // One more than the span gives the last frame its own full turn before the first returns;
        // with a span of 10, the next line holds 10.5 at 10.
        m_frame = m_fromFrame + std::fmod(advanced, span + 1);
        m_frame = qMin(m_frame, m_toFrame);
    }
    update();
}

void AnimationPlayer::paintEvent(QPaintEvent *)
{
    if (!m_animation)
        return;
    const QRectF target = contentRect();
    QPainter painter(this);
    // The density of the device painted on (a 2× picture too); painter.device() is the widget
    // itself even when it is drawn into something else.
    const qreal dpr = painter.paintEngine()->paintDevice()->devicePixelRatioF();
    const QSize pixels(int(std::lround(target.width() * dpr)), int(std::lround(target.height() * dpr)));
    if (pixels.isEmpty())
        return;
    const int frame = int(std::floor(m_frame));
    // Ticks can come faster than the animation's own frames, so an unchanged frame at the same
    // pixel size is drawn from the cache.
    if (m_cache.size() != pixels || m_cachedFrame != frame) {
        m_cache = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_cache.fill(Qt::transparent);
        // Drawn aspect-fitted into the picture, as rlottie's C functions always do.
        LottieFunctions::shared()->lottie_animation_render(m_animation.get(), size_t(frame),
            reinterpret_cast<uint32_t *>(m_cache.bits()), size_t(pixels.width()), size_t(pixels.height()),
            size_t(m_cache.bytesPerLine()));
        m_cache.setDevicePixelRatio(dpr);
        m_cachedFrame = frame;
    }
    painter.drawImage(target.topLeft(), m_cache);
}
