// A camera made of a video file (read with OpenCV, in the camera module) or a folder of pictures
// (sorted by name), played at its own rate on the Scheduler: the debug flag's stand-in camera
// and the tests'. Unlike a camera it never drops a frame for a busy taker: a file can wait, so
// the next frame comes once the last was taken (see FrameSource::Frame::hold), and each frame
// carries its own time in the file, so what the analysis reads does not hang on the machine's
// load.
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
    // The rate of a folder of pictures, and of a video that does not say its own: above the
    // fewest readings a second face liveness judges (FaceLiveness::longestMedianStep).
    static constexpr double kDefaultFramesPerSecond = 15;

    struct Options
    {
        QString path;
        // Starts again at the first frame after the last; else the last frame ends the stream.
        bool loop = false;
        double framesPerSecond = kDefaultFramesPerSecond;
        // Where playing starts, in milliseconds of the video.
        qint64 startMs = 0;
    };

    explicit FrameSourceFile(Options options, Scheduler &scheduler = Scheduler::shared());
    ~FrameSourceFile() override;

    [[nodiscard]] OpenResult open(FrameHandler handler) override;
    void close() override;
    bool isOpen() const override { return m_open; }
    PermissionStatus access() override { return PermissionStatus::granted(); }

    // How many times the source was opened; each open starts at startMs again.
    int opens() const { return m_opens; }

    // How long a frame due while the last one is still held waits before the source looks again.
    static constexpr qint64 kTakenPollMs = 5;

private:
    bool openMedia();
    void step();
    bool readFrame(QImage &image);

    Options m_options;
    Scheduler &m_scheduler;
    TaskSlot m_tick;
    FrameHandler m_handler;
    std::unique_ptr<VideoFile> m_video;
    QStringList m_pictures;
    int m_nextPicture = 0;
    double m_rate = kDefaultFramesPerSecond;
    qint64 m_startedMs = 0;
    qint64 m_openedMs = 0;
    qint64 m_delivered = 0;
    std::weak_ptr<const void> m_lastHold;
    bool m_waited = false;
    bool m_open = false;
    int m_opens = 0;
};
