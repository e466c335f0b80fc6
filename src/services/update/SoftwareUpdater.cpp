/*
 * Takes an update from the feed to the relaunch, one cycle at a time. check() opens a cycle;
 * offer(), download(), verifyAndUnpack(), prove(), adoptAndOffer() and switchAndRelaunch() follow,
 * linked by callbacks and the driver's answers, and a version already unpacked goes from the offer
 * to its proof. endCycle() closes the cycle, and fail() reports an error and then calls it. The
 * state they share is m_item, the version on offer, and m_cycle, whose change makes callbacks of
 * an earlier cycle do nothing.
 */
#include "services/update/SoftwareUpdater.h"

#include "core/BackgroundJobs.h"
#include "core/InstallLayout.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "core/StoredFile.h"
#include "core/WallClock.h"
#include "platform/Crypto.h"
#include "platform/DiskSpace.h"
#include "platform/GetJob.h"
#include "platform/Platform.h"
#include "services/update/RefusedVersions.h"
#include "services/update/ReleaseVersion.h"
#include "services/update/UpdateArchive.h"
#include "services/update/UpdateWords.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace UpdateWords;

namespace {

constexpr auto kDownloadPrefix = "download";
constexpr auto kUnpackPrefix = "unpack";
constexpr auto kArchiveName = "update.tar.gz";
// The release's own version, where the install keeps it.
QString versionFile()
{
    return QLatin1String(Paths::kResourcesFolder) + QStringLiteral("/VERSION");
}
// Given to the transfer itself; the download as a whole is bounded separately by
// kDownloadDeadlineMs.
constexpr int kTransferTimeoutMs = 60 * 1000;

// Ed25519 over the file's exact bytes, mapped rather than read, from the descriptor that is
// unpacked next.
bool signatureHolds(int fd, const QByteArray &publicKey, const QByteArray &signature)
{
    struct stat info
    {
    };
    // An empty file is refused here because mmap cannot map zero bytes.
    if (::fstat(fd, &info) != 0 || info.st_size <= 0)
        return false;
    void *mapped = ::mmap(nullptr, size_t(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped == MAP_FAILED)
        return false;
    const bool holds
        = Crypto::verifyEd25519(publicKey, static_cast<const unsigned char *>(mapped), size_t(info.st_size), signature);
    ::munmap(mapped, size_t(info.st_size));
    return holds;
}

// What names the archive a version's folder was unpacked from: its signature, which differs
// for any other bytes.
QByteArray archiveMark(const UpdateItem &item)
{
    // Hex keeps the record plain text. offer() compares it byte for byte with what adopt() stored.
    return item.signature.toHex();
}

// The version file of an unpacked tree; empty when there is none.
QString unpackedVersion(const QString &tree)
{
    // One short line; read without waiting on whatever else may sit under the name.
    const StoredFile::Contents file = StoredFile::read(tree + QLatin1Char('/') + versionFile(), {4096, true, true});
    return file.isRead() ? QString::fromUtf8(file.bytes.left(file.bytes.indexOf('\n'))).trimmed() : QString();
}

} // namespace

// Checks the feed address, the key and the install's layout in turn, and the first that fails
// gives the reason. Success carries a parsed address, a decoded key of the right length and the
// root of a managed install.
Result<SoftwareUpdater::Configuration, QString> SoftwareUpdater::configure(const QString &feedSetting,
    const QString &publicKeyBase64, const QString &executableDir, const QString &currentVersion)
{
    using Outcome = Result<Configuration, QString>;
    if (feedSetting.trimmed().isEmpty())
        return Outcome::failure(QStringLiteral("No update feed is configured."));
    const QUrl feed(feedSetting.trimmed(), QUrl::StrictMode);
    if (!HttpJson::isServiceAddress(feed) || !feed.userInfo().isEmpty())
        return Outcome::failure(QStringLiteral("The update feed address is not https."));
    // Strict decoding: a stray character gives an empty key, refused below by its length, instead
    // of being skipped and leaving other bytes.
    const QByteArray key
        = QByteArray::fromBase64(publicKeyBase64.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Tested before the length, since an empty setting also decodes to nothing and would be
    // reported as a malformed key.
    if (publicKeyBase64.trimmed().isEmpty())
        return Outcome::failure(QStringLiteral("No update key is configured."));
    if (key.size() != Crypto::kEd25519PublicKeyBytes)
        return Outcome::failure(QStringLiteral("The update key is not a Base64 Ed25519 public key."));
    QString whyNot;
    const std::optional<InstallLayout::Managed> managed = InstallLayout::managed(executableDir, &whyNot);
    if (!managed)
        return Outcome::failure(QStringLiteral("Quillbeam cannot update itself: %1.").arg(whyNot));
    return Outcome::success(Configuration {feed, key, ManagedInstall(managed->root), currentVersion});
}

SoftwareUpdater::SoftwareUpdater(Configuration configuration, Driver &driver, QObject *parent)
    : QObject(parent)
    , m_configuration(std::move(configuration))
    , m_driver(driver)
    , m_network(new QNetworkAccessManager(this))
{
}

SoftwareUpdater::~SoftwareUpdater()
{
    // Raised before the abort, so that callbacks the abort sets off see an old cycle and leave the
    // object alone.
    ++m_cycle;
    if (m_reply)
        m_reply->abort();
    removeWorkFolders();
}

void SoftwareUpdater::start(bool automaticChecks)
{
    // An update that a crash, a kill or a power cut interrupted left its folders behind.
    if (const int removed = m_configuration.install.removeAbandonedWorkFolders())
        Log::info(QStringLiteral("updates: removed %1 folder(s) an interrupted update left").arg(removed));
    m_automaticChecks = automaticChecks;
    if (m_automaticChecks)
        scheduleNext(kFirstCheckDelayMs);
}

void SoftwareUpdater::setAutomaticChecks(bool on)
{
    // Setting the same value again must not move a pending check. Turning checks off cancels only
    // the pending one; a cycle under way goes on.
    if (on == m_automaticChecks)
        return;
    m_automaticChecks = on;
    if (on)
        scheduleNext(kFirstCheckDelayMs);
    else
        m_schedule.cancel();
}

void SoftwareUpdater::scheduleNext(qint64 delayMs)
{
    m_driver.nextCheckScheduled(delayMs);
    m_schedule.schedule(delayMs, [this] { scheduledCheck(); });
}

void SoftwareUpdater::scheduledCheck()
{
    // A feed that asked to be left alone is asked once that time is over, not before.
    if (const std::optional<qint64> quiet = HttpJson::quietMsLeft(m_configuration.feed)) {
        // Only the waiting time is replaced here: the driver is not told, and the regular interval
        // starts once the feed has been asked.
        m_schedule.schedule(*quiet, [this] { scheduledCheck(); });
        return;
    }
    // Does nothing while a cycle is running; the next check is planned all the same.
    checkInBackground();
    if (m_automaticChecks)
        scheduleNext(kCheckIntervalMs);
}

std::optional<QDateTime> SoftwareUpdater::nextCheck() const
{
    if (!m_automaticChecks || !m_schedule.isPending())
        return std::nullopt;
    // The scheduler's clock gives the time left, which is then added to the wall clock. A check
    // due in 10 minutes with 25 quiet minutes left gives 25 minutes from now; an overdue one gives
    // now.
    const qint64 now = Scheduler::shared().nowMs();
    qint64 due = m_schedule.dueMs();
    if (const std::optional<qint64> quiet = HttpJson::quietMsLeft(m_configuration.feed))
        due = std::max(due, now + *quiet);
    return WallClock::current().addMSecs(std::max<qint64>(due - now, 0));
}

QString SoftwareUpdater::busyMessage() const
{
    return feedBusy(HttpJson::quietMsLeft(m_configuration.feed), nextCheck(), WallClock::current());
}

// True when the user's wish is being served: a check was started, joined, or is already running
// for the user. False once a version has been offered, because that cycle is past checking.
bool SoftwareUpdater::checkForUpdates()
{
    if (m_busy && !m_item && !m_userInitiated) {
        // A scheduled check is still reading the feed: the user's joins it and sees its end.
        m_userInitiated = true;
        m_driver.userInitiatedCheckStarted();
        return true;
    }
    if (m_busy)
        return !m_item;
    check(true);
    return true;
}

void SoftwareUpdater::checkInBackground()
{
    check(false);
}

void SoftwareUpdater::check(bool userInitiated)
{
    if (m_busy)
        return;
    m_busy = true;
    m_userInitiated = userInitiated;
    // The callbacks below keep this number. endCycle() raises it again, so an answer that comes
    // after the end is dropped.
    const quint64 cycle = ++m_cycle;
    if (userInitiated)
        m_driver.userInitiatedCheckStarted();
    m_deadline.schedule(kFeedDeadlineMs, [this, cycle] {
        if (cycle != m_cycle)
            return;
        m_feedRequest.cancel();
        fail(feedTooSlow(), QStringLiteral("the feed: no whole answer within %1 s").arg(kFeedDeadlineMs / 1000));
    });
    m_feedRequest = HttpJson::get(m_configuration.feed, this, [this, cycle](const HttpJson::Outcome &outcome) {
        if (cycle != m_cycle)
            return;
        m_deadline.cancel();
        if (!outcome) {
            const bool busy = outcome.error() == HttpJson::Error::Busy;
            fail(busy ? busyMessage() : feedFailed(outcome.error()),
                QStringLiteral("the feed: %1").arg(HttpJson::toString(outcome.error())));
            return;
        }
        QList<UpdateItem> items = UpdateFeed::parse(outcome.value(), m_configuration.feed);
        // Taken before the refused versions are filtered out, so that "nothing newer" can be told
        // from "the newest one is refused".
        const std::optional<UpdateItem> newest = UpdateFeed::newest(items, m_configuration.currentVersion);
        // A version that was installed here and did not start is never offered again.
        const QStringList refused = RefusedVersions::read();
        items.removeIf([&refused](const UpdateItem &candidate) { return refused.contains(candidate.version); });
        // With 1.0 running and 1.1 and 1.2 in the feed, a refused 1.2 leaves 1.1 to be offered.
        std::optional<UpdateItem> item = UpdateFeed::newest(items, m_configuration.currentVersion);
        // A skip silences scheduled checks only. The member is read, not the argument, because the
        // user may have joined since the check began.
        if (item && !m_userInitiated && item->version == m_skipped)
            item.reset();
        if (!item && newest && refused.contains(newest->version)) {
            // A refusal may have been wrong (the new version was ended from outside as it
            // started): the user who asks again, once told, gets it offered.
            if (m_userInitiated && m_refusalTold.contains(newest->version)) {
                Log::info(QStringLiteral("updates: version %1 did not start here before; offered as asked again")
                              .arg(newest->version));
                offer(*newest);
                return;
            }
            // The user's first request ends in the refusal and is noted here; the next one takes
            // the branch above. A scheduled check does not count as having told the user.
            if (m_userInitiated)
                m_refusalTold << newest->version;
            m_driver.validUpdateNotFound();
            fail(refusedBefore(newest->version),
                QStringLiteral("version %1 did not start here before; it is not offered again").arg(newest->version));
            return;
        }
        if (!item) {
            Log::info(QStringLiteral("updates: no version newer than %1").arg(m_configuration.currentVersion));
            m_driver.validUpdateNotFound();
            if (m_userInitiated)
                m_driver.updateNotFound([] {});
            endCycle(std::nullopt);
            return;
        }
        offer(*item);
    });
}

void SoftwareUpdater::offer(const UpdateItem &item)
{
    // From here checkForUpdates() answers false, and fail() shows errors to the user even in a
    // scheduled cycle.
    m_item = item;
    m_driver.validUpdateFound(item);
    // A version unpacked earlier and not installed yet waits in its folder, but only when it
    // came from the very archive the feed names now: another archive of the same version (a
    // mended build, or one whose copy here failed) is downloaded and checked afresh.
    const bool alreadyDownloaded = unpackedVersion(m_configuration.install.versionDir(item.version)) == item.version
        && m_configuration.install.unpackedFrom(item.version) == archiveMark(item);
    const quint64 cycle = m_cycle;
    // The driver may answer after the updater is gone, so the callback needs a guarded pointer
    // besides the cycle number.
    const QPointer<SoftwareUpdater> self(this);
    m_driver.updateFound(item, alreadyDownloaded, [self, cycle, alreadyDownloaded](Choice choice) {
        if (!self || cycle != self->m_cycle)
            return;
        switch (choice) {
        case Choice::install:
            if (alreadyDownloaded)
                self->install(false);
            else
                self->download();
            return;
        case Choice::skip:
            // Read before endCycle() resets the item. It is kept in memory, for check() to compare
            // with later scheduled finds.
            self->m_skipped = self->m_item->version;
            [[fallthrough]];
        case Choice::dismiss:
            self->endCycle(std::nullopt);
            return;
        }
    });
}

void SoftwareUpdater::download()
{
    QString error;
    // Nothing is fetched that the disk could not hold.
    const std::optional<qint64> room = Platform::shared().get<DiskSpace>().freeBytes(m_configuration.install.root());
    // Tested only when both figures are known; otherwise the write loop in fetch() finds out. With
    // 300 bytes to fetch and 200 free, 100 are reported as missing.
    if (m_item->length > 0 && room && *room < m_item->length) {
        failForRoom(m_item->length - *room, QStringLiteral("the download"));
        return;
    }
    m_downloadFolder
        = m_configuration.install.makeWorkFolder(QString::fromLatin1(kDownloadPrefix), &m_downloadLock, &error);
    if (m_downloadFolder.isEmpty()) {
        fail(installFailed(), error);
        return;
    }
    const QByteArray path = QFile::encodeName(m_downloadFolder + QLatin1Char('/') + QLatin1String(kArchiveName));
    // Opened for reading too: the signature check and the unpacking use this same descriptor, so
    // the bytes checked are the bytes unpacked. O_EXCL refuses a name that already exists.
    m_downloadFd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_downloadFd < 0) {
        fail(installFailed(), QStringLiteral("cannot create the download file"));
        return;
    }
    // These three describe one transfer; onDownloadFinished() uses them to tell why it ended.
    m_received = 0;
    m_tooLarge = false;
    m_diskFull = false;
    const quint64 cycle = m_cycle;
    const QPointer<SoftwareUpdater> self(this);
    fetch(m_item->url);
    m_driver.downloadStarted([self, cycle] {
        if (self && cycle == self->m_cycle && self->m_reply) {
            Log::info(QStringLiteral("updates: the download was cancelled"));
            // Raised before the abort, so that the abort's own callbacks are not taken for a
            // failed download. The cycle then ends without an error.
            ++self->m_cycle;
            self->m_reply->abort();
            self->endCycle(std::nullopt);
        }
    });
    if (m_item->length > 0)
        m_driver.downloadExpectedLength(m_item->length);
    // The slot that held the feed's deadline, free since the feed answered. It is not set again
    // for a redirect, so it covers the whole download.
    m_deadline.schedule(kDownloadDeadlineMs, [this, cycle] {
        if (cycle == m_cycle)
            fail(downloadTooSlow(),
                QStringLiteral("the download: %1 bytes in %2 minutes").arg(m_received).arg(kDownloadDeadlineMinutes));
    });
}

void SoftwareUpdater::fetch(const QUrl &url)
{
    const quint64 cycle = m_cycle;
    // A length of 0 or less means the feed gave none, and the hard cap applies alone.
    const qint64 limit = m_item->length > 0 ? std::min(m_item->length, kMaxDownloadBytes) : kMaxDownloadBytes;
    const QUrl feed = m_configuration.feed;
    GetJob::Options options;
    options.mayFetch = [feed](const QUrl &address) { return UpdateFeed::mayFetch(address, feed); };
    options.transferTimeoutMs = kTransferTimeoutMs;
    options.anonymous = true;
    GetJob::Hooks hooks;
    hooks.sent = [this, limit, cycle](QNetworkReply &sent) {
        QNetworkReply *reply = &sent;
        m_reply = reply;
        connect(reply, &QNetworkReply::readyRead, this, [this, reply, limit, cycle] {
            if (cycle != m_cycle)
                return;
            // An error page or a redirect's body is not the archive: none of it is kept or counted.
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (status < 200 || status >= 300) {
                // Read and dropped, so that it does not pile up in the reply; the status itself is
                // judged in onDownloadFinished().
                reply->readAll();
                return;
            }
            const QByteArray chunk = reply->readAll();
            // The download stops at the length the feed gave, and at the hard cap.
            if (m_received + chunk.size() > limit) {
                m_tooLarge = true;
                reply->abort();
                return;
            }
            qint64 done = 0;
            // write may take only part of a chunk, so the loop goes on from what is left.
            while (done < chunk.size()) {
                const ssize_t wrote = ::write(m_downloadFd, chunk.constData() + done, size_t(chunk.size() - done));
                if (wrote <= 0) {
                    // errno is read before abort() can change it. A full disk or a used-up quota
                    // gets its own message; other write errors end as a failed download.
                    m_diskFull = wrote < 0 && (errno == ENOSPC || errno == EDQUOT);
                    reply->abort();
                    return;
                }
                done += wrote;
            }
            m_received += chunk.size();
            m_driver.downloadReceived(chunk.size());
        });
    };
    hooks.stopped = [this, cycle](const RedirectRule::Step &step, const QUrl &from, int asked) {
        if (cycle == m_cycle)
            refuseRedirect(step, from, asked);
    };
    hooks.answered = [this, cycle](const GetJob::Answer &) {
        if (cycle == m_cycle)
            onDownloadFinished();
    };
    GetJob::start(url, m_network, std::move(options), std::move(hooks), this);
}

void SoftwareUpdater::refuseRedirect(const RedirectRule::Step &step, const QUrl &from, int asked)
{
    using Kind = RedirectRule::Step::Kind;
    // User info and queries are left out of the log because they can carry credentials. The number
    // is raised by one for the reader, so 0 shows as address 1.
    const QString detail = QStringLiteral("the download: %1 sent on to %2 (address %3)")
                               .arg(from.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery),
                                   step.target.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery))
                               .arg(asked + 1);
    switch (step.kind) {
    case Kind::follow:
        return;
    case Kind::loop:
        fail(redirectLoop(), detail + QStringLiteral(": a loop"));
        return;
    case Kind::downgrade:
        fail(redirectDowngraded(), detail + QStringLiteral(": from https to http, refused"));
        return;
    case Kind::refused:
        fail(redirectRefused(), detail + QStringLiteral(": refused"));
        return;
    }
}

// Judges how the transfer ended. The flags set while receiving come before the status and the
// network error, because abort() leaves an error of its own on the reply that would hide the real
// cause.
void SoftwareUpdater::onDownloadFinished()
{
    QNetworkReply *reply = m_reply;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    m_deadline.cancel();
    if (m_diskFull) {
        // The disk filled while the rest was still coming. The whole archive, as the feed or the
        // answer's head gives it, must fit once the part received is gone; without either there
        // is no honest figure.
        const qint64 stated = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        const qint64 whole = m_item->length > 0 ? m_item->length : stated;
        // Removed before measuring, so that the free space is what a new attempt would find. With
        // an archive of 800 bytes and 500 free by then, 300 are reported as missing.
        removeWorkFolders();
        const std::optional<qint64> room
            = Platform::shared().get<DiskSpace>().freeBytes(m_configuration.install.root());
        failForRoom(whole > 0 && room ? std::optional<qint64>(whole - *room) : std::nullopt,
            QStringLiteral("the download (%1 bytes received)").arg(m_received));
        return;
    }
    if (m_tooLarge) {
        fail(downloadFailed(), QStringLiteral("the download is larger than the feed says"));
        return;
    }
    // 0 means that no HTTP status came at all; it passes on to the network error test below, as a
    // 2xx does.
    if (status >= 300 || (status != 0 && status < 200)) {
        // A status a person can act on is named; an interim one is no answer at all.
        fail(status >= 400 ? refusedAnswer(status) : downloadFailed(),
            QStringLiteral("the download: status %1, network error %2").arg(status).arg(int(reply->error())));
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        fail(downloadFailed(),
            QStringLiteral("the download: network error %1, status %2").arg(int(reply->error())).arg(status));
        return;
    }
    // Too many bytes were caught while receiving, so a difference here means some are missing.
    if (m_item->length > 0 && m_received != m_item->length) {
        fail(downloadFailed(), QStringLiteral("the download is shorter than the feed says"));
        return;
    }
    verifyAndUnpack();
}

void SoftwareUpdater::verifyAndUnpack()
{
    m_driver.extractionStarted();
    QString error;
    const QString folder
        = m_configuration.install.makeWorkFolder(QString::fromLatin1(kUnpackPrefix), &m_unpackLock, &error);
    if (folder.isEmpty()) {
        fail(installFailed(), error);
        return;
    }
    // Known to the end of the cycle, so that an interrupted unpack is removed with the rest.
    m_unpackFolder = folder;
    const DiskSpace &disk = Platform::shared().get<DiskSpace>();
    // The worker owns the descriptor from here and closes it.
    const int fd = m_downloadFd;
    // Given up here, so that removeWorkFolders() does not close it under the worker if the cycle
    // ends first.
    m_downloadFd = -1;
    // Copied for the worker, which must not read members that the main thread may reset in the
    // meantime.
    const QByteArray key = m_configuration.publicKey;
    const QByteArray signature = m_item->signature;
    const qint64 size = m_received;
    const quint64 cycle = m_cycle;
    const QPointer<SoftwareUpdater> self(this);
    // Off the main thread: a large archive takes a while. The cycle number drops an answer that
    // comes too late.
    BackgroundJobs::start([self, cycle, fd, key, signature, size, folder, &disk] {
        QString failure;
        qint64 needed = 0;
        // The signature comes first: neither the stated size nor the content is read from the
        // archive until it holds.
        bool ok = signatureHolds(fd, key, signature);
        const std::optional<qint64> stated = ok ? UpdateArchive::statedBytes(fd) : std::nullopt;
        const std::optional<qint64> room = disk.freeBytes(folder);
        if (!ok) {
            failure = QStringLiteral("signature");
        } else if (stated && room && *stated > *room) {
            ok = false;
            failure = QString::fromLatin1(ArchiveBackend::kDiskFull);
            // An archive that states 900 bytes with 700 free lacks 200, and nothing is unpacked.
            needed = *stated - *room;
        } else {
            ok = UpdateArchive::unpack(
                fd, size, folder,
                [self, cycle](double fraction) {
                    // Progress is reported by the worker; it is queued to the updater's own
                    // thread, where the cycle number and the driver belong.
                    QMetaObject::invokeMethod(
                        self.data(),
                        [self, cycle, fraction] {
                            if (self && cycle == self->m_cycle)
                                self->m_driver.extractionProgress(fraction);
                        },
                        Qt::QueuedConnection);
                },
                &failure);
        }
        // A figure worked out above is kept. 0 here means that the unpacking itself ran out of
        // room.
        if (!ok && failure == QLatin1String(ArchiveBackend::kDiskFull) && needed == 0) {
            // Filled while unpacking: what is still missing once the partial tree is gone.
            QDir(folder).removeRecursively();
            // Measured at the parent, since the folder itself has just been removed.
            const std::optional<qint64> left = disk.freeBytes(QFileInfo(folder).path());
            needed = stated && left ? *stated - *left : 0;
        }
        ::close(fd);
        QMetaObject::invokeMethod(
            self.data(),
            [self, cycle, ok, failure, folder, needed] {
                if (self && cycle == self->m_cycle) {
                    if (!ok && failure == QLatin1String(ArchiveBackend::kDiskFull)) {
                        QDir(folder).removeRecursively();
                        // A figure of 0 or less is no useful answer, so it is passed on as
                        // unknown.
                        self->failForRoom(
                            needed > 0 ? std::optional<qint64>(needed) : std::nullopt, QStringLiteral("unpacking"));
                        return;
                    }
                    self->unpacked(ok, failure, folder);
                } else {
                    // The cycle ended while the worker ran. endCycle() removed the folder then,
                    // but the worker may have written into it since.
                    QDir(folder).removeRecursively();
                }
            },
            Qt::QueuedConnection);
    });
}

void SoftwareUpdater::unpacked(bool ok, const QString &error, const QString &folder)
{
    const auto discard = [&folder] { QDir(folder).removeRecursively(); };
    if (!ok) {
        discard();
        // This word is set by the worker in verifyAndUnpack() and must stay the same in both
        // places; any other text describes the archive.
        if (error == QLatin1String("signature"))
            fail(badSignature(), QStringLiteral("the signature does not hold; nothing was unpacked"));
        else
            fail(badArchive(), QStringLiteral("the archive: %1").arg(error));
        return;
    }
    // The signature covers the archive's bytes, not the version the feed lists it under, so the
    // two are compared here.
    const QString version = unpackedVersion(folder);
    if (version != m_item->version) {
        discard();
        fail(badArchive(), QStringLiteral("the archive's VERSION is \"%1\", not %2").arg(version, m_item->version));
        return;
    }
    // Nothing is moved in until the new program has shown it can start.
    prove(folder, [this, folder] { adoptAndOffer(folder); });
}

// The gate for a fresh tree and for one already under versions/. `then` runs only if the program
// answered and the cycle still stands; otherwise the reason becomes the user's message and the
// cycle ends.
void SoftwareUpdater::prove(const QString &tree, std::function<void()> then)
{
    const quint64 cycle = m_cycle;
    m_proof.start(tree, [this, cycle, then = std::move(then)](const std::optional<QString> &whyNot) {
        if (cycle != m_cycle)
            return;
        if (whyNot)
            fail(*whyNot, QStringLiteral("the new version was not installed: %1").arg(*whyNot));
        else
            then();
    });
}

void SoftwareUpdater::adoptAndOffer(const QString &folder)
{
    QString moveError;
    if (!m_configuration.install.adopt(folder, m_item->version, archiveMark(*m_item), &moveError)) {
        fail(installFailed(), moveError);
        return;
    }
    // Moved in whole: the folder's name is gone, its hold goes with it.
    m_unpackFolder.clear();
    // Removes the downloaded archive and closes the unpack folder's lock; with its name cleared,
    // the moved tree is not touched.
    removeWorkFolders();
    const quint64 cycle = m_cycle;
    const QPointer<SoftwareUpdater> self(this);
    m_driver.readyToInstallAndRelaunch([self, cycle](Choice choice) {
        if (!self || cycle != self->m_cycle)
            return;
        if (choice == Choice::install) {
            self->install(true);
            return;
        }
        if (choice == Choice::skip)
            self->m_skipped = self->m_item->version;
        // The adopted version stays under versions/ with its record, so a later offer of the same
        // archive finds it already downloaded.
        self->endCycle(std::nullopt);
    });
}

// `proven` is true when adoptAndOffer() calls, since the program was run earlier in the same
// cycle.
void SoftwareUpdater::install(bool proven)
{
    m_driver.installing();
    if (proven) {
        switchAndRelaunch();
        return;
    }
    // A version unpacked in an earlier run is proven again: its folder may have changed since.
    prove(m_configuration.install.versionDir(m_item->version), [this] { switchAndRelaunch(); });
}

void SoftwareUpdater::switchAndRelaunch()
{
    // Read before the switch, after which `current` names the new version.
    const QString previous = m_configuration.install.currentVersion();
    QString error;
    if (!m_configuration.install.switchTo(m_item->version, &error)) {
        fail(installFailed(), error);
        return;
    }
    // Set only after the switch succeeded, so goBack() has nothing to undo when it failed.
    m_previousVersion = previous;
    // The previous version stays for going back; anything older goes.
    m_configuration.install.removeVersionsExcept({m_item->version, previous});
    Log::info(QStringLiteral("updates: %1 is installed; relaunching").arg(m_item->version));
    // Guarded by the pointer alone, without the cycle number: endCycle() below raises that, and
    // the driver may call back later.
    const QPointer<SoftwareUpdater> self(this);
    m_driver.installedAndRelaunched([self] {
        // Named from the root: the running version's own folder is no longer `current`.
        if (self && self->m_relaunch)
            self->m_relaunch(self->m_configuration.install.root() + QStringLiteral("/current/bin/quillbeam"));
    });
    endCycle(std::nullopt);
}

// Named by its version folder, not through `current`. Empty until an install has succeeded in this
// run.
QString SoftwareUpdater::previousProgram() const
{
    return m_previousVersion.isEmpty()
        ? QString()
        : m_configuration.install.versionDir(m_previousVersion) + QStringLiteral("/bin/quillbeam");
}

QString SoftwareUpdater::goBack(QString *error, QString *failedVersion)
{
    if (m_previousVersion.isEmpty()) {
        if (error)
            *error = QStringLiteral("no version was installed in this run");
        return {};
    }
    const QString failed = m_configuration.install.currentVersion();
    // The link goes back first: discard() spares the current version, so the failed one can be
    // removed only afterwards.
    if (!m_configuration.install.switchTo(m_previousVersion, error))
        return {};
    QString whyNot;
    // On a second call `current` already names the previous version, which must be neither refused
    // nor deleted.
    if (!failed.isEmpty() && failed != m_previousVersion) {
        // A refusal that cannot be stored is logged but does not stop the return to the previous
        // version.
        if (!RefusedVersions::add(failed, &whyNot))
            Log::failure(
                QStringLiteral("updates: version %1 could not be marked as not starting: %2").arg(failed, whyNot));
        // The copy that failed is never started again: asked for once more, it is downloaded anew.
        m_configuration.install.discard(failed);
    }
    if (failedVersion)
        *failedVersion = failed;
    return previousProgram();
}

// Logs the detail, shows the message where the user should see it, and ends the cycle. Callers
// return right after it, because m_item is gone by then.
void SoftwareUpdater::fail(const QString &message, const QString &detail)
{
    Log::failure(QStringLiteral("updates: %1").arg(detail));
    removeWorkFolders();
    // A scheduled check that went wrong before anything was offered is only logged.
    if (m_userInitiated || m_item)
        m_driver.updaterError(message, [] {});
    endCycle(message);
}

void SoftwareUpdater::failForRoom(std::optional<qint64> needed, const QString &step)
{
    fail(noRoom(needed),
        needed ? QStringLiteral("%1: the disk is full; %2 more bytes are needed").arg(step).arg(*needed)
               : QStringLiteral("%1: the disk is full; how much more is needed is not known").arg(step));
}

void SoftwareUpdater::endCycle(const std::optional<QString> &error)
{
    // Raised first, so that whatever the steps below set off already belongs to an old cycle.
    ++m_cycle;
    m_deadline.cancel();
    m_feedRequest.cancel();
    m_proof.cancel();
    m_busy = false;
    m_item.reset();
    if (m_reply) {
        // Disconnected first, because abort() sends its signals at once and they must not reach a
        // cycle being closed.
        m_reply->disconnect(this);
        m_reply->abort();
    }
    removeWorkFolders();
    // Every cycle ends so, whatever happened in it.
    m_driver.installationDismissed();
    // Told last, with m_busy already false, so a check started from here opens a new cycle.
    m_driver.cycleFinished(error);
}

// May run several times in a cycle, as fail() and endCycle() both call it. Names are emptied and
// descriptors set to -1, so a repeat does nothing and cannot close a number reused elsewhere.
void SoftwareUpdater::removeWorkFolders()
{
    if (m_downloadFd >= 0) {
        ::close(m_downloadFd);
        m_downloadFd = -1;
    }
    using WorkFolder = std::pair<QString *, int *>;
    for (const auto &[folder, lock] :
        {WorkFolder {&m_downloadFolder, &m_downloadLock}, WorkFolder {&m_unpackFolder, &m_unpackLock}}) {
        // Without this test an empty name would stand for the working directory, and that would be
        // deleted.
        if (!folder->isEmpty())
            QDir(*folder).removeRecursively();
        folder->clear();
        // Released after the folder is gone, so that no other run finds it there unheld.
        if (*lock >= 0)
            ::close(*lock);
        *lock = -1;
    }
}
