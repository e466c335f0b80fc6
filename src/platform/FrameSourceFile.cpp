#include "platform/FrameSourceFile.h"

#include "core/PictureDecoder.h"
#include "platform/CameraBackend.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <algorithm>
#include <cmath>
#include <utility>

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
    m_openedMs = m_startedMs;
    m_delivered = 0;
    m_lastHold.reset();
    m_waited = false;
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
    m_rate = m_options.framesPerSecond > 0 ? m_options.framesPerSecond : kDefaultFramesPerSecond;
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
    CameraBackend *backend = CameraBackend::shared();
    std::unique_ptr<VideoFile> video = backend ? backend->openVideo(info.filePath()) : nullptr;
    if (!video)
        return false;
    const double rate = video->framesPerSecond();
    if (std::isfinite(rate) && rate > 0)
        m_rate = rate;
    if (m_options.startMs > 0)
        video->seekMs(m_options.startMs);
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
        image = PictureDecoder::imageFile(m_pictures[m_nextPicture++]);
        return true;
    }
    if (!m_video)
        return false;
    if (m_video->read(image))
        return true;
    if (!m_options.loop)
        return false;
    m_video->rewind();
    return m_video->read(image);
}

void FrameSourceFile::step()
{
    // A file can wait: the frame comes once the last one was taken.
    if (!m_lastHold.expired()) {
        m_waited = true;
        m_tick.schedule(kTakenPollMs, [this] { step(); });
        return;
    }
    QImage image;
    // The end of a stream that does not loop: the camera stays open and shows nothing new.
    if (!readFrame(image))
        return;
    // Each frame is due at its own time from the start, so rounding never adds up; after a wait
    // the frames keep the file's pace from now rather than hurrying to catch up.
    const qint64 fileMs = std::llround(double(m_delivered) * 1000.0 / m_rate);
    const qint64 now = m_scheduler.nowMs();
    if (std::exchange(m_waited, false))
        m_startedMs = now - fileMs;
    ++m_delivered;
    const qint64 dueMs = m_startedMs + qint64(std::llround(double(m_delivered) * 1000.0 / m_rate));
    m_tick.schedule(qMax<qint64>(0, dueMs - now), [this] { step(); });
    if (image.isNull())
        return;
    if (image.width() > kMaxWidth || image.height() > kMaxHeight)
        image = image.scaled(kMaxWidth, kMaxHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const FrameHandler handler = m_handler;
    if (!handler)
        return;
    auto hold = std::make_shared<const int>(0);
    m_lastHold = hold;
    handler(Frame {image, m_openedMs + fileMs, std::move(hold)});
}
