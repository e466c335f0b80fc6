/*
 * Measures a hidden content widget at its natural size and, when that is wider than the marquee,
 * paints it shifted left by an offset that a repeating task derives from the clock. Changes of
 * key, size, visibility or content font go through measure() and then restart(), which compares
 * identity() with the identity last started and does nothing when they match. Whatever must
 * restart regardless clears m_runningIdentity first.
 */
#include "views/kit/Marquee.h"

#include "views/kit/Animator.h"

#include <QEvent>
#include <QPaintEngine>
#include <QPainter>
#include <cmath>

Marquee::Marquee(const QString &key, QWidget *content, QWidget *parent)
    : QWidget(parent)
    , m_key(key)
    , m_content(content)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    if (content) {
        content->setParent(this);
        content->hide();
        content->installEventFilter(this);
    }
    measure(); // the scroll starts when the marquee is shown
}

Marquee::~Marquee() = default;

QString Marquee::identity() const
{
    return QStringLiteral("%1|%2|%3").arg(m_key).arg(qint64(m_contentWidth)).arg(qint64(m_containerWidth));
}

QSize Marquee::sizeHint() const
{
    return m_content ? QSize(m_content->sizeHint().width(), m_content->sizeHint().height()) : QSize();
}

void Marquee::setKey(const QString &key)
{
    m_key = key;
    measure();
    restart();
}

void Marquee::setSpacing(qreal spacing)
{
    m_spacing = spacing;
    // Spacing, like speed and delay, is not part of identity(), so without this clear restart()
    // would return early and the old loop would run on.
    m_runningIdentity.clear();
    restart();
}

void Marquee::setSpeed(qreal pointsPerSecond)
{
    m_speed = pointsPerSecond;
    m_runningIdentity.clear();
    restart();
}

void Marquee::setStartDelay(qreal seconds)
{
    m_startDelay = seconds;
    m_runningIdentity.clear();
    restart();
}

void Marquee::measure()
{
    if (!m_content)
        return;
    const QSize natural = m_content->sizeHint();
    // No layout sizes the hidden content, and render() draws it at its current size, so it is
    // given its natural size here.
    m_content->resize(natural);
    m_contentWidth = natural.width();
    m_containerWidth = width();
}

void Marquee::restart()
{
    const QString identity = this->identity();
    if (identity == m_runningIdentity)
        return;
    m_runningIdentity = identity;
    m_task.cancel();
    m_offset = 0;
    // Repaints at offset 0 even when no scroll follows, so content that now fits doesn't stay
    // where the last scroll left it.
    update();
    // The scroll lives only while the marquee is shown.
    if (!overflows() || !isVisible())
        return;
    m_task.schedule(qint64(std::lround(m_startDelay * 1000)), [this] {
        // Taken when the delay ends, not when it begins, so the first tick starts from 0 instead
        // of jumping ahead by the pause.
        m_scrollStartMs = Scheduler::shared().nowMs();
        m_task.scheduleRepeating(Animator::kFrameMs, [this] { tick(); });
    });
}

void Marquee::tick()
{
    // One linear loop over distance / speed seconds, starting again from 0 each time.
    const qreal distance = m_contentWidth + m_spacing;
    const qreal travelled = (Scheduler::shared().nowMs() - m_scrollStartMs) / 1000.0 * m_speed;
    // Content 256 wide with spacing 44 gives a distance of 300; at speed 30, after 12 s, 360
    // travelled leaves an offset of -60. At the wrap the second copy stands exactly at 0, so the
    // jump back isn't seen.
    m_offset = distance > 0 ? -std::fmod(travelled, distance) : 0;
    update();
}

void Marquee::paintEvent(QPaintEvent *)
{
    if (!m_content)
        return;
    QPainter painter(this);
    // The density of the device painted on (a 2× picture too); painter.device() is the widget
    // itself even when it is drawn into something else.
    const qreal dpr = painter.paintEngine()->paintDevice()->devicePixelRatioF();
    // A layer of its own, because the fade below scales the alpha of everything already in its
    // target, which on the widget would include what lies behind the text.
    QImage row((size() * dpr), QImage::Format_ARGB32_Premultiplied);
    row.setDevicePixelRatio(dpr);
    row.fill(Qt::transparent);
    {
        QPainter painter(&row);
        // Fractional offsets through the painter's transform, so slow scrolling stays smooth.
        // The row sits at the top of the offered area.
        painter.translate(m_offset, 0);
        m_content->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        if (overflows()) {
            painter.translate(m_contentWidth + m_spacing, 0);
            m_content->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
            // The fade belongs to the marquee's edges, so it must not move with the text.
            painter.resetTransform();
            QLinearGradient fade(0, 0, width(), 0);
            fade.setColorAt(0, Qt::transparent);
            fade.setColorAt(kFadeFraction, Qt::black);
            fade.setColorAt(1 - kFadeFraction, Qt::black);
            fade.setColorAt(1, Qt::transparent);
            painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            painter.fillRect(rect(), fade);
        }
    }
    painter.drawImage(QPointF(0, 0), row);
}

void Marquee::resizeEvent(QResizeEvent *)
{
    measure();
    restart();
}

void Marquee::showEvent(QShowEvent *)
{
    // Hiding cancelled the task, so the same key and widths must still count as a new start.
    m_runningIdentity.clear();
    measure();
    restart();
}

void Marquee::hideEvent(QHideEvent *)
{
    m_task.cancel();
    m_runningIdentity.clear();
}

bool Marquee::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_content && (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutRequest)) {
        measure();
        restart();
    }
    return QWidget::eventFilter(watched, event);
}
