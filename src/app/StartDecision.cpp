#include "app/StartDecision.h"

#include "app/QuitSignals.h"
#include "app/RelaunchGuard.h"
#include "app/StartConfirmation.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "core/Scheduler.h"
#include "model/AutoUpdater.h"

#include <QCoreApplication>
#include <QTimer>
#include <memory>
#include <optional>

namespace {

// A relaunched version tells its watcher that it has started, and the update log says so. An
// end its watcher asked for (it ends a version that did not show its notch in time) is no start.
void confirmStart()
{
    if (!RelaunchGuard::isWatched())
        return;
    if (const std::optional<pid_t> by = QuitSignals::sender(); by && RelaunchGuard::isWatcher(*by)) {
        Log::info(QStringLiteral("ended by the watcher of its start: this is no start"));
        return;
    }
    RelaunchGuard::confirmStarted();
    AutoUpdater::relaunchConfirmed(Paths::executableDir());
}

} // namespace

StartDecision::StartDecision(Run run)
    : m_run(run)
{
}

void StartDecision::handedOver()
{
    // Told at once, before the event loop could deliver any quit, the watcher's among them.
    RelaunchGuard::confirmStarted();
}

void StartDecision::startedUp()
{
    Log::info(QStringLiteral("started"));
}

void StartDecision::running(QCoreApplication &app, std::function<bool()> showsNotch)
{
    if (!RelaunchGuard::isWatched())
        return;
    // Counted from the notch seen on screen by a program that answers all along: a version that
    // freezes after showing it never gets there.
    auto counting = std::make_shared<StartConfirmation>(RelaunchGuard::kConfirmAfterMs);
    auto *look = new QTimer(&app);
    look->setInterval(int(StartConfirmation::kLookMs));
    QObject::connect(look, &QTimer::timeout, &app, [look, counting, showsNotch = std::move(showsNotch)] {
        switch (counting->look(Scheduler::shared().nowMs(), showsNotch())) {
        case StartConfirmation::Look::waiting:
            return;
        case StartConfirmation::Look::counting:
            Log::info(QStringLiteral("the notch shows%1; the new version confirms its start in %2 s")
                          .arg(counting->stalled() ? QStringLiteral(" again after a stall") : QString())
                          .arg(RelaunchGuard::kConfirmAfterMs / 1000));
            return;
        case StartConfirmation::Look::confirmed:
            look->stop();
            confirmStart();
            return;
        }
    });
    look->start();
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &confirmStart);
}

void StartDecision::ended(int status)
{
    if (m_run == Run::launchMode && status == 0)
        confirmStart();
}
