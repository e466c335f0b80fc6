// The Linux camera: the default video input through Qt Multimedia (GStreamer's V4L2 source), in
// the camera module.
#include "core/Debug.h"
#include "core/Log.h"
#include "platform/CameraBackend.h"
#include "platform/FrameSource.h"
#include "platform/FrameSourceFile.h"
#include "platform/PermissionProbes.h"
#include "platform/Platform.h"

// The switch has no default, so a compiler that warns about unhandled enumerators can point here
// when a status is added.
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

// The camera device of the camera module, loaded at the first open.
class SystemFrameSource final : public FrameSource
{
public:
    // Closes the device while m_device still exists; the member is destroyed after this body.
    ~SystemFrameSource() override { close(); }

    OpenResult open(FrameHandler handler) override
    {
        if (isOpen())
            return {OpenStatus::busy, QStringLiteral("the camera is already open")};
        // Asked before the module is loaded, so a denied camera costs no loading. Only Denied
        // stops here; any other kind goes on to the device, whose own result is returned.
        const PermissionStatus permission = access();
        if (permission.kind == PermissionStatus::Kind::Denied)
            return {OpenStatus::refused, permission.reason};
        if (!m_device) {
            CameraBackend *backend = CameraBackend::shared();
            if (!backend)
                return {OpenStatus::noCamera, QStringLiteral("the camera module cannot be loaded")};
            // The device is created once and kept across close(), so later openings reuse it. When
            // the backend was missing, m_device stays null and the next open() tries again.
            m_device = backend->device([](const QString &text) { Log::info(QStringLiteral("camera: %1").arg(text)); });
        }
        return m_device->open(std::move(handler));
    }

    void close() override
    {
        if (m_device)
            m_device->close();
    }

    // False before the first successful creation of a device, since m_device is still null then.
    bool isOpen() const override { return m_device && m_device->isOpen(); }

    PermissionStatus access() override { return Platform::shared().get<PermissionProbes>().camera(); }

private:
    std::unique_ptr<CameraDevice> m_device;
};

} // namespace

std::unique_ptr<FrameSource> FrameSource::createSystem()
{
    const QString file = qEnvironmentVariable("QUILLBEAM_CAMERA_FILE");
    if (Debug::isEnabled() && !file.isEmpty()) {
        Log::info(QStringLiteral("camera: playing %1 as an allowed camera (QUILLBEAM_CAMERA_FILE)").arg(file));
        // The second value is `loop`: the file starts again after its last frame instead of going
        // still.
        FrameSourceFile::Options options {file, true};
        // The share of frames passed on, for the tests that read the camera slowly.
        bool given = false;
        const double keep = qEnvironmentVariable("QUILLBEAM_CAMERA_KEEP").toDouble(&given);
        // An unset or unreadable variable leaves `given` false, and a share outside (0, 1] is
        // ignored, so every frame is passed on. A share of 0.25 passes on frames four or five
        // apart.
        if (given && keep > 0 && keep <= 1) {
            options.keepShare = keep;
            Log::info(QStringLiteral("camera: passing on %1 of the frames (QUILLBEAM_CAMERA_KEEP)").arg(keep));
        }
        return std::make_unique<FrameSourceFile>(options);
    }
    return std::make_unique<SystemFrameSource>();
}
