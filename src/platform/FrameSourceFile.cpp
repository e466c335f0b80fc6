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

qint64 FrameSourceFile::dueMs(qint64 frame) const
{
    // Each frame at its own time from the start, so rounding never adds up.
    return m_startedMs + qint64(std::llround(double(frame) * 1000.0 / m_rate));
}

FrameSource::OpenResult FrameSourceFile::open(FrameHandler handler)
{
    if (m_open)
        return {OpenStatus::busy, QStringLiteral("the camera file is already open")};
    // The media stays open between openings, so the next one goes on where the last left off.
    if (!m_mediaOpen && !(m_mediaOpen = openMedia()))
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
}

bool FrameSourceFile::keepsNextFrame()
{
    if (m_options.keepShare >= 1)
        return true;
    const int apart = std::max(1, int(std::lround(1 / m_options.keepShare)));
    if (++m_sinceKept < apart)
        return false;
    // A plain linear congruential draw (glibc's constants) is enough to move the phase: half
    // the time the analysis is still busy for one more frame.
    m_dropDraw = m_dropDraw * 1103515245u + 12345u;
    if (m_sinceKept == apart && ((m_dropDraw >> 16) & 1))
        return false;
    m_sinceKept = 0;
    return true;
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

bool FrameSourceFile::readFrame(QImage *image)
{
    if (!m_pictures.isEmpty()) {
        if (m_nextPicture >= m_pictures.size()) {
            if (!m_options.loop)
                return false;
            m_nextPicture = 0;
        }
        const QString &path = m_pictures[m_nextPicture++];
        // A picture passed over is not decoded.
        if (image)
            *image = PictureDecoder::imageFile(path);
        return true;
    }
    if (!m_video)
        return false;
    QImage decoded;
    QImage &frame = image ? *image : decoded;
    if (m_video->read(frame))
        return true;
    if (!m_options.loop)
        return false;
    m_video->rewind();
    return m_video->read(frame);
}

void FrameSourceFile::step()
{
    if (m_ended)
        return;
    const qint64 now = m_scheduler.nowMs();
    // The newest frame due by now; any older one not given yet is passed over, as a camera's
    // sensor moves on whether anyone reads it or not.
    qint64 newest = qMax<qint64>(m_delivered, qint64(double(now - m_startedMs) * m_rate / 1000.0) - 1);
    while (dueMs(newest + 1) <= now)
        ++newest;
    while (newest > m_delivered && dueMs(newest) > now)
        --newest;
    if (dueMs(newest) > now) {
        m_tick.schedule(dueMs(newest) - now, [this] { step(); });
        return;
    }
    for (; m_delivered < newest; ++m_delivered, ++m_skipped) {
        if (!readFrame(nullptr)) {
            m_ended = true;
            return;
        }
    }
    QImage image;
    // The end of a stream that does not loop: the camera stays open and shows nothing new.
    if (!readFrame(&image)) {
        m_ended = true;
        return;
    }
    const qint64 capturedMs = dueMs(m_delivered);
    ++m_delivered;
    m_tick.schedule(qMax<qint64>(0, dueMs(m_delivered) - now), [this] { step(); });
    if (image.isNull() || !keepsNextFrame())
        return;
    if (image.width() > kMaxWidth || image.height() > kMaxHeight)
        image = image.scaled(kMaxWidth, kMaxHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (const FrameHandler handler = m_handler)
        handler(Frame {image, capturedMs});
}
