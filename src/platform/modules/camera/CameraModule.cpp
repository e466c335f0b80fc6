// The camera module: the default video input through Qt Multimedia (GStreamer's V4L2 source)
// and video files through OpenCV.
#include "platform/CameraBackend.h"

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
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <unistd.h>

namespace {

using OpenStatus = FrameSource::OpenStatus;
using OpenResult = FrameSource::OpenResult;

// The format asked of the device: the largest that fits 1280 × 720, then the fastest.
QCameraFormat chooseFormat(const QCameraDevice &device)
{
    // A null result means that no offered format fits the limits, and open() then leaves the
    // camera on its own default. For example, among 1920 × 1080 at 30, 640 × 480 at 60 and 1280 ×
    // 720 at 30 and 60 frames per second, the first is skipped and 1280 × 720 at 60 wins.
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
OpenResult probeNode(const QString &id)
{
    // Only ids that are device paths can be probed; for others the default result lets open() go
    // on.
    if (!id.startsWith(QLatin1String("/dev/")))
        return {};
    const int fd = ::open(QFile::encodeName(id).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return {};
    }
    // Saved at once, because the string calls below may change errno.
    const int error = errno;
    const QString why = QStringLiteral("%1: %2").arg(id, QString::fromLocal8Bit(std::strerror(error)));
    switch (error) {
    case EACCES:
    case EPERM:
        return {OpenStatus::refused, why};
    case EBUSY:
        return {OpenStatus::busy, why};
    default:
        return {OpenStatus::noCamera, why};
    }
}

class QtCameraDevice final : public CameraDevice
{
public:
    explicit QtCameraDevice(std::function<void(const QString &)> log)
        : m_log(std::move(log))
    {
        m_clock.start();
    }
    ~QtCameraDevice() override { close(); }

    OpenResult open(FrameSource::FrameHandler handler) override
    {
        // A second open would replace the handler of a running camera, so close() has to come
        // first.
        if (m_camera)
            return {OpenStatus::busy, QStringLiteral("the camera is already open")};
        const QCameraDevice device = QMediaDevices::defaultVideoInput();
        if (device.isNull())
            return {OpenStatus::noCamera, QStringLiteral("no camera is connected")};
        if (const OpenResult probe = probeNode(QString::fromUtf8(device.id())); !probe.ok())
            return probe;

        {
            // Handler and capture clock are set before the camera exists, so the first frame finds
            // both ready. An open that failed above leaves them untouched.
            QMutexLocker lock(&m_handlerLock);
            m_handler = std::move(handler);
            m_captureClock.reset();
        }
        m_camera = std::make_unique<QCamera>(device);
        if (const QCameraFormat format = chooseFormat(device); !format.isNull())
            m_camera->setCameraFormat(format);
        m_sink = std::make_unique<QVideoSink>();
        m_capture = std::make_unique<QMediaCaptureSession>();
        m_capture->setCamera(m_camera.get());
        m_capture->setVideoSink(m_sink.get());
        // The sink may speak from GStreamer's streaming thread; the frame is converted there.
        QObject::connect(
            m_sink.get(), &QVideoSink::videoFrameChanged, m_sink.get(),
            [this](const QVideoFrame &frame) { deliver(frame); }, Qt::DirectConnection);
        // The connection ends with m_camera, which this object owns, so the captured pointer
        // cannot outlive it.
        QObject::connect(
            m_camera.get(), &QCamera::errorOccurred, m_camera.get(), [this](QCamera::Error, const QString &text) {
                if (m_log)
                    m_log(text);
            });
        // Starting is asynchronous: later failures reach only the log callback, not the result of
        // open().
        m_camera->start();
        return {};
    }

    void close() override
    {
        {
            // Clearing the handler first waits for a running delivery and makes later frames drop
            // out in deliver(). The mutex is not recursive, so a handler must not call open() or
            // close() itself.
            QMutexLocker lock(&m_handlerLock);
            m_handler = nullptr;
        }
        if (m_camera)
            m_camera->stop();
        // The session points at the sink and the camera, so it goes before them. With nothing open
        // these resets do nothing, which lets the destructor call close() at any time.
        m_capture.reset();
        m_sink.reset();
        m_camera.reset();
    }

    bool isOpen() const override { return m_camera != nullptr; }

private:
    void deliver(const QVideoFrame &videoFrame)
    {
        // The lock covers conversion, scaling and the handler call, so a slow handler also delays
        // close().
        QMutexLocker lock(&m_handlerLock);
        if (!m_handler || !videoFrame.isValid())
            return;
        QImage image = videoFrame.toImage();
        if (image.isNull())
            return;
        // Scaling keeps the proportions: 1600 × 1200 becomes 960 × 720.
        if (image.width() > FrameSource::kMaxWidth || image.height() > FrameSource::kMaxHeight)
            image = image.scaled(
                FrameSource::kMaxWidth, FrameSource::kMaxHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        m_handler(
            FrameSource::Frame {std::move(image), m_captureClock.stamp(m_clock.elapsed(), videoFrame.startTime())});
    }

    std::function<void(const QString &)> m_log;
    // Runs from construction and is not restarted by open(); deliver() reads it in milliseconds.
    QElapsedTimer m_clock;
    FrameSource::CaptureClock m_captureClock;
    // Held while a frame is handed over, so close() waits for a handler that is running.
    QMutex m_handlerLock;
    // Read and written only under m_handlerLock; null means that frames are dropped.
    FrameSource::FrameHandler m_handler;
    std::unique_ptr<QCamera> m_camera;
    std::unique_ptr<QVideoSink> m_sink;
    std::unique_ptr<QMediaCaptureSession> m_capture;
};

class OpenCvVideoFile final : public VideoFile
{
public:
    bool open(const QString &path) { return m_capture.open(QFile::encodeName(path).toStdString(), cv::CAP_ANY); }

    double framesPerSecond() const override { return m_capture.get(cv::CAP_PROP_FPS); }
    void seekMs(qint64 ms) override { m_capture.set(cv::CAP_PROP_POS_MSEC, double(ms)); }
    void rewind() override { m_capture.set(cv::CAP_PROP_POS_FRAMES, 0); }

    bool read(QImage &frame) override
    {
        // At the end of the video or on a decoding failure the caller's image stays as it was.
        // m_frame is a member so that its buffer can be reused from read to read.
        if (!m_capture.read(m_frame) || m_frame.empty())
            return false;
        cv::Mat rgb;
        cv::cvtColor(m_frame, rgb, cv::COLOR_BGR2RGB);
        // The inner QImage only borrows the pixels of rgb, which are freed on return, hence the
        // deep copy.
        frame = QImage(rgb.data, rgb.cols, rgb.rows, int(rgb.step), QImage::Format_RGB888).copy();
        return true;
    }

private:
    cv::VideoCapture m_capture;
    cv::Mat m_frame;
};

class Backend final : public CameraBackend
{
public:
    std::unique_ptr<CameraDevice> device(std::function<void(const QString &)> log) override
    {
        return std::make_unique<QtCameraDevice>(std::move(log));
    }

    std::unique_ptr<VideoFile> openVideo(const QString &path) override
    {
        auto video = std::make_unique<OpenCvVideoFile>();
        // The caller gets either a video that is open or null.
        if (!video->open(path))
            return nullptr;
        return video;
    }
};

} // namespace

extern "C" Q_DECL_EXPORT void *quillbeamModule()
{
    // One object serves every call and stays owned by the module, so the caller must not delete
    // it. The modules export the same unmangled name and therefore have to be separate libraries.
    static Backend backend;
    return &backend;
}
