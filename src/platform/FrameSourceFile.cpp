#include "platform/FrameSourceFile.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

struct FrameSourceFile::Video
{
    cv::VideoCapture capture;
    cv::Mat frame;
};

FrameSourceFile::FrameSourceFile(Options options, Scheduler &scheduler)
    : m_options(std::move(options))
    , m_scheduler(scheduler)
    , m_tick(scheduler)
{
}

FrameSourceFile::~FrameSourceFile()
{
    close();
}

FrameSource::OpenResult FrameSourceFile::open(FrameHandler handler)
{
    if (m_open)
        return {OpenStatus::busy, QStringLiteral("the camera file is already open")};
    if (!openMedia())
        return {OpenStatus::noCamera, QStringLiteral("%1 holds no video or pictures").arg(m_options.path)};
    m_handler = std::move(handler);
    m_open = true;
    ++m_opens;
    m_startedMs = m_scheduler.nowMs();
    m_delivered = 0;
    m_tick.schedule(0, [this] { step(); });
    return {};
}

void FrameSourceFile::close()
{
    m_tick.cancel();
    m_open = false;
    m_handler = nullptr;
    m_video.reset();
    m_pictures.clear();
}

bool FrameSourceFile::openMedia()
{
    const QFileInfo info(m_options.path);
    m_rate = m_options.framesPerSecond > 0 ? m_options.framesPerSecond : 10;
    if (info.isDir()) {
        QStringList names = QDir(info.filePath()).entryList(QDir::Files, QDir::NoSort);
        QCollator collator;
        collator.setNumericMode(true);
        std::sort(names.begin(), names.end(), collator);
        const QList<QByteArray> formats = QImageReader::supportedImageFormats();
        m_pictures.clear();
        for (const QString &name : names) {
            if (formats.contains(QFileInfo(name).suffix().toLower().toLatin1()))
                m_pictures << QDir(info.filePath()).filePath(name);
        }
        m_nextPicture = 0;
        return !m_pictures.isEmpty();
    }
    if (!info.isFile())
        return false;
    auto video = std::make_unique<Video>();
    if (!video->capture.open(QFile::encodeName(info.filePath()).toStdString(), cv::CAP_ANY))
        return false;
    const double rate = video->capture.get(cv::CAP_PROP_FPS);
    if (std::isfinite(rate) && rate > 0)
        m_rate = rate;
    if (m_options.startMs > 0)
        video->capture.set(cv::CAP_PROP_POS_MSEC, double(m_options.startMs));
    m_video = std::move(video);
    return true;
}

bool FrameSourceFile::readFrame(QImage &image)
{
    if (!m_pictures.isEmpty()) {
        if (m_nextPicture >= m_pictures.size()) {
            if (!m_options.loop)
                return false;
            m_nextPicture = 0;
        }
        image = QImage(m_pictures[m_nextPicture++]);
        return true;
    }
    if (!m_video)
        return false;
    if (!m_video->capture.read(m_video->frame) || m_video->frame.empty()) {
        if (!m_options.loop)
            return false;
        m_video->capture.set(cv::CAP_PROP_POS_FRAMES, 0);
        if (!m_video->capture.read(m_video->frame) || m_video->frame.empty())
            return false;
    }
    cv::Mat rgb;
    cv::cvtColor(m_video->frame, rgb, cv::COLOR_BGR2RGB);
    image = QImage(rgb.data, rgb.cols, rgb.rows, int(rgb.step), QImage::Format_RGB888).copy();
    return true;
}

void FrameSourceFile::step()
{
    QImage image;
    // The end of a stream that does not loop: the camera stays open and shows nothing new.
    if (!readFrame(image))
        return;
    ++m_delivered;
    // Each frame is due at its own time from the start, so rounding never adds up.
    const qint64 dueMs = m_startedMs + qint64(std::llround(double(m_delivered) * 1000.0 / m_rate));
    m_tick.schedule(qMax<qint64>(0, dueMs - m_scheduler.nowMs()), [this] { step(); });
    if (image.isNull())
        return;
    if (image.width() > kMaxWidth || image.height() > kMaxHeight)
        image = image.scaled(kMaxWidth, kMaxHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const FrameHandler handler = m_handler;
    if (handler)
        handler(Frame {image, m_scheduler.nowMs()});
}
