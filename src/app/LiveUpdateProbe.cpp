/*
 * Drives a real update check and prints each change of state as it is noticed. run() prints the
 * settings, then starts a repeating tick that polls the shared UpdateFlow, and a timeout beside
 * it. Whichever of them finishes first goes through end(), which stops both timers, prints the
 * last line and calls the quit callback.
 */
#include "app/LiveUpdateProbe.h"

#include "core/BuildInfo.h"
#include "core/Paths.h"
#include "model/AutoUpdater.h"
#include "model/UpdateFlow.h"
#include "services/Settings.h"

#include <QDir>

namespace {

QString line(const char *label, const QString &value)
{
    return ProbeOutput::padded(QString::fromLatin1(label), LiveUpdateProbe::kLabelWidth) + value;
}

} // namespace

LiveUpdateProbe::LiveUpdateProbe(bool install, std::function<AutoUpdater &()> updater, ProbeOutput::Print print,
    std::function<void()> quit, QObject *parent)
    : QObject(parent)
    , m_install(install)
    , m_updater(std::move(updater))
    , m_print(std::move(print))
    , m_quit(std::move(quit))
{
}

void LiveUpdateProbe::run()
{
    const Settings &settings = Settings::shared();
    m_print(QStringLiteral("=== live update probe ==="));
    m_print(line("install", QDir::cleanPath(Paths::executableDir() + QStringLiteral("/.."))));
    m_print(line("version",
        BuildInfo::shortVersion() + QStringLiteral(" (") + BuildInfo::buildNumber().value_or("?") + QLatin1Char(')')));
    const QString feed = settings.updateFeedURL();
    m_print(line("feed", feed.isEmpty() ? QStringLiteral("NONE") : feed));
    const QString key = settings.updatePublicKey();
    // Only the first 16 characters of the key are shown, enough to tell keys apart by eye.
    m_print(line("public key", (key.isEmpty() ? QStringLiteral("NONE") : key.left(kShownKeyLength)) + QChar(0x2026)));
    m_print(line("on install",
        m_install ? QStringLiteral("press Update Now and follow it through") : QStringLiteral("stop at the offer")));
    m_print(line("log", Paths::logsDir() + QLatin1Char('/') + QString::fromLatin1(UpdateFlow::kLogFileName)));
    m_print(QString());

    // Nothing to check against: there is nothing to wait for either.
    if (feed.isEmpty()) {
        end(QStringLiteral("=== done: no update feed is configured ==="));
        return;
    }
    // The updater is fetched only past the feed check, so a run without a feed does not create it.
    AutoUpdater &updater = m_updater();
    m_ticks.scheduleRepeating(kTickMs, [this] { tick(); });
    m_print(QStringLiteral("checking\u2026"));
    // A disabled updater has said why in the log; the run then ends with the timeout.
    if (updater.updater())
        updater.checkNow();
    // The message spells out the 90 seconds, so it must be changed together with kTimeoutMs.
    m_timeout.schedule(kTimeoutMs, [this] {
        end(QStringLiteral("\n=== timed out after 90s \u2014 last state ")
            + UpdateFlow::stateText(UpdateFlow::shared().state()) + QStringLiteral(" ==="));
    });
}

void LiveUpdateProbe::tick()
{
    UpdateFlow &flow = UpdateFlow::shared();
    const QString text = UpdateFlow::stateText(flow.state());
    // The state is polled every 250 ms, so a line is printed only when the text differs from the
    // last one. A state that comes back after another is printed again, and one that lasts less
    // than a tick can be missed.
    if (m_printed.isEmpty() || m_printed.last() != text) {
        m_printed << text;
        m_print(ProbeOutput::timeStamp() + QStringLiteral("  ") + text);
    }
    using Kind = UpdateFlow::State::Kind;
    // Failed and up to date end the run with or without --install; the two offers are answered
    // only when it was given.
    switch (flow.state().kind) {
    case Kind::failed:
    case Kind::upToDate:
        end(QStringLiteral("\n=== done: ") + text + QStringLiteral(" ==="));
        break;
    case Kind::available:
        if (m_install) {
            m_print(QStringLiteral("             \u2192 pressing Update Now"));
            flow.answer(UpdateFlow::Choice::install);
        }
        break;
    case Kind::readyToInstall:
        if (m_install) {
            m_print(QStringLiteral("             \u2192 pressing Install and Relaunch (this process ends here)"));
            flow.answer(UpdateFlow::Choice::install);
        }
        break;
    default:
        break;
    }
}

void LiveUpdateProbe::end(const QString &line)
{
    // Makes the ending happen once: a second call neither prints nor quits again.
    if (m_ended)
        return;
    m_ended = true;
    m_ticks.cancel();
    m_timeout.cancel();
    m_print(line);
    m_quit();
}
