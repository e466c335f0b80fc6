// Downloads addresses that came from outside on a thread of its own: https only (plain http to
// this machine only when a test allows it), every redirect hop checked the same way, 2xx
// answers only, a cap on the size (never more held than that), a transfer timeout and a total
// deadline on the scheduler's clock, and a bound on the connections open at once.
#pragma once

#include "core/RedirectRule.h"

#include <QByteArray>
#include <QObject>
#include <QThread>
#include <QUrl>
#include <QVariant>
#include <functional>
#include <map>
#include <optional>

class HttpsFetcherWorker;
class Scheduler;

class HttpsFetcher final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HttpsFetcher)

public:
    struct Limits
    {
        qint64 maxBytes = 0;
        int timeoutMs = 0; // without a byte
        qint64 deadlineMs = 0; // in all; 0 for none
        // Whether a body past the cap still gives its first maxBytes (as `cut`).
        bool keepStartOverCap = false;
        // Requests on the wire at once; later ones wait, the newest starting first (it is the
        // one a caller still wants when older ones stall). 0 for no bound.
        int maxInFlight = 0;
    };
    // The body, or nothing with a short reason that never quotes the address.
    struct Answer
    {
        std::optional<QByteArray> body;
        QString failure;
        // What the transform made of the body, on the fetcher's thread.
        QVariant value;
        // The body is only the start of a longer one; `failure` says why.
        bool cut = false;
    };
    // Runs on the fetcher's thread with a body that passed every check (decoding, say).
    using Transform = std::function<QVariant(const QByteArray &body)>;

    explicit HttpsFetcher(
        Limits limits, const QString &threadName = QStringLiteral("https-fetch"), QObject *parent = nullptr);
    ~HttpsFetcher() override;

    // Distinct addresses a redirect chain may pass through, as a download site handing off to a
    // mirror does; one more, or an address asked before, is a loop.
    static constexpr int kMaxRedirects = RedirectRule::kMaxHops;

    static bool isAllowed(const QUrl &url);
    // Tests only: also allow plain http to this machine, where their servers answer. Off in the
    // program, or an address from outside could have us send requests to local services.
    static void setLoopbackHttpAllowed(bool allowed);

    // Calls `done` later on this object's thread.
    void fetch(const QUrl &url, std::function<void(const Answer &)> done, Transform transform = {});
    // Fetches whose `done` has not run yet.
    qsizetype pendingCount() const { return qsizetype(m_pending.size()); }

private:
    void finish(quint64 id, const HttpsFetcher::Answer &answer);

    struct Pending
    {
        std::function<void(const Answer &)> done;
        Scheduler *scheduler = nullptr;
        quint64 deadline = 0;
    };

    Limits m_limits;
    QThread m_thread;
    HttpsFetcherWorker *m_worker = nullptr;
    std::map<quint64, Pending> m_pending;
    quint64 m_nextId = 1;
};
