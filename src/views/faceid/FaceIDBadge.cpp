/*
 * Cross-fades a green face symbol into the drawing check mark with two clocks: m_fade sets how
 * much of each picture shows, m_checkTime which moment of the check mark is drawn. A change of
 * state starts the fade, and each frame of either clock asks for a repaint. paintEvent then draws
 * both into one centred square, leaving the check mark to FaceIDCheck's static functions.
 */
#include "views/faceid/FaceIDBadge.h"

#include "core/RenderMode.h"
#include "views/faceid/FaceIDCheck.h"
#include "views/kit/Symbol.h"

#include <QPainter>
#include <cmath>

FaceIDBadge::FaceIDBadge(bool recognised, qreal size, QWidget *parent)
    : QWidget(parent)
    , m_recognised(recognised)
    , m_size(size)
    , m_fade(recognised ? 1 : 0)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
    m_fade.setOnFrame([this] { update(); });
    m_checkTime.setOnFrame([this] { update(); });
}

QSize FaceIDBadge::sizeHint() const
{
    // Leaves room for the check mark's swell to 1.07: size 13.44 gives 17.47, so 18 pixels.
    const int side = int(std::ceil(kFrameScale * m_size));
    return {side, side};
}

void FaceIDBadge::setRecognised(bool recognised)
{
    if (recognised == m_recognised)
        return;
    m_recognised = recognised;
    // Turning back leaves m_checkTime alone, so the check mark fades out as it stands.
    m_fade.easeTo(recognised ? 1 : 0, Animator::easeOut(), kFadeMs);
    if (recognised)
        playCheck();
}

void FaceIDBadge::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A badge built recognised never passed through setRecognised(), so its first showing starts
    // the check mark.
    if (!m_shown && m_recognised)
        playCheck();
    m_shown = true;
}

void FaceIDBadge::playCheck()
{
    // Each new check mark draws itself from the start; a still picture shows it finished.
    if (RenderMode::isActive) {
        m_checkTime.jumpTo(1);
        return;
    }
    m_checkTime.jumpTo(0);
    // Linear, because FaceIDCheck::frame() does its own easing.
    m_checkTime.curveTo(1, [](double x) { return x; }, FaceIDCheck::kDurationMs);
}

void FaceIDBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square(QPointF((width() - m_size) / 2, (height() - m_size) / 2), QSizeF(m_size, m_size));
    const double check = m_fade.value();
    if (check < 1) {
        painter.setOpacity(1 - check);
        const qreal side = Symbol::side(m_size);
        Symbol::paint(painter, QStringLiteral("faceid"),
            QRectF(square.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), m_size, FaceIDCheck::green());
    }
    if (check > 0) {
        painter.setOpacity(check);
        FaceIDCheck::paint(painter, square, FaceIDCheck::frame(m_checkTime.value(), m_size));
    }
}
