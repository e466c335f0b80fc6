// A camera made of a video file (read with OpenCV, in the camera module) or a folder of pictures
// (sorted by name), played at its own rate on the Scheduler: the debug flag's stand-in camera
// and the tests'. Like a camera it runs by the clock: each frame comes when it is due, whether
// the last was taken or not, and when the source itself was late it skips to the newest frame
// due. Closed and opened again it goes on from the frame after the last it gave, as the scene
// before a camera goes on between looks.
// It is always allowed; a path that cannot be read opens as "no camera".
#pragma once

#include "core/TaskSlot.h"
#include "platform/FrameSource.h"

#include <QStringList>
#include <memory>

class VideoFile;

class FrameSourceFile final : public FrameSource
{
public:
    // The rate of a folder of pictures, and of a video that does not say its own: an ordinary
    // camera's.
    static constexpr double kDefaultFramesPerSecond = 30;

    struct Options
    {
        QString path;
        // Starts again at the first frame after the last; else the last frame ends the stream.
        bool loop = false;
        double framesPerSecond = kDefaultFramesPerSecond;
        // Where the first opening starts, in milliseconds of the video.
        qint64 startMs = 0;
        // Below 1, the frames passed on are 1 / keepShare frames apart (rounded to whole frames),
        // now and then one more by a fixed draw, as an analysis busy about that long with each takes the newest
        // frame when it is free (the tests' way to read a camera slowly). Never closer: a share
        // dropped at random would now and then read a stretch faster than the share.
        double keepShare = 1;
    };

    explicit FrameSourceFile(Options options, Scheduler &scheduler = Scheduler::shared());
    ~FrameSourceFile() override;

    [[nodiscard]] OpenResult open(FrameHandler handler) override;
    void close() override;
    bool isOpen() const override { return m_open; }
    PermissionStatus access() override { return PermissionStatus::granted(); }

    // How many times the source was opened.
    int opens() const { return m_opens; }
    // Frames passed over because the source was late for them, since it was made.
    qint64 skipped() const { return m_skipped; }

private:
    bool openMedia();
    void step();
    // The next frame into `image`; null passes it over. False at the end of a stream.
    bool readFrame(QImage *image);
    qint64 dueMs(qint64 frame) const;
    bool keepsNextFrame();

    Options m_options;
    Scheduler &m_scheduler;
    TaskSlot m_tick;
    FrameHandler m_handler;
    std::unique_ptr<VideoFile> m_video;
    QStringList m_pictures;
    int m_nextPicture = 0;
    double m_rate = kDefaultFramesPerSecond;
    // Frame k of this opening is due k / rate seconds after m_startedMs.
    qint64 m_startedMs = 0;
    qint64 m_delivered = 0;
    qint64 m_skipped = 0;
    // Draws which frames keepShare drops: the same for every run.
    quint32 m_dropDraw = 1;
    // Frames due since the last one passed on, under keepShare.
    int m_sinceKept = 0;
    bool m_mediaOpen = false;
    bool m_ended = false;
    bool m_open = false;
    int m_opens = 0;
};
