/*
 * Shows a capture session's latest frame, mirrored and filling the widget. A frame signal only
 * schedules a repaint, and the paint event then fetches the newest frame, so several arrivals
 * before one repaint cost a single drawing. The static paint does the scaling and needs neither
 * widget nor session.
 */
#include "views/kit/CameraPreview.h"

#include "platform/CaptureSession.h"

#include <QPainter>

CameraPreview::CameraPreview(CaptureSession *session, QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSession(session);
}

void CameraPreview::setSession(CaptureSession *session)
{
    if (m_session == session)
        return;
    // Without this the former session's frames would go on repainting the view.
    disconnect(m_connection);
    m_session = session;
    if (session)
        m_connection = connect(session, &CaptureSession::frameArrived, this, qOverload<>(&QWidget::update));
    update();
}

void CameraPreview::setClipPath(std::optional<QPainterPath> path)
{
    m_clip = std::move(path);
    update();
}

void CameraPreview::setOpacity(qreal opacity)
{
    if (qFuzzyCompare(m_opacity, opacity))
        return;
    m_opacity = opacity;
    update();
}

void CameraPreview::paint(QPainter &painter, const QRectF &box, const QImage &frame, const std::optional<QPainterPath> &shape)
{
    if (frame.isNull() || box.isEmpty())
        return;
    // Aspect-fill: the larger scale covers the box; the overflow is cut off evenly. The
    // picture is mirrored about the box's vertical centre line.
    const qreal scale = qMax(box.width() / frame.width(), box.height() / frame.height());
    const QPointF centre = box.center();
    // The negative x scale mirrors, so the x offset is the picture's right edge. A 400 × 300 frame
    // in a 200 × 100 box at the origin gets scale 0.5 and offsets 200 and −25: frame column 0
    // lands at x = 200, column 400 at 0, and 25 are cut off at top and bottom.
    QBrush brush(frame);
    brush.setTransform(QTransform(-scale, 0, 0, scale, centre.x() + frame.width() * scale / 2,
        centre.y() - frame.height() * scale / 2));
    QPainterPath area;
    area.addRect(box);
    // A filled path keeps a shaped edge antialiased, which a clip would not.
    if (shape)
        area = area.intersected(*shape);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(area, brush);
    painter.restore();
}

void CameraPreview::paintEvent(QPaintEvent *)
{
    if (!m_session || m_opacity <= 0)
        return;
    const QImage frame = m_session->latestFrame();
    if (frame.isNull())
        return;
    QPainter painter(this);
    painter.setOpacity(m_opacity);
    paint(painter, rect(), frame, m_clip);
}
