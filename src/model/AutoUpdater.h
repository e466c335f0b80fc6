// The program's side of the updater: the driver and delegate of SoftwareUpdater, turning each of
// its steps into one event of UpdateFlow::shared() (which the update peek draws), and the values
// the settings window's updates card shows. One per process, made by
// AppDelegate::autoUpdater(). Main thread only.
//
// For the updates card: disabledReason() (empty while the updater runs) says why checks are
// off; isChecking(), lastCheckDate() (this run only) and updateAvailable() are published with
// their Changed signals; checkNow() starts a user check, updateNow() installs an offered or
// ready update (else checks); updater() is null when disabled, else its automaticChecks().
#pragma once

#include "model/UpdateFlow.h"
#include "services/update/SoftwareUpdater.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <memory>
#include <optional>

class AutoUpdater final : public QObject, private SoftwareUpdater::Driver
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AutoUpdater)

public:
    static constexpr int kMaxNotes = 3;

    // Starts the updater for the install `executableDir` belongs to, unless render mode is on
    // or the settings or the install rule it out (logged once, kept in disabledReason()).
    explicit AutoUpdater(const QString &executableDir, QObject *parent = nullptr);
    ~AutoUpdater() override;

    bool isChecking() const { return m_isChecking; }
    const std::optional<QDateTime> &lastCheckDate() const { return m_lastCheckDate; }
    const QString &updateAvailable() const { return m_updateAvailable; }
    SoftwareUpdater *updater() const { return m_updater.get(); }
    const QString &disabledReason() const { return m_disabledReason; }

    void checkNow();
    void updateNow();
    // What installing finally runs (the program quits and starts <root>/current again).
    void setRelaunch(std::function<void(const QString &program)> relaunch);
    // The relaunched program could not be started (`why`): `current` goes back to the version
    // that ran before, the update log says so, and that version's program is returned (empty
    // when there is none to go back to); `failedVersion`, when given, names the version left.
    QString relaunchFailed(const QString &why, QString *failedVersion = nullptr);
    // The program of the version that ran before this run's install; empty before one.
    QString previousProgram() const { return m_updater ? m_updater->previousProgram() : QString(); }
    // In the version started again because the new one did not start (`why`): the notch says so
    // once. Without `failedVersion` (the new one ended before it had started) this also points
    // `current` of the install `executableDir` belongs to back at this version, and the update
    // log says so; with it, the program that could not start that version did both already.
    static void wentBackAfterFailedRelaunch(
        const QString &executableDir, const QString &why, const QString &failedVersion = QString());
    // In a relaunched version that has told its watcher it runs: the update log says so, and
    // the version, should an earlier try have been refused, is refused no longer.
    static void relaunchConfirmed(const QString &executableDir);

    // Up to three release-note lines for an update: the built-in notes of that version, else
    // the list items (or the whole text) of the feed's HTML description as plain text.
    static QStringList notes(const UpdateItem &item);
    static QString plainText(const QString &html);
    // The first capture group of every match, case-insensitive, "." matching line breaks.
    static QStringList matches(const QString &pattern, const QString &text);

Q_SIGNALS:
    void willChange();
    void isCheckingChanged();
    void lastCheckDateChanged();
    void updateAvailableChanged();

private:
    void setChecking(bool checking);
    static UpdateFlow::Reply wrap(SoftwareUpdater::Reply reply);

    // SoftwareUpdater::Driver
    void userInitiatedCheckStarted() override;
    void updateFound(const UpdateItem &item, bool alreadyDownloaded, SoftwareUpdater::Reply reply) override;
    void updateNotFound(SoftwareUpdater::Acknowledgement acknowledgement) override;
    void updaterError(const QString &message, SoftwareUpdater::Acknowledgement acknowledgement) override;
    void downloadStarted(std::function<void()> cancellation) override;
    void downloadExpectedLength(qint64 bytes) override;
    void downloadReceived(qint64 bytes) override;
    void extractionStarted() override;
    void extractionProgress(double fraction) override;
    void readyToInstallAndRelaunch(SoftwareUpdater::Reply reply) override;
    void installing() override;
    void installedAndRelaunched(SoftwareUpdater::Acknowledgement acknowledgement) override;
    void installationDismissed() override;
    void cycleFinished(const std::optional<QString> &error) override;
    void nextCheckScheduled(qint64 delayMs) override;
    void validUpdateFound(const UpdateItem &item) override;
    void validUpdateNotFound() override;

    UpdateFlow &m_flow;
    std::unique_ptr<SoftwareUpdater> m_updater;
    QString m_disabledReason;
    bool m_isChecking = false;
    std::optional<QDateTime> m_lastCheckDate;
    QString m_updateAvailable;
    quint64 m_expectedBytes = 0;
    quint64 m_receivedBytes = 0;
};
