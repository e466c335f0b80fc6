// The live picture of a capture session: its newest frame mirrored (as in a mirror) and
// aspect-filled (fills the view, cropped, never letterboxed), redrawn as frames arrive.
//
// Contract: setSession() may be called again at any time (nullptr shows nothing); the preview
// never starts or stops the session, so its owner retains and releases it. An optional clip
// path (in the view's coordinates) and opacity let a view shape and fade the picture.
#pragma once

#include "platform/CaptureSession.h"

#include <QImage>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>
#include <optional>

class QPainter;

class CameraPreview : public QWidget
{
    Q_OBJECT

public:
    explicit CameraPreview(CaptureSession *session = nullptr, QWidget *parent = nullptr);

    void setSession(CaptureSession *session);
    CaptureSession *session() const { return m_session; }
    void setClipPath(std::optional<QPainterPath> path);
    void setOpacity(qreal opacity);

    // The drawing itself, for views that paint the picture among other things; `shape`
    // limits it with an antialiased edge.
    static void paint(QPainter &painter, const QRectF &box, const QImage &frame,
        const std::optional<QPainterPath> &shape = std::nullopt);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<CaptureSession> m_session;
    QMetaObject::Connection m_connection;
    std::optional<QPainterPath> m_clip;
    qreal m_opacity = 1;
};
