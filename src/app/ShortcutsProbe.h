// "--probe-shortcuts": lists the user's shortcuts, writes the runner's diagnosis beside the
// program's data and, when a name is given, runs that shortcut and waits for its outcome.
#pragma once

#include "app/ProbeOutput.h"
#include "core/TaskSlot.h"

#include <QObject>
#include <functional>
#include <optional>

class ShortcutsProbe final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShortcutsProbe)

public:
    static constexpr qint64 kPollMs = 100;
    static constexpr int kMaxPolls = 600;
    static constexpr auto kReportName = "shortcuts-probe.txt";

    ShortcutsProbe(
        std::optional<QString> name, ProbeOutput::Print print, std::function<void()> quit, QObject *parent = nullptr);

    void run();
    // Paths::applicationSupport()/shortcuts-probe.txt.
    static QString reportPath();

private:
    void diagnose();
    void report(const QString &diagnosis);
    void poll();

    std::optional<QString> m_name;
    ProbeOutput::Print m_print;
    std::function<void()> m_quit;
    TaskSlot m_poll;
    int m_polls = 0;
};
