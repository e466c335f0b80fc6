// The Linux camera: the default video input through Qt Multimedia (GStreamer's V4L2 source).
#include "core/Debug.h"
#include "core/Log.h"
#include "platform/FrameSource.h"
#include "platform/FrameSourceFile.h"
#include "platform/PermissionProbes.h"
#include "platform/Platform.h"

#include <QCamera>
#include <QCameraDevice>
#include <QElapsedTimer>
#include <QFile>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMutex>
#include <QVideoFrame>
#include <QVideoSink>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

QString toString(FrameSource::OpenStatus status)
{
    switch (status) {
    case FrameSource::OpenStatus::ok:
        return QStringLiteral("ok");
    case FrameSource::OpenStatus::noCamera:
        return QStringLiteral("no camera");
    case FrameSource::OpenStatus::refused:
        return QStringLiteral("refused");
    case FrameSource::OpenStatus::busy:
        return QStringLiteral("busy");
    }
    return {};
}

namespace {

// The format asked of the device: the largest that fits 1280 × 720, then the fastest.
QCameraFormat chooseFormat(const QCameraDevice &device)
{
    QCameraFormat best;
    for (const QCameraFormat &format : device.videoFormats()) {
        const QSize size = format.resolution();
        if (size.width() > FrameSource::kMaxWidth || size.height() > FrameSource::kMaxHeight)
            continue;
        const QSize bestSize = best.resolution();
        const qint64 area = qint64(size.width()) * size.height();
        const qint64 bestArea = qint64(bestSize.width()) * bestSize.height();
        if (best.isNull() || area > bestArea || (area == bestArea && format.maxFrameRate() > best.maxFrameRate()))
            best = format;
    }
    return best;
}

// A V4L2 node tells refusal and a held device apart before GStreamer hides the reason.
FrameSource::OpenResult probeNode(const QString &id)
{
    if (!id.startsWith(QLatin1String("/dev/")))
        return {};
    const int fd = ::open(QFile::encodeName(id).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return {};
    }
    const int error = errno;
    const QString why = QStringLiteral("%1: %2").arg(id, QString::fromLocal8Bit(std::strerror(error)));
    switch (error) {
    case EACCES:
    case EPERM:
        return {FrameSource::OpenStatus::refused, why};
    case EBUSY:
        return {FrameSource::OpenStatus::busy, why};
    default:
        return {FrameSource::OpenStatus::noCamera, why};
    }
}

class QtFrameSource final : public FrameSource
{
public:
    QtFrameSource() { m_clock.start(); }
    ~QtFrameSource() override { close(); }

    OpenResult open(FrameHandler handler) override
    {
        if (m_camera)
            return {OpenStatus::busy, QStringLiteral("the camera is already open")};
        const PermissionStatus permission = access();
        if (permission.kind == PermissionStatus::Kind::Denied)
            return {OpenStatus::refused, permission.reason};
        const QCameraDevice device = QMediaDevices::defaultVideoInput();
        if (device.isNull())
            return {OpenStatus::noCamera, QStringLiteral("no camera is connected")};
        if (const OpenResult probe = probeNode(QString::fromUtf8(device.id())); !probe.ok())
            return probe;

        {
            QMutexLocker lock(&m_handlerLock);
            m_handler = std::move(handler);
        }
        m_camera = std::make_unique<QCamera>(device);
        if (const QCameraFormat format = chooseFormat(device); !format.isNull())
            m_camera->setCameraFormat(format);
        m_sink = std::make_unique<QVideoSink>();
        m_capture = std::make_unique<QMediaCaptureSession>();
        m_capture->setCamera(m_camera.get());
        m_capture->setVideoSink(m_sink.get());
        // The sink may speak from GStreamer's streaming thread; the frame is converted there.
        QObject::connect(m_sink.get(), &QVideoSink::videoFrameChanged, m_sink.get(),
            [this](const QVideoFrame &frame) { deliver(frame); }, Qt::DirectConnection);
        QObject::connect(m_camera.get(), &QCamera::errorOccurred, m_camera.get(),
            [](QCamera::Error, const QString &text) { Log::info(QStringLiteral("camera: %1").arg(text)); });
        m_camera->start();
        return {};
    }

    void close() override
    {
        {
            QMutexLocker lock(&m_handlerLock);
            m_handler = nullptr;
        }
        if (m_camera)
            m_camera->stop();
        m_capture.reset();
        m_sink.reset();
        m_camera.reset();
    }

    bool isOpen() const override { return m_camera != nullptr; }

    PermissionStatus access() override { return Platform::shared().get<PermissionProbes>().camera(); }

private:
    void deliver(const QVideoFrame &videoFrame)
    {
        QMutexLocker lock(&m_handlerLock);
        if (!m_handler || !videoFrame.isValid())
            return;
        QImage image = videoFrame.toImage();
        if (image.isNull())
            return;
        if (image.width() > kMaxWidth || image.height() > kMaxHeight)
            image = image.scaled(kMaxWidth, kMaxHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        m_handler(Frame {std::move(image), m_clock.elapsed()});
    }

    QElapsedTimer m_clock;
    // Held while a frame is handed over, so close() waits for a handler that is running.
    QMutex m_handlerLock;
    FrameHandler m_handler;
    std::unique_ptr<QCamera> m_camera;
    std::unique_ptr<QVideoSink> m_sink;
    std::unique_ptr<QMediaCaptureSession> m_capture;
};

} // namespace

std::unique_ptr<FrameSource> FrameSource::createSystem()
{
    const QString file = qEnvironmentVariable("QUILLBEAM_CAMERA_FILE");
    if (Debug::isEnabled() && !file.isEmpty()) {
        Log::info(QStringLiteral("camera: playing %1 as an allowed camera (QUILLBEAM_CAMERA_FILE)").arg(file));
        return std::make_unique<FrameSourceFile>(FrameSourceFile::Options {file, true});
    }
    return std::make_unique<QtFrameSource>();
}
