// Our software-update framework: reads the signed feed on a schedule or when asked, offers the
// newest newer release, downloads it into a private folder of the managed install, checks its
// Ed25519 signature before anything is unpacked, unpacks that same file, moves the new version
// in and, when told to install, swaps the `current` link and asks for a relaunch. It shows
// nothing itself: every step goes to its driver. Main thread only.
#pragma once

#include "core/RedirectRule.h"
#include "core/Result.h"
#include "core/TaskSlot.h"
#include "services/HttpJson.h"
#include "services/update/ManagedInstall.h"
#include "services/update/ReleaseProof.h"
#include "services/update/UpdateFeed.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

class SoftwareUpdater final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SoftwareUpdater)

public:
    enum class Choice { install, dismiss, skip };
    using Reply = std::function<void(Choice)>;
    using Acknowledgement = std::function<void()>;

    static constexpr qint64 kFirstCheckDelayMs = 60 * 1000;
    static constexpr qint64 kCheckIntervalMs = qint64(24) * 60 * 60 * 1000;
    // However long the feed says the archive is, a download stops here.
    static constexpr qint64 kMaxDownloadBytes = qint64(1) * 1024 * 1024 * 1024;
    // Whole deadlines, whatever trickles in meanwhile: a server that sends a byte now and then
    // never trips the transfer time-out, and a check must always end.
    static constexpr qint64 kFeedDeadlineMs = 30 * 1000;
    static constexpr qint64 kDownloadDeadlineMinutes = 10;
    static constexpr qint64 kDownloadDeadlineMs = kDownloadDeadlineMinutes * 60 * 1000;
    // The archive's address may be sent on this often before the download is given up.
    static constexpr int kMaxRedirects = RedirectRule::kMaxHops;

    // What the updater shows and asks, one call per step (the user driver), and what it tells
    // about its cycles (the delegate). Every call arrives on the main thread.
    class Driver
    {
    public:
        virtual ~Driver() = default;
        virtual void userInitiatedCheckStarted() = 0;
        virtual void updateFound(const UpdateItem &item, bool alreadyDownloaded, Reply reply) = 0;
        virtual void updateNotFound(Acknowledgement acknowledgement) = 0;
        virtual void updaterError(const QString &message, Acknowledgement acknowledgement) = 0;
        virtual void downloadStarted(std::function<void()> cancellation) = 0;
        virtual void downloadExpectedLength(qint64 bytes) = 0;
        virtual void downloadReceived(qint64 bytes) = 0;
        virtual void extractionStarted() = 0;
        virtual void extractionProgress(double fraction) = 0;
        virtual void readyToInstallAndRelaunch(Reply reply) = 0;
        virtual void installing() = 0;
        virtual void installedAndRelaunched(Acknowledgement acknowledgement) = 0;
        virtual void installationDismissed() = 0;
        // Delegate.
        virtual void cycleFinished(const std::optional<QString> &error) = 0;
        virtual void nextCheckScheduled(qint64 delayMs) = 0;
        virtual void validUpdateFound(const UpdateItem &item) = 0;
        // A read of the feed found nothing to offer (nothing newer, or only a refused version).
        virtual void validUpdateNotFound() = 0;
    };

    struct Configuration
    {
        QUrl feed;
        QByteArray publicKey; // raw 32 bytes
        ManagedInstall install;
        QString currentVersion;
    };

    // Checks the feed address, the key and the install; the configuration or the reason there is
    // no updater ("No update feed is configured.", …).
    static Result<Configuration, QString> configure(const QString &feedSetting, const QString &publicKeyBase64,
        const QString &executableDir, const QString &currentVersion);

    SoftwareUpdater(Configuration configuration, Driver &driver, QObject *parent = nullptr);
    ~SoftwareUpdater() override;

    // Starts the schedule of automatic checks when they are on.
    void start(bool automaticChecks);
    bool automaticChecks() const { return m_automaticChecks; }
    void setAutomaticChecks(bool on);
    // A check the user asked for: each outcome is shown. A scheduled check still reading the
    // feed becomes the user's; while an update is already in hand nothing new starts. True
    // when a check runs whose outcome will be shown.
    bool checkForUpdates();
    // A scheduled check: only a found update is shown; nothing found and errors are logged.
    void checkInBackground();
    bool isBusy() const { return m_busy; }
    // When the next automatic check will ask the feed; nothing while automatic checks are off.
    std::optional<QDateTime> nextCheck() const;

    // What "install" finally does after the link is switched, with <root>/current/bin/quillbeam:
    // quit and start it. The program sets it; tests watch it.
    void setRelaunch(std::function<void(const QString &program)> relaunch) { m_relaunch = std::move(relaunch); }
    // When the relaunched program could not be started after all: points `current` back at the
    // version that was running before this run's install and names its program; empty, with
    // the reason, when there is nothing to go back to. `failedVersion` gets the version left.
    QString goBack(QString *error, QString *failedVersion = nullptr);
    // The version that ran before this run's install, and its program; empty before one.
    const QString &previousVersion() const { return m_previousVersion; }
    QString previousProgram() const;

private:
    void check(bool userInitiated);
    void offer(const UpdateItem &item);
    void download();
    // One request for one address of the archive's redirect chain.
    void fetch(const QUrl &url);
    // Where a redirect answer sends the download, as it names it; nothing for any other answer.
    void refuseRedirect(const RedirectRule::Step &step, const QUrl &from, int asked);
    void onDownloadFinished();
    void verifyAndUnpack();
    void unpacked(bool ok, const QString &error, const QString &folder);
    void adoptAndOffer(const QString &folder);
    // Runs `then` once the program in `tree` has shown it can start; else the cycle fails.
    void prove(const QString &tree, std::function<void()> then);
    // Proves the version's folder first unless that was done when it was unpacked.
    void install(bool proven);
    void switchAndRelaunch();
    void fail(const QString &message, const QString &detail);
    // The disk cannot take `needed` bytes more than it has (a figure only when it is known).
    void failForRoom(std::optional<qint64> needed, const QString &step);
    void endCycle(const std::optional<QString> &error);
    void removeWorkFolders();
    void scheduleNext(qint64 delayMs);
    void scheduledCheck();
    // What a feed that said it is busy is told with: the wait kept and the next check.
    QString busyMessage() const;

    Configuration m_configuration;
    Driver &m_driver;
    TaskSlot m_schedule;
    bool m_automaticChecks = false;
    bool m_busy = false;
    bool m_userInitiated = false;
    std::optional<UpdateItem> m_item;
    QString m_skipped;
    // Refused versions the user was told of in this run: asked again, they are offered.
    QStringList m_refusalTold;
    std::function<void(const QString &)> m_relaunch;
    ReleaseProof m_proof;
    QString m_previousVersion;
    QNetworkAccessManager *m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    HttpJson::Handle m_feedRequest;
    // The feed read's or the download's whole deadline.
    TaskSlot m_deadline;
    QString m_downloadFolder;
    int m_downloadLock = -1;
    // An unpacked tree waiting for its proof.
    QString m_unpackFolder;
    int m_unpackLock = -1;
    int m_downloadFd = -1;
    qint64 m_received = 0;
    bool m_tooLarge = false;
    bool m_diskFull = false;
    // Bumped whenever a cycle ends, so late answers of an abandoned step are dropped.
    quint64 m_cycle = 0;
};
