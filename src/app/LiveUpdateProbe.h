// "--probe-update-live [--install]": one real update check against the configured feed, the
// update settings it runs with, and every state the update flow passes through; with
// "--install" it presses the offer's buttons itself, through the updater's verified path.
#pragma once

#include "app/ProbeOutput.h"
#include "core/TaskSlot.h"

#include <QObject>
#include <QStringList>
#include <functional>

class AutoUpdater;

class LiveUpdateProbe final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LiveUpdateProbe)

public:
    static constexpr qint64 kTickMs = 250;
    static constexpr qint64 kTimeoutMs = 90000;
    static constexpr int kLabelWidth = 15;
    static constexpr int kShownKeyLength = 16;

    // `updater` is made on first use, after the settings are printed.
    LiveUpdateProbe(bool install, std::function<AutoUpdater &()> updater, ProbeOutput::Print print,
        std::function<void()> quit, QObject *parent = nullptr);

    void run();

private:
    void tick();
    void end(const QString &line);

    bool m_install;
    std::function<AutoUpdater &()> m_updater;
    ProbeOutput::Print m_print;
    std::function<void()> m_quit;
    QStringList m_printed;
    TaskSlot m_ticks;
    TaskSlot m_timeout;
    bool m_ended = false;
};
