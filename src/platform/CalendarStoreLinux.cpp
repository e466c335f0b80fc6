/*
 * Lists calendars and their events from the .ics files in one folder and from cached downloads of
 * subscribed addresses. Both queries build the list of sources from disk, then go through
 * reading(), which keeps one parsed result per path until the file changes. events() expands
 * repeating events within a budget and keeps the occurrences of the last window, dropping the
 * parse tree. refresh() downloads what is due into the cache, and the folder watcher and finished
 * downloads both end in changed(). The kept readings are shared between threads, so they are used
 * under m_readingsMutex.
 */
#include "platform/CalendarStoreLinux.h"

#include "core/Log.h"
#include "core/Paths.h"
#include "core/PrivateFile.h"
#include "core/Scheduler.h"
#include "core/StoredFile.h"
#include "platform/AppLauncherLinux.h"
#include "platform/Crypto.h"
#include "platform/HttpsFetcher.h"
#include "platform/ICalendarFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace {

// "*.ics", as a name filter would take it (any case), matched by hand: a name filter becomes a
// regular expression, which would map that library at every start and reload.
bool isCalendarFile(const QString &name)
{
    return name.endsWith(QLatin1String(".ics"), Qt::CaseInsensitive);
}

// A list of subscriptions, mimeapps.list or mimeinfo.cache: far above what any holds.
constexpr qint64 kMaxListBytes = 4 * 1024 * 1024;

// The text is empty when the file could not be taken, which the parser then judges like any other
// text.
struct FileText
{
    QByteArray text;
    bool cut = false;
};

// A file at the size limit is taken as cut there (a download over it is kept at the limit).
FileText readFile(const QString &path)
{
    const std::optional<QByteArray> text
        = StoredFile::take(path, {CalendarStoreLinux::kMaxSubscriptionBytes, true, /*takeStartOfLarger=*/true});
    if (!text)
        return {};
    // A file exactly at the limit cannot be told from a longer one that was cut, so it is treated
    // as cut; one byte less passes whole.
    if (text->size() < CalendarStoreLinux::kMaxSubscriptionBytes)
        return {*text, false};
    return {ICalendarFile::cutToWholeEvents(*text), true};
}

// The first desktop-entry id listed for the key in the group of these files, in order
// (mimeapps.list and mimeinfo.cache are desktop-entry style: "[Group]" and "key=a;b;").
QString firstListed(const QStringList &files, const QString &group, const QString &key)
{
    // The order of the files is their priority: the search ends at the first usable entry, and
    // later files are not opened.
    for (const QString &path : files) {
        // The desktop's files, not ours: read by the same rule, but never moved.
        const StoredFile::Contents contents = StoredFile::read(path, {kMaxListBytes});
        if (!contents.isRead())
            continue;
        bool inGroup = false;
        for (const QByteArray &raw : contents.bytes.split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            if (line.startsWith(QLatin1Char('['))) {
                // Each header switches the group on or off, so a key counts just under the wanted
                // group; lines before the first header are ignored.
                inGroup = line == QLatin1Char('[') + group + QLatin1Char(']');
                continue;
            }
            const qsizetype equals = line.indexOf(QLatin1Char('='));
            if (!inGroup || equals < 0 || line.left(equals).trimmed() != key)
                continue;
            for (const QString &id : line.mid(equals + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
                const QString trimmed = id.trimmed();
                // Entries without the suffix, or with nothing before it, are passed over for the
                // next one: "a;b.desktop;" gives "b". The suffix ".desktop" has 8 characters.
                if (trimmed.endsWith(QLatin1String(".desktop")) && trimmed.size() > 8)
                    return trimmed.chopped(8);
            }
        }
    }
    return {};
}

} // namespace

std::unique_ptr<CalendarStore> CalendarStore::createSystem()
{
    return std::make_unique<CalendarStoreLinux>(CalendarStoreLinux::systemOptions());
}

CalendarStoreLinux::Options CalendarStoreLinux::systemOptions()
{
    Options options;
    options.folder = Paths::applicationSupport() + QStringLiteral("/calendars");
    options.cacheFolder = Paths::cacheHome() + QStringLiteral("/quillbeam/calendars");
    // The user's folder goes before the system's, because calendarApplication() takes the first
    // match.
    options.configDirs << Paths::configHome();
    const QString configDirs = qEnvironmentVariable("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"));
    options.configDirs << configDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    options.dataDirs = AppLauncherLinux::standardDataDirs();
    return options;
}

CalendarStoreLinux::CalendarStoreLinux(Options options)
    : m_options(std::move(options))
{
    // A file added to the folder is reported here, and must be put on the watch list itself for
    // later edits of its contents to be noticed.
    QObject::connect(&m_watcher, &QFileSystemWatcher::directoryChanged, &m_watcher, [this] {
        watchFolder();
        changed();
    });
    QObject::connect(&m_watcher, &QFileSystemWatcher::fileChanged, &m_watcher, [this] {
        // A file replaced by a rename leaves the watch list; take it up again.
        watchFolder();
        changed();
    });
    // Does nothing while the folder is missing; requestAccess() calls it again once the folder is
    // there.
    watchFolder();
}

CalendarStoreLinux::~CalendarStoreLinux() = default;

void CalendarStoreLinux::watchFolder()
{
    const QFileInfo folder(m_options.folder);
    if (!folder.isDir())
        return;
    // The folder itself is watched for files that come and go, the files for changes to their
    // contents.
    QStringList wanted {m_options.folder};
    const QDir dir(m_options.folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Readable, QDir::Name)) {
        if (isCalendarFile(name) || name.compare(QLatin1String(kSubscriptionsFile), Qt::CaseInsensitive) == 0)
            wanted << dir.filePath(name);
    }
    QStringList missing;
    const QStringList watched = m_watcher.files() + m_watcher.directories();
    for (const QString &path : std::as_const(wanted)) {
        if (!watched.contains(path))
            missing << path;
    }
    // Qt prints a warning when it is given an empty list.
    if (!missing.isEmpty())
        m_watcher.addPaths(missing);
}

void CalendarStoreLinux::changed()
{
    if (m_changeHandler)
        m_changeHandler();
}

// Anything other than a folder at that path is left alone and answered with false. A folder that
// could not be made is logged, and fails the check below.
bool CalendarStoreLinux::requestAccess()
{
    QString error;
    if (!QFileInfo::exists(m_options.folder) && !Paths::ensurePrivateDir(m_options.folder, &error))
        Log::failure(QStringLiteral("The calendar folder cannot be made: %1").arg(error));
    const QFileInfo folder(m_options.folder);
    // On a folder the execute permission is the right to reach the files inside; with read
    // permission alone they could be listed but not opened.
    const bool readable = folder.isDir() && folder.isReadable() && folder.isExecutable();
    if (readable)
        watchFolder();
    return readable;
}

void CalendarStoreLinux::setChangeHandler(std::function<void()> handler)
{
    m_changeHandler = std::move(handler);
}

// The hash depends on the address alone, so a subscription keeps its identifier and its cache file
// from one run to the next. It is taken from the address as written, before webcal becomes https.
QString CalendarStoreLinux::subscriptionIdentifier(const QString &address)
{
    return QStringLiteral("subscription:") + QString::fromLatin1(Crypto::sha256(address.toUtf8()).toHex());
}

// Returns an invalid URL for an address that may not be fetched; subscriptionAddresses() uses that
// to leave such lines out, so the other callers get usable ones.
QUrl CalendarStoreLinux::downloadAddress(const QString &address)
{
    QUrl url(address, QUrl::StrictMode);
    if (url.scheme() == QLatin1String("webcal"))
        url.setScheme(QStringLiteral("https"));
    if (!HttpsFetcher::isAllowed(url))
        return {};
    return url;
}

QStringList CalendarStoreLinux::subscriptionAddresses() const
{
    const std::optional<QByteArray> text
        = StoredFile::take(QDir(m_options.folder).filePath(QString::fromLatin1(kSubscriptionsFile)), {kMaxListBytes});
    if (!text)
        return {};
    QStringList addresses;
    // A set, not the list: a long file of addresses would be compared line by line with all before.
    QSet<QString> taken;
    for (const QByteArray &line : text->split('\n')) {
        const QString address = QString::fromUtf8(line).trimmed();
        // Blank lines, lines starting with # and repeats are skipped; the first mention fixes an
        // address's place in the list.
        if (address.isEmpty() || address.startsWith(QLatin1Char('#')) || taken.contains(address))
            continue;
        if (downloadAddress(address).isValid()) {
            addresses << address;
            taken.insert(address);
        }
    }
    return addresses;
}

QString CalendarStoreLinux::cachePath(const QString &address) const
{
    // "subscription:" has 13 characters, so what remains is the 64 hexadecimal digits of the hash,
    // which are valid in a file name.
    return QDir(m_options.cacheFolder).filePath(subscriptionIdentifier(address).mid(13) + QStringLiteral(".ics"));
}

QList<CalendarStoreLinux::Source> CalendarStoreLinux::sources() const
{
    QList<Source> sources;
    const QDir dir(m_options.folder);
    // A FIFO or device under a calendar's name is listed too, to be set aside when read.
    for (const QFileInfo &file : dir.entryInfoList(QDir::Files | QDir::System | QDir::Readable, QDir::Name)) {
        if (isCalendarFile(file.fileName()))
            sources << Source {file.fileName(), file.filePath(), file.completeBaseName()};
    }
    // A subscription is listed even before its first download: its cache file is then missing, so
    // calendars() shows the host as the title and events() passes it over.
    for (const QString &address : subscriptionAddresses())
        sources << Source {subscriptionIdentifier(address), cachePath(address), downloadAddress(address).host()};
    return sources;
}

// The caller must hold m_readingsMutex. The reference points into m_readings, so it must not be
// used after the map is changed, which the next call may do.
CalendarStoreLinux::Reading &CalendarStoreLinux::reading(const QString &path) const
{
    // The signature is taken before the contents are read: if the file changes in between, the
    // next call sees another signature and reads again.
    FileSignature now;
    struct stat st
    {
    };
    // The time is in nanoseconds: 2 s and 5 ns give 2000000005. The inode tells a file replaced by
    // a rename from the old one even when size and time agree. If stat fails, the signature stays
    // at its default.
    if (::stat(QFile::encodeName(path).constData(), &st) == 0)
        now = {
            true, qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, quint64(st.st_ino)};
    auto it = m_readings.find(path);
    // A kept reading serves if it still has its parse tree or its occurrences. A file found not to
    // be a calendar is remembered too, so it is not parsed again until it changes.
    if (it != m_readings.end() && it->signature == now && (it->parsed || it->occurrences || !it->isCalendar))
        return *it;
    Reading fresh;
    fresh.signature = now;
    const FileText text = readFile(path);
    if (auto file = ICalendarFile::parse(text.text)) {
        fresh.isCalendar = true;
        fresh.cut = text.cut;
        // Told once for each state of the file: m_toldCut outlives the reading, which events() may
        // discard for another window.
        if (text.cut && m_toldCut.value(path) != now) {
            m_toldCut.insert(path, now);
            Log::info(QStringLiteral("The calendar %1 is larger than 10 MiB: only the events in its first 10 MiB "
                                     "are shown.")
                          .arg(path));
        }
        // Copied out of the parse tree, because calendars() still needs them after events() has
        // released it.
        fresh.title = file->title();
        fresh.colour = file->colour();
        fresh.parsed = std::make_shared<ICalendarFile>(std::move(*file));
    }
    return *m_readings.insert(path, std::move(fresh));
}

// The mark holds for the modification time it was made with, so an edited file gets a full attempt
// again. This takes m_overBudgetLock while its callers hold m_readingsMutex; taking the two in the
// other order elsewhere could deadlock.
bool CalendarStoreLinux::isOverBudget(const QString &path) const
{
    const QDateTime modified = QFileInfo(path).lastModified();
    const QMutexLocker lock(&m_overBudgetLock);
    const auto it = m_overBudget.constFind(path);
    return it != m_overBudget.cend() && modified.isValid() && *it == modified;
}

// Drops the readings of files that were deleted or unsubscribed, which would otherwise stay in
// memory. The caller holds m_readingsMutex.
void CalendarStoreLinux::forgetReadingsBut(const QList<Source> &sources) const
{
    QSet<QString> kept;
    for (const Source &source : sources)
        kept.insert(source.path);
    for (auto it = m_readings.begin(); it != m_readings.end();)
        it = kept.contains(it.key()) ? std::next(it) : m_readings.erase(it);
}

QList<CalendarInfo> CalendarStoreLinux::calendars() const
{
    QList<CalendarInfo> result;
    const QList<Source> all = sources();
    const QMutexLocker readingsLock(&m_readingsMutex);
    forgetReadingsBut(all);
    for (const Source &source : all) {
        const Reading &file = reading(source.path);
        CalendarInfo info {source.identifier, source.fallbackTitle, std::nullopt, std::nullopt};
        if (file.isCalendar) {
            if (!file.title.isEmpty())
                info.title = file.title;
            info.colour = file.colour;
            // The size note goes before the one about skipped events. `partial` is known once
            // events() has expanded the file; until then the mark from an earlier expansion
            // answers.
            if (file.cut)
                info.note = kCutNote;
            else if (file.partial || isOverBudget(source.path))
                info.note = kPartNote;
        }
        result << info;
    }
    return result;
}

QList<CalendarOccurrence> CalendarStoreLinux::events(
    const QDateTime &from, const QDateTime &to, const std::optional<QStringList> &only) const
{
    QList<CalendarOccurrence> result;
    // One budget for the whole call, from which each file draws a share, so many costly files
    // together cannot hold up a refresh.
    ExpansionBudget refresh = ExpansionBudget::perRefresh();
    const QList<Source> all = sources();
    const QMutexLocker readingsLock(&m_readingsMutex);
    forgetReadingsBut(all);
    for (const Source &source : all) {
        // An empty list in `only` lets nothing through, unlike no list at all.
        if (only && !only->contains(source.identifier))
            continue;
        Reading *file = &reading(source.path);
        if (!file->isCalendar)
            continue;
        // Asking for the same window of an unchanged file is answered from the kept occurrences,
        // without parsing or expanding.
        if (!file->occurrences || file->from != from || file->to != to) {
            if (!file->parsed) {
                // Another window than last time: the file is read again for it.
                m_readings.remove(source.path);
                // The entry has to be removed first: its occurrences for the old window would make
                // reading() return it again without a parse tree. The old pointer is invalid after
                // that, so it is set anew.
                file = &reading(source.path);
                if (!file->isCalendar)
                    continue;
            }
            // A file whose repeating events cost too much lists its plain events alone until it
            // changes, so it is neither walked nor told about at every refresh.
            const QDateTime modified = QFileInfo(source.path).lastModified();
            const bool wasOver = isOverBudget(source.path);
            ExpansionBudget budget = wasOver ? ExpansionBudget(0, 0)
                                             : refresh.share(ExpansionBudget::kFileSteps, ExpansionBudget::kFileCpuMs);
            // Noted before expanding: when earlier files have used up the budget, an incomplete
            // result is not this file's doing and must not mark it as too costly.
            const bool refreshSpent = refresh.isSpent();
            ICalendarFile::Expansion expansion = file->parsed->occurrences(from, to, budget);
            if (!wasOver)
                refresh.spend(budget);
            // A file already marked is not marked or logged again.
            if (!expansion.complete && !wasOver && !refreshSpent) {
                {
                    const QMutexLocker lock(&m_overBudgetLock);
                    m_overBudget.insert(source.path, modified);
                }
                Log::info(QStringLiteral("Part of the calendar %1 was skipped: its repeating events cost too much "
                                         "to expand; the rest is shown.")
                              .arg(source.path));
            }
            file->occurrences = std::move(expansion.occurrences);
            file->partial = !expansion.complete;
            file->from = from;
            file->to = to;
        }
        // The parse tree of a large file weighs far more than the window's occurrences.
        file->parsed.reset();
        // Works on a copy, so the kept occurrences stay as the parser gave them while the source's
        // identifier and colour are filled in.
        for (CalendarOccurrence occurrence : *file->occurrences) {
            occurrence.calendarIdentifier = source.identifier;
            occurrence.calendarColour = file->colour;
            result << std::move(occurrence);
        }
    }
    return result;
}

void CalendarStoreLinux::refresh()
{
    const qint64 now = Scheduler::shared().nowMs();
    for (const QString &address : subscriptionAddresses()) {
        // A slow download may outlast the interval; a second one for the same address is not
        // started beside it.
        if (m_inFlight.contains(address))
            continue;
        const auto last = m_lastAttemptMs.constFind(address);
        if (last != m_lastAttemptMs.cend() && now - *last < kSubscriptionIntervalMs)
            continue;
        // The attempt is noted at its start, whether or not it succeeds, so a failing server is
        // asked again only after the full interval.
        m_lastAttemptMs.insert(address, now);
        m_inFlight.insert(address);
        const QUrl url = downloadAddress(address);
        // Its thread starts with the first subscription.
        if (!m_fetcher) {
            HttpsFetcher::Limits limits {kMaxSubscriptionBytes, m_options.timeoutMs, m_options.deadlineMs, true};
            m_fetcher = std::make_unique<HttpsFetcher>(limits, QStringLiteral("calendar-fetch"));
        }
        // Parsed on the fetcher's thread: a large calendar takes a while.
        const auto isCalendar = [](const QByteArray &body) {
            // The body may end in the middle of an event when it was cut at the limit, so it is
            // trimmed before the check. The verdict reaches the callback as answer.value.
            return QVariant(ICalendarFile::parse(ICalendarFile::cutToWholeEvents(body)).has_value());
        };
        m_fetcher->fetch(
            url,
            [this, address, host = url.host()](const HttpsFetcher::Answer &answer) {
                // Cleared before the outcome is looked at, or a failed download would block the
                // address for good.
                m_inFlight.remove(address);
                if (!answer.body) {
                    Log::info(QStringLiteral("The subscribed calendar at %1 was not updated: %2; its last copy stays.")
                                  .arg(host, answer.failure));
                    return;
                }
                if (!answer.value.toBool()) {
                    Log::info(
                        QStringLiteral("The subscribed calendar at %1 sent no iCalendar data; its last copy stays.")
                            .arg(host));
                    return;
                }
                // A cut body is kept at the full limit rather than trimmed here: its size is how
                // readFile() later knows that it was cut.
                if (answer.cut)
                    Log::info(QStringLiteral("The subscribed calendar at %1 is larger than 10 MiB: only its first "
                                             "10 MiB are kept.")
                                  .arg(host));
                downloaded(address, *answer.body);
            },
            isCalendar);
    }
}

void CalendarStoreLinux::downloaded(const QString &address, const QByteArray &body)
{
    QString error;
    if (!Paths::ensurePrivateDir(m_options.cacheFolder, &error)) {
        Log::failure(QStringLiteral("The calendar cache cannot be made: %1").arg(error));
        return;
    }
    const QString path = cachePath(address);
    const StoredFile::Contents old = StoredFile::read(path, {kMaxSubscriptionBytes});
    // An unchanged calendar is not written again: its signature stays the same, so the kept
    // reading stays valid and no one is told of a change.
    if (old.isRead() && old.bytes == body)
        return;
    if (!PrivateFile::place(path, body, PrivateFile::Replace::Always, &error)) {
        Log::failure(QStringLiteral("A subscribed calendar could not be kept: %1").arg(error));
        return;
    }
    // The cache folder is not on the watch list, so the change has to be told here.
    changed();
}

QString CalendarStoreLinux::calendarApplication() const
{
    const QString type = QStringLiteral("text/calendar");
    QStringList lists;
    for (const QString &dir : m_options.configDirs)
        lists << dir + QStringLiteral("/mimeapps.list");
    for (const QString &dir : m_options.dataDirs)
        lists << dir + QStringLiteral("/applications/mimeapps.list");
    // A default set in mimeapps.list wins, with the configuration folders before the data folders.
    const QString chosen = firstListed(lists, QStringLiteral("Default Applications"), type);
    if (!chosen.isEmpty())
        return chosen;
    QStringList caches;
    for (const QString &dir : m_options.dataDirs)
        caches << dir + QStringLiteral("/applications/mimeinfo.cache");
    // Without a chosen default, the first application registered for the type in the data folders'
    // caches is taken.
    return firstListed(caches, QStringLiteral("MIME Cache"), type);
}
