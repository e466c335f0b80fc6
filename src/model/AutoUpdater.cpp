#include "model/AutoUpdater.h"

#include "core/InstallLayout.h"
#include "core/Log.h"
#include "core/Publish.h"
#include "core/ReleaseNotes.h"
#include "core/RenderMode.h"
#include "core/Scheduler.h"
#include "core/WallClock.h"
#include "services/Settings.h"
#include "services/update/RefusedVersions.h"

#include <QPointer>
#include <QRegularExpression>
#include <utility>

namespace {

// Set in a version started again after the new one did not start; shown once by the updater.
struct WentBack
{
    QString failed; // the version that did not start
    QString version; // the version that runs again
};
std::optional<WentBack> &wentBackNotice()
{
    static std::optional<WentBack> notice;
    return notice;
}

SoftwareUpdater::Choice frameworkChoice(UpdateFlow::Choice choice)
{
    switch (choice) {
    case UpdateFlow::Choice::install:
        return SoftwareUpdater::Choice::install;
    case UpdateFlow::Choice::dismiss:
        return SoftwareUpdater::Choice::dismiss;
    case UpdateFlow::Choice::skip:
        return SoftwareUpdater::Choice::skip;
    }
    return SoftwareUpdater::Choice::dismiss;
}

} // namespace

AutoUpdater::AutoUpdater(const QString &executableDir, QObject *parent)
    : QObject(parent)
    , m_flow(UpdateFlow::shared())
{
    const QPointer<AutoUpdater> self(this);
    m_flow.setCheckAgain([self] {
        if (self)
            self->checkNow();
    });
    if (wentBackNotice() && !RenderMode::isActive) {
        // Once the notch is up: the user learns the update did not take, and which version runs.
        // The new version was installed and taken away again: not a failure that left all as it was.
        Scheduler::shared().schedule(0, [self, notice = *std::exchange(wentBackNotice(), std::nullopt)] {
            if (self)
                self->m_flow.failure(
                    QStringLiteral("Version %1 could not start, so Quillbeam went back to version %2.")
                        .arg(notice.failed, notice.version),
                    QStringLiteral("Version %1 was installed, then removed. This version keeps working.")
                        .arg(notice.failed));
        });
    }
    if (RenderMode::isActive) {
        m_disabledReason = QStringLiteral("Updates are off while Quillbeam draws pictures.");
        return;
    }
    Settings &settings = Settings::shared();
    auto configuration = SoftwareUpdater::configure(
        settings.updateFeedURL(), settings.updatePublicKey(), executableDir, ReleaseNotes::currentVersion());
    if (!configuration) {
        m_disabledReason = configuration.error();
        Log::failure(QStringLiteral("updater did not start: %1").arg(m_disabledReason));
        return;
    }
    m_updater = std::make_unique<SoftwareUpdater>(
        std::move(configuration).value(), static_cast<SoftwareUpdater::Driver &>(*this));
    m_updater->start(settings.updateAutomaticChecks());
    connect(&settings, &Settings::changed, this, [this](Settings::Option option) {
        if (option == Settings::Option::updateAutomaticChecks && m_updater)
            m_updater->setAutomaticChecks(Settings::shared().updateAutomaticChecks());
    });
}

AutoUpdater::~AutoUpdater() = default;

void AutoUpdater::checkNow()
{
    if (!m_updater)
        return;
    setChecking(true);
    // With an update already in hand the notch shows how far it is; nothing is being checked.
    if (!m_updater->checkForUpdates())
        setChecking(false);
}

void AutoUpdater::updateNow()
{
    if (m_flow.state().awaitsAnswer())
        m_flow.answer(UpdateFlow::Choice::install);
    else
        checkNow();
}

void AutoUpdater::setRelaunch(std::function<void(const QString &program)> relaunch)
{
    if (m_updater)
        m_updater->setRelaunch(std::move(relaunch));
}

namespace {

QString wentBack(const QString &why, const QString &version)
{
    return QStringLiteral("the new version did not start (%1); went back to version %2").arg(why, version);
}

} // namespace

QString AutoUpdater::relaunchFailed(const QString &why, QString *failedVersion)
{
    QString error;
    const QString program = m_updater ? m_updater->goBack(&error, failedVersion) : QString();
    if (program.isEmpty())
        UpdateFlow::log(QStringLiteral("the new version did not start (%1), and there is no version to go back to: %2")
                            .arg(why, m_updater ? error : m_disabledReason));
    else
        UpdateFlow::log(wentBack(why, m_updater->previousVersion()));
    return program;
}

void AutoUpdater::wentBackAfterFailedRelaunch(
    const QString &executableDir, const QString &why, const QString &failedVersion)
{
    const std::optional<InstallLayout::Managed> place = InstallLayout::placeOf(executableDir);
    if (!place) {
        UpdateFlow::log(QStringLiteral("the new version did not start (%1); %2 is not a managed install to go back in")
                            .arg(why, executableDir));
        return;
    }
    const QString &version = place->version;
    if (!failedVersion.isEmpty()) {
        if (failedVersion != version)
            wentBackNotice() = WentBack {failedVersion, version};
        return;
    }
    // `current` still links to the version that did not start.
    const ManagedInstall install(place->root);
    const QString failed = install.currentVersion();
    QString error;
    if (failed != version && !install.switchTo(version, &error)) {
        UpdateFlow::log(
            QStringLiteral("the new version did not start (%1); current could not go back to version %2: %3")
                .arg(why, version, error));
        return;
    }
    UpdateFlow::log(wentBack(why, version));
    if (failed.isEmpty() || failed == version)
        return;
    if (!RefusedVersions::add(failed, &error))
        Log::failure(QStringLiteral("updates: version %1 could not be marked as not starting: %2").arg(failed, error));
    // The copy that failed is never started again: asked for once more, it is downloaded anew.
    install.discard(failed);
    wentBackNotice() = WentBack {failed, version};
}

void AutoUpdater::relaunchConfirmed(const QString &executableDir)
{
    const std::optional<InstallLayout::Managed> place = InstallLayout::placeOf(executableDir);
    const QString version = place ? place->version : ReleaseNotes::currentVersion();
    UpdateFlow::log(QStringLiteral("version %1 started").arg(version));
    QString error;
    if (!RefusedVersions::remove(version, &error))
        Log::failure(
            QStringLiteral("updates: version %1 could not be taken off the refused ones: %2").arg(version, error));
}

void AutoUpdater::setChecking(bool checking)
{
    publish(*this, m_isChecking, checking, &AutoUpdater::isCheckingChanged);
}

UpdateFlow::Reply AutoUpdater::wrap(SoftwareUpdater::Reply reply)
{
    return [reply = std::move(reply)](UpdateFlow::Choice choice) { reply(frameworkChoice(choice)); };
}

// Driver.

void AutoUpdater::userInitiatedCheckStarted()
{
    setChecking(true);
    m_flow.checkStarted();
}

void AutoUpdater::updateFound(const UpdateItem &item, bool alreadyDownloaded, SoftwareUpdater::Reply reply)
{
    setChecking(false);
    publish(*this, m_updateAvailable, item.version, &AutoUpdater::updateAvailableChanged);
    m_expectedBytes = quint64(std::max<qint64>(item.length, 0));
    m_receivedBytes = 0;
    m_flow.found(item.version, notes(item), item.length > 0 ? std::optional<qint64>(item.length) : std::nullopt,
        alreadyDownloaded, wrap(std::move(reply)));
}

void AutoUpdater::updateNotFound(SoftwareUpdater::Acknowledgement acknowledgement)
{
    setChecking(false);
    m_flow.nothingFound();
    acknowledgement();
}

void AutoUpdater::updaterError(const QString &message, SoftwareUpdater::Acknowledgement acknowledgement)
{
    setChecking(false);
    m_flow.failure(message);
    acknowledgement();
}

void AutoUpdater::downloadStarted(std::function<void()> cancellation)
{
    m_receivedBytes = 0;
    m_flow.downloadStarted(std::move(cancellation));
}

void AutoUpdater::downloadExpectedLength(qint64 bytes)
{
    m_expectedBytes = quint64(std::max<qint64>(bytes, 0));
}

void AutoUpdater::downloadReceived(qint64 bytes)
{
    m_receivedBytes += quint64(std::max<qint64>(bytes, 0));
    if (m_expectedBytes == 0)
        return;
    m_flow.downloadProgress(double(m_receivedBytes) / double(m_expectedBytes));
}

void AutoUpdater::extractionStarted()
{
    m_flow.extractionProgress(0);
}

void AutoUpdater::extractionProgress(double fraction)
{
    m_flow.extractionProgress(fraction);
}

void AutoUpdater::readyToInstallAndRelaunch(SoftwareUpdater::Reply reply)
{
    m_flow.readyToInstall(wrap(std::move(reply)));
}

void AutoUpdater::installing()
{
    m_flow.installStarted();
}

void AutoUpdater::installedAndRelaunched(SoftwareUpdater::Acknowledgement acknowledgement)
{
    acknowledgement();
    m_flow.finished();
}

void AutoUpdater::installationDismissed()
{
    m_flow.finished();
}

// Delegate: each lands on a later turn, as the calls it mirrors return first.

void AutoUpdater::cycleFinished(const std::optional<QString> &)
{
    const QPointer<AutoUpdater> self(this);
    Scheduler::shared().schedule(0, [self] {
        if (!self)
            return;
        self->setChecking(false);
        publish(*self, self->m_lastCheckDate, std::optional<QDateTime>(WallClock::current()),
            &AutoUpdater::lastCheckDateChanged);
    });
}

void AutoUpdater::nextCheckScheduled(qint64)
{
    const QPointer<AutoUpdater> self(this);
    Scheduler::shared().schedule(0, [self] {
        if (self)
            self->setChecking(false);
    });
}

void AutoUpdater::validUpdateFound(const UpdateItem &item)
{
    const QPointer<AutoUpdater> self(this);
    const QString version = item.version;
    Scheduler::shared().schedule(0, [self, version] {
        if (self)
            publish(*self, self->m_updateAvailable, version, &AutoUpdater::updateAvailableChanged);
    });
}

void AutoUpdater::validUpdateNotFound()
{
    // The card offers no version the notch has just called up to date (or refused).
    const QPointer<AutoUpdater> self(this);
    Scheduler::shared().schedule(0, [self] {
        if (self)
            publish(*self, self->m_updateAvailable, QString(), &AutoUpdater::updateAvailableChanged);
    });
}

// Release-note lines.

QStringList AutoUpdater::notes(const UpdateItem &item)
{
    for (const ReleaseNotesEntry &entry : ReleaseNotes::all()) {
        if (entry.version != item.version)
            continue;
        QStringList lines;
        for (const FeatureHighlight &highlight : entry.highlights)
            lines << highlight.title;
        for (const ReleaseNote &note : entry.alsoNew)
            lines << note.text;
        for (const ReleaseNote &note : entry.fixes)
            lines << note.text;
        if (!lines.isEmpty())
            return lines.mid(0, kMaxNotes);
        break;
    }
    if (item.description.isEmpty())
        return {};
    const QStringList items = matches(QStringLiteral("<li[^>]*>(.*?)</li>"), item.description);
    if (!items.isEmpty()) {
        QStringList lines;
        for (const QString &listItem : items) {
            const QString line = plainText(listItem);
            if (!line.isEmpty())
                lines << line;
        }
        return lines.mid(0, kMaxNotes);
    }
    const QString whole = plainText(item.description);
    return whole.isEmpty() ? QStringList {} : QStringList {whole};
}

QString AutoUpdater::plainText(const QString &html)
{
    static const QRegularExpression tag(QStringLiteral("<[^>]+>"));
    static const QRegularExpression space(QStringLiteral("\\s+"));
    QString text = html;
    text.replace(tag, QStringLiteral(" "));
    // In this order, so an entity whose ampersand is itself an entity decodes twice.
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&#39;"), QLatin1String("'"));
    text.replace(QLatin1String("&nbsp;"), QLatin1String(" "));
    text.replace(space, QStringLiteral(" "));
    return text.trimmed();
}

QStringList AutoUpdater::matches(const QString &pattern, const QString &text)
{
    const QRegularExpression expression(
        pattern, QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    if (!expression.isValid())
        return {};
    QStringList found;
    QRegularExpressionMatchIterator it = expression.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        if (match.capturedStart(1) >= 0)
            found << match.captured(1);
    }
    return found;
}
