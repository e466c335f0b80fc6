// The camera device as the program sees it: opened once, it hands every frame to one handler.
//
// Contract:
// - open(), close() and isOpen() belong to the main thread; open() answers at once with ok,
//   noCamera, refused or busy and a reason the log can show.
// - While open, the handler runs for each frame, on a thread of the source (the file source
//   runs it on the main thread, from the Scheduler). After close() returns it is never called
//   again. Every source delivers by the clock: a frame nobody took before the next one came is
//   dropped by the taker, never waited for. Frames stay in memory: no source writes or logs them.
// - access() reads the system's camera permission now; on Linux there is no prompt.
// - CaptureSession (one per user of the camera) is what controllers hold; it opens the
//   source while any session runs and fans the frames out.
#pragma once

#include "platform/PermissionStatus.h"

#include <QImage>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class FrameSource
{
public:
    struct Frame
    {
        QImage image;
        // When the frame was captured, in milliseconds on the source's own steady clock; only
        // differences within one opening mean anything. The camera's is its stream's time when
        // it gives one, else when the frame arrived; the file source's is when the frame was due
        // on the program's clock.
        qint64 capturedMs = 0;
    };

    // Puts a camera stream's frame times on the source's clock: the stream's time where a frame
    // has one, set against the first such frame and never later than the frame arrived; the
    // arrival where it has none, or where the stream's time did not move on (a driver that
    // stamped every frame alike would make a whole look one instant).
    class CaptureClock
    {
    public:
        qint64 stamp(qint64 arrivedMs, qint64 streamUs)
        {
            qint64 at = arrivedMs;
            if (streamUs >= 0) {
                const qint64 streamMs = streamUs / 1000;
                if (!m_offsetMs || streamMs + *m_offsetMs > arrivedMs)
                    m_offsetMs = arrivedMs - streamMs;
                at = streamMs + *m_offsetMs;
                if (m_lastMs && at <= *m_lastMs) {
                    m_offsetMs = arrivedMs - streamMs;
                    at = arrivedMs;
                }
            }
            m_lastMs = at;
            return at;
        }
        void reset()
        {
            m_offsetMs.reset();
            m_lastMs.reset();
        }

    private:
        std::optional<qint64> m_offsetMs; // our clock less the stream's
        std::optional<qint64> m_lastMs;
    };

    enum class OpenStatus { ok, noCamera, refused, busy };

    struct OpenResult
    {
        OpenStatus status = OpenStatus::ok;
        QString reason;
        bool ok() const { return status == OpenStatus::ok; }
    };

    using FrameHandler = std::function<void(const Frame &frame)>;

    // The largest frame the device is asked for; analysis scales its own copy down further.
    static constexpr int kMaxWidth = 1280;
    static constexpr int kMaxHeight = 720;

    virtual ~FrameSource() = default;

    [[nodiscard]] virtual OpenResult open(FrameHandler handler) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    virtual PermissionStatus access() = 0;

    // The Qt Multimedia camera, or the file source when the debug flag is on and
    // QUILLBEAM_CAMERA_FILE names a video file or a folder of pictures.
    static std::unique_ptr<FrameSource> createSystem();
};

QString toString(FrameSource::OpenStatus status);
