// The camera module's backend (BackendModule): the camera device through Qt Multimedia and
// video files read frame by frame through OpenCV.
#pragma once

#include "platform/BackendModule.h"
#include "platform/FrameSource.h"

#include <QImage>
#include <QString>
#include <functional>
#include <memory>

// The default video input. open() answers at once; the handler runs on a thread of the device.
class CameraDevice
{
public:
    virtual ~CameraDevice() = default;
    [[nodiscard]] virtual FrameSource::OpenResult open(FrameSource::FrameHandler handler) = 0;
    // After it returns the handler is never called again.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
};

// A video file's frames in order.
class VideoFile
{
public:
    virtual ~VideoFile() = default;
    // The rate the file says; 0 when it says none.
    virtual double framesPerSecond() const = 0;
    virtual void seekMs(qint64 ms) = 0;
    virtual void rewind() = 0;
    // The next frame (RGB); false at the end or when it cannot be read.
    virtual bool read(QImage &frame) = 0;
};

class CameraBackend
{
public:
    static constexpr auto kModule = "camera";

    virtual ~CameraBackend() = default;
    // `log` gets the device's errors as they come.
    virtual std::unique_ptr<CameraDevice> device(std::function<void(const QString &)> log) = 0;
    // Null when the file holds no video that can be read.
    virtual std::unique_ptr<VideoFile> openVideo(const QString &path) = 0;

    // The loaded module's backend, or null when it cannot be loaded.
    static CameraBackend *shared() { return BackendModule::load<CameraBackend>(); }
};
