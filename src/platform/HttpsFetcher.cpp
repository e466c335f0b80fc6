/*
 * Runs downloads on a private thread and brings each result back to the thread of the object that
 * asked. A request gets an id and an entry in m_pending, is queued to the worker, waits there if
 * the connection limit is reached, and returns through finish, which removes the entry and runs
 * its callback. A deadline on the shared scheduler may reach finish first; whichever comes second
 * finds no entry and does nothing. The worker is reached through queued calls and queues its
 * results back, which is why neither side has a lock.
 */
#include "platform/HttpsFetcher.h"

#include "core/Scheduler.h"
#include "platform/GetJob.h"

#include <QHostAddress>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <atomic>
#include <deque>
#include <memory>

namespace {

// Read on the fetchers' threads too (redirect checks).
std::atomic<bool> loopbackHttpAllowed {false};

} // namespace

// Lives on the fetcher's thread, with the network manager it creates there.
class HttpsFetcherWorker final : public QObject
{
    Q_OBJECT

public:
    HttpsFetcherWorker(HttpsFetcher::Limits limits, std::function<void(quint64, const HttpsFetcher::Answer &)> fetched)
        : m_limits(limits)
        , m_fetched(std::move(fetched))
    {
    }

    void fetch(quint64 id, const QUrl &url, const HttpsFetcher::Transform &transform)
    {
        // With a limit of 2 and two jobs running, a third and a fourth request both go to the back
        // of m_waiting. A limit of 0 starts each request at once.
        if (m_limits.maxInFlight > 0 && qsizetype(m_jobs.size()) >= m_limits.maxInFlight) {
            m_waiting.push_back({id, url, transform});
            return;
        }
        start(id, url, transform);
    }

    // The deadline passed: the owner has answered already.
    void abort(quint64 id)
    {
        // A request that never started has no job to stop, so dropping its entry is enough; no
        // answer is sent for it.
        const auto waiting
            = std::find_if(m_waiting.begin(), m_waiting.end(), [id](const Waiting &w) { return w.id == id; });
        if (waiting != m_waiting.end()) {
            m_waiting.erase(waiting);
            return;
        }
        const auto it = m_jobs.find(id);
        if (it != m_jobs.end() && it->second)
            it->second->abort();
    }

private:
    struct Waiting
    {
        quint64 id;
        QUrl url;
        HttpsFetcher::Transform transform;
    };

    void startWaiting()
    {
        // Taking from the back starts the newest: of a third and a fourth request waiting, the
        // fourth goes first. The limit is tested again each round because start adds a job.
        while (!m_waiting.empty() && (m_limits.maxInFlight <= 0 || qsizetype(m_jobs.size()) < m_limits.maxInFlight)) {
            Waiting next = std::move(m_waiting.back());
            m_waiting.pop_back();
            start(next.id, next.url, next.transform);
        }
    }

    void start(quint64 id, const QUrl &url, const HttpsFetcher::Transform &transform)
    {
        GetJob::Options options;
        // The test that fetch applies to the first address is handed on for the redirects.
        options.mayFetch = &HttpsFetcher::isAllowed;
        options.transferTimeoutMs = m_limits.timeoutMs;
        options.maxBytes = m_limits.maxBytes;
        options.overCap = m_limits.keepStartOverCap ? CappedReply::OverCap::KeepStart : CappedReply::OverCap::Drop;
        GetJob::Hooks hooks;
        hooks.stopped = [this, id](const RedirectRule::Step &step, const QUrl &, int) {
            HttpsFetcher::Answer answer;
            answer.failure = step.kind == RedirectRule::Step::Kind::loop
                ? QStringLiteral("a redirect loop")
                : QStringLiteral("a redirect to an address that is not fetched");
            done(id, answer);
        };
        hooks.answered = [this, id, transform](const GetJob::Answer &got) {
            HttpsFetcher::Answer answer = answerOf(got.reply, *got.body);
            // Runs here so that slow decoding stays off the owner's thread. A body cut at the cap
            // is transformed too, since answerOf sets it along with the failure.
            if (answer.body && transform)
                answer.value = transform(*answer.body);
            done(id, answer);
        };
        // No manager is shared: each request gets its own, gone with it.
        m_jobs.emplace(id, GetJob::start(url, nullptr, std::move(options), std::move(hooks), this));
    }

    void done(quint64 id, const HttpsFetcher::Answer &answer)
    {
        // The entry must go before startWaiting counts the jobs. Left in place it would still fill
        // its slot, and with a limit of 1 nothing waiting would start.
        m_jobs.erase(id);
        m_fetched(id, answer);
        startWaiting();
    }

    HttpsFetcher::Answer answerOf(const QNetworkReply &reply, CappedReply::Body &body) const
    {
        // Without an HTTP status, as when no connection was made, this is 0 and the status test
        // below is passed over.
        const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QString tooLarge = QStringLiteral("the answer is larger than %1 bytes").arg(m_limits.maxBytes);
        HttpsFetcher::Answer answer;
        // The order decides which reason is given. The status comes before the size, so an
        // oversized 404 page counts as refused and its bytes are not passed on; the size comes
        // before the reply's own error.
        if (status && (status < 200 || status >= 300)) {
            // The server answered: busy or refusing, not out of reach.
            answer.failure = status == 429 || status == 503
                ? QStringLiteral("the server is busy (status %1)").arg(status)
                : QStringLiteral("the server refused (status %1)").arg(status);
        } else if (body.tooLarge) {
            answer.failure = tooLarge;
            if (m_limits.keepStartOverCap) {
                answer.body = std::move(body.bytes);
                answer.cut = true;
            }
        } else if (body.tooFragmented) {
            answer.failure = QStringLiteral("the answer came in too many tiny pieces");
        } else if (reply.error() == QNetworkReply::OperationCanceledError) {
            answer.failure = QStringLiteral("no answer in time");
        } else if (reply.error() != QNetworkReply::NoError) {
            answer.failure = QStringLiteral("network error %1").arg(int(reply.error()));
        } else {
            answer.body = std::move(body.bytes);
        }
        return answer;
    }

    HttpsFetcher::Limits m_limits;
    std::function<void(quint64, const HttpsFetcher::Answer &)> m_fetched;
    // Running jobs by id. An entry does not own its job: the QPointer turns null if the job is
    // destroyed first.
    std::map<quint64, QPointer<GetJob>> m_jobs;
    // Newest at the back; stays empty when maxInFlight is 0.
    std::deque<Waiting> m_waiting;
};

HttpsFetcher::HttpsFetcher(Limits limits, const QString &threadName, QObject *parent)
    : QObject(parent)
    , m_limits(limits)
    , m_worker(new HttpsFetcherWorker(limits, [this](quint64 id, const Answer &answer) {
        // Back to the fetcher's thread; the fetcher waits for this thread before it goes.
        QMetaObject::invokeMethod(
            this, [this, id, answer] { finish(id, answer); }, Qt::QueuedConnection);
    }))
{
    m_thread.setObjectName(threadName);
    // moveToThread refuses an object that has a parent, so the worker has none and the finished
    // signal deletes it instead.
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
}

HttpsFetcher::~HttpsFetcher()
{
    // The wait must end before the members go, because the worker's callback holds a bare `this`.
    // Fetches still pending are dropped without running their callbacks.
    m_thread.quit();
    m_thread.wait();
}

bool HttpsFetcher::isAllowed(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    // QHostAddress reads literal addresses and looks nothing up, so a name other than localhost is
    // refused even if it resolves to this machine.
    const QString host = url.host();
    return loopbackHttpAllowed && url.scheme() == QLatin1String("http")
        && (host == QLatin1String("localhost") || QHostAddress(host).isLoopback());
}

void HttpsFetcher::setLoopbackHttpAllowed(bool allowed)
{
    loopbackHttpAllowed = allowed;
}

void HttpsFetcher::fetch(const QUrl &url, std::function<void(const Answer &)> done, Transform transform)
{
    const quint64 id = m_nextId++;
    Pending &pending = m_pending[id];
    pending.done = std::move(done);
    if (m_limits.deadlineMs > 0 && isAllowed(url)) {
        pending.scheduler = &Scheduler::shared();
        QPointer<HttpsFetcher> self(this);
        // This may run after the fetcher or the entry has gone, hence the QPointer and the lookup
        // by id instead of the `pending` reference.
        pending.deadline = pending.scheduler->schedule(m_limits.deadlineMs, [self, id] {
            if (!self || !self->m_pending.count(id))
                return;
            self->m_pending[id].scheduler = nullptr; // it ran
            QMetaObject::invokeMethod(
                self->m_worker, [worker = self->m_worker, id] { worker->abort(id); }, Qt::QueuedConnection);
            self->finish(id,
                Answer {std::nullopt,
                    QStringLiteral("no whole answer within %1 s").arg(self->m_limits.deadlineMs / 1000), {}, false});
        });
    }
    if (!isAllowed(url)) {
        // Queued rather than called directly, so that `done` does not run before fetch has
        // returned.
        QMetaObject::invokeMethod(
            this,
            [this, id] {
                finish(id, Answer {std::nullopt, QStringLiteral("the address is not https"), {}, false});
            },
            Qt::QueuedConnection);
        return;
    }
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, id, url, transform = std::move(transform)] { worker->fetch(id, url, transform); },
        Qt::QueuedConnection);
}

void HttpsFetcher::finish(quint64 id, const HttpsFetcher::Answer &answer)
{
    auto it = m_pending.find(id);
    if (it == m_pending.end())
        return;
    // Taken out of the map before the callback runs, so `done` runs at most once, may call fetch
    // again, and is no longer counted by pendingCount.
    Pending pending = std::move(it->second);
    m_pending.erase(it);
    // Nothing is cancelled if no deadline was set, if it has just fired, or if the shared
    // scheduler is no longer the one that gave out this number.
    if (pending.scheduler && pending.scheduler == &Scheduler::shared())
        pending.scheduler->cancel(pending.deadline);
    pending.done(answer);
}

#include "HttpsFetcher.moc"
