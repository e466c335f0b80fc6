/*
 * Lists the shortcuts the service finds, saves a diagnosis to a file and can run one shortcut to
 * its end. Control passes through callbacks: the end of a load starts the diagnosis, the diagnosis
 * starts the report, and the report either quits or starts a run that a repeating poll watches.
 * The printed lines and the quit go through the two functions given at construction.
 */
#include "app/ShortcutsProbe.h"

#include "core/Paths.h"
#include "services/ShortcutsService.h"

#include <QDir>
#include <QPointer>
#include <QSaveFile>

ShortcutsProbe::ShortcutsProbe(
    std::optional<QString> name, ProbeOutput::Print print, std::function<void()> quit, QObject *parent)
    : QObject(parent)
    , m_name(std::move(name))
    , m_print(std::move(print))
    , m_quit(std::move(quit))
{
}

QString ShortcutsProbe::reportPath()
{
    return Paths::applicationSupport() + QLatin1Char('/') + QString::fromLatin1(kReportName);
}

void ShortcutsProbe::run()
{
    ShortcutsService &service = ShortcutsService::shared();
    // Connected before reload(), so the change that ends the load is not missed. The change that
    // marks its beginning is passed over, as the service is still loading then.
    connect(&service, &ShortcutsService::isLoadingChanged, this, [this] {
        if (ShortcutsService::shared().isLoading())
            return;
        // A later reload by someone else must not start a second diagnosis.
        disconnect(&ShortcutsService::shared(), &ShortcutsService::isLoadingChanged, this, nullptr);
        diagnose();
    });
    service.reload();
    // A library in fixture mode lists nothing and is never loading.
    if (!service.isLoading()) {
        disconnect(&service, &ShortcutsService::isLoadingChanged, this, nullptr);
        diagnose();
    }
}

void ShortcutsProbe::diagnose()
{
    // The diagnosis may arrive after the probe is gone; the guarded pointer then turns the
    // callback into nothing.
    const QPointer<ShortcutsProbe> self(this);
    ShortcutsService::diagnose([self](const QString &diagnosis) {
        if (self)
            self->report(diagnosis);
    });
}

void ShortcutsProbe::report(const QString &diagnosis)
{
    const QStringList names = ShortcutsService::shared().available();
    QStringList listed;
    for (const QString &name : names)
        listed << QStringLiteral("  ") + name;
    // With two shortcuts A and B the diagnosis is followed by "reload() found: 2" and then one
    // indented line for each.
    const QString text = diagnosis + QStringLiteral("\nreload() found: ") + QString::number(names.size())
        + QStringLiteral("\n") + listed.join(QLatin1Char('\n'));
    // Failures here are not the probe's business: the printed lines follow in any case.
    if (QDir().mkpath(Paths::applicationSupport())) {
        // QSaveFile replaces the target on commit, so an earlier report stays whole if the writing
        // fails.
        QSaveFile file(reportPath());
        if (file.open(QIODevice::WriteOnly)) {
            file.write(text.toUtf8());
            (void)file.commit();
        }
    }

    m_print(QStringLiteral("=== shortcuts ==="));
    m_print(QStringLiteral("library readable: ")
        + (ShortcutsService::libraryIsReadable() ? QStringLiteral("true") : QStringLiteral("false")));
    m_print(QStringLiteral("found %1").arg(names.size()));
    for (const QString &line : std::as_const(listed))
        m_print(line);
    if (!m_name) {
        m_quit();
        return;
    }
    m_print(QStringLiteral("--- run ") + *m_name + QStringLiteral(" ---"));
    ShortcutsService::shared().run(*m_name);
    m_poll.scheduleRepeating(kPollMs, [this] { poll(); });
}

// Runs only when a name was given, which is why m_name is read without a test. 600 polls of 100 ms
// make the 60 s of the message. The state is looked at before the limit, so a success seen on the
// last poll still counts as one.
void ShortcutsProbe::poll()
{
    ++m_polls;
    const ShortcutRunState state = ShortcutsService::shared().state(*m_name);
    QString outcome;
    if (state.kind == ShortcutRunState::Kind::succeeded)
        outcome = QStringLiteral("succeeded");
    else if (state.kind == ShortcutRunState::Kind::failed)
        outcome = QStringLiteral("failed: ") + state.message;
    else if (m_polls >= kMaxPolls)
        outcome = QStringLiteral("still running after 60s");
    if (outcome.isEmpty())
        return;
    m_poll.cancel();
    m_print(outcome);
    m_quit();
}
