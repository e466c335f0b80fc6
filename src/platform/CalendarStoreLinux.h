// The calendar store on Linux: each *.ics file in the calendar folder is one calendar; each
// https: or webcal: address in its subscriptions.txt is one subscribed calendar, downloaded
// into the cache, whose last good copy is what we read. A calendar over its limits still
// shows what it can (the events of its first 10 MiB; its plain events when its repeating ones
// cost too much), and says so in the log and beside its name.
#pragma once

#include "platform/CalendarStore.h"

#include <QDateTime>
#include <QFileSystemWatcher>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <memory>

class ICalendarFile;

class HttpsFetcher;

class CalendarStoreLinux final : public CalendarStore
{
public:
    // Of a calendar file, and of a download: a larger one is read up to here.
    static constexpr qint64 kMaxSubscriptionBytes = 10 * 1024 * 1024;
    static constexpr int kSubscriptionTimeoutMs = 12000;
    // However steadily a server drips, a download is over by then.
    static constexpr qint64 kSubscriptionDeadlineMs = 60 * 1000;
    static inline const QString kCutNote = QStringLiteral("Only the events in its first 10 MiB are shown.");
    static inline const QString kPartNote
        = QStringLiteral("Some repeating events are left out: they cost too much to expand.");
    static constexpr qint64 kSubscriptionIntervalMs = 15 * 60 * 1000;

    struct Options
    {
        QString folder; // Paths::applicationSupport()/calendars
        QString cacheFolder; // $XDG_CACHE_HOME/quillbeam/calendars
        int timeoutMs = kSubscriptionTimeoutMs;
        qint64 deadlineMs = kSubscriptionDeadlineMs;
        // Where mimeapps.list lives, in order of precedence.
        QStringList configDirs;
        QStringList dataDirs;
    };

    explicit CalendarStoreLinux(Options options);
    ~CalendarStoreLinux() override;

    static Options systemOptions();

    bool requestAccess() override;
    void refresh() override;
    void setChangeHandler(std::function<void()> handler) override;
    QList<CalendarInfo> calendars() const override;
    QList<CalendarOccurrence> events(
        const QDateTime &from, const QDateTime &to, const std::optional<QStringList> &only) const override;
    QString calendarApplication() const override;

    // "subscription:" + the SHA-256 hex of the address as listed.
    static QString subscriptionIdentifier(const QString &address);
    // The address to download (webcal: as https), or an invalid one when it is not taken.
    static QUrl downloadAddress(const QString &address);

private:
    struct Source
    {
        QString identifier;
        QString path; // the file to read; may not exist yet for a subscription
        QString fallbackTitle;
    };

    // What one file gave, kept while its size, modification time and inode stay the same, so a
    // reload with no file changed reads nothing.
    struct FileSignature
    {
        bool exists = false;
        qint64 size = 0;
        qint64 mtimeNs = 0;
        quint64 inode = 0;
        bool operator==(const FileSignature &) const = default;
    };
    struct Reading
    {
        FileSignature signature;
        bool isCalendar = false;
        // Read only up to the size limit.
        bool cut = false;
        QString title;
        std::optional<QColor> colour;
        // The parsed file, kept only from the names read until the occurrences are expanded.
        std::shared_ptr<ICalendarFile> parsed;
        QDateTime from, to;
        std::optional<QList<CalendarOccurrence>> occurrences;
        // Some repeating events of the window were left out.
        bool partial = false;
    };
    // The file's reading, read again only when it changed; called with m_readingsMutex held.
    Reading &reading(const QString &path) const;
    void forgetReadingsBut(const QList<Source> &sources) const;
    // Whether the file's repeating events went over budget in its present form.
    bool isOverBudget(const QString &path) const;

    QList<Source> sources() const;
    QStringList subscriptionAddresses() const;
    QString cachePath(const QString &address) const;
    void watchFolder();
    void changed();
    void downloaded(const QString &address, const QByteArray &body);

    Options m_options;
    QFileSystemWatcher m_watcher;
    std::unique_ptr<HttpsFetcher> m_fetcher;
    std::function<void()> m_changeHandler;
    // Scheduler time of each address's last download attempt.
    QHash<QString, qint64> m_lastAttemptMs;
    QSet<QString> m_inFlight;
    // Files whose repeating events went over their budget, with the modification time they had
    // then: until they change, only their plain events are listed.
    mutable QMutex m_overBudgetLock;
    mutable QHash<QString, QDateTime> m_overBudget;
    // Read on the calendar controller's worker, refreshed from the main thread.
    mutable QMutex m_readingsMutex;
    mutable QHash<QString, Reading> m_readings;
    // Files whose cut was logged, in the form they had then.
    mutable QHash<QString, FileSignature> m_toldCut;
};
