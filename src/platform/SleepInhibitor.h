// Holds off idle sleep while the user wants the machine kept awake:
// org.freedesktop.ScreenSaver's Inhibit on the session bus, else a logind "idle" inhibitor.
#pragma once

#include <QString>
#include <QtGlobal>
#include <memory>
#include <optional>

class SleepInhibitor
{
public:
    using Cookie = quint32;

    virtual ~SleepInhibitor() = default;

    static std::unique_ptr<SleepInhibitor> createSystem();

    // Nothing when no service accepts the request. `reason` is what the desktop shows.
    [[nodiscard]] virtual std::optional<Cookie> inhibit(const QString &reason) = 0;
    // Releasing an unknown cookie does nothing.
    virtual void release(Cookie cookie) = 0;
};
