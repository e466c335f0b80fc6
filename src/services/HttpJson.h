// One JSON document fetched over HTTPS for the web-data widgets (scores, quotes, forecasts):
// a GET on the main thread's network manager, a transfer time-out, a total deadline, a capped
// body, and the answer parsed into a JSON reader. A service that says it is busy with a
// Retry-After is not asked again before then (within a bound). Callbacks run later on the
// main thread, never inside get(). The body is parsed on a background thread, and only when
// counting its values first shows the tree it would build stays within bounds.
#pragma once

#include "core/JSON.h"
#include "core/RedirectRule.h"
#include "core/Result.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace HttpJson {

inline constexpr int kTimeoutMs = 12000;
// However steadily a server drips, an answer is over by then.
inline constexpr qint64 kDeadlineMs = 30000;
inline constexpr qint64 kMaxBodyBytes = 16 * 1024 * 1024;
// What a body may build when parsed (JSON::costOf). The largest real answers (a full day's
// scoreboard of a big league) hold some tens of thousands of containers; 15 MiB of tiny
// arrays would be four million of them, 730 MB of tree.
inline constexpr qsizetype kMaxValues = 1'000'000;
inline constexpr qsizetype kMaxContainers = 100'000;
inline constexpr int kMaxDepth = 256;
// A redirect chain may pass this many addresses before it is taken for a loop.
inline constexpr int kMaxRedirects = RedirectRule::kMaxHops;
// A Retry-After further out than this is taken as this: a server cannot silence us for good.
inline constexpr qint64 kMaxRetryAfterSecs = 3600;

enum class Error {
    BadURL, // not a service address
    BadServerResponse, // an HTTP status outside 200–299 other than Busy's: the service refused
    Busy, // 429 or 503, or asked again before the time its Retry-After named
    TooLarge, // a body over the cap
    CannotParseResponse, // JSON without what the caller needs
    Cancelled, // the handle's cancel()
    Transport, // no connection, a broken answer
    TimedOut, // no byte within the transfer time-out, or no whole answer by the deadline
    Parse, // not JSON, a top-level scalar, more values than the bounds allow, or sent in tiny pieces
    RedirectLoop, // redirects back to an address asked before, or through more than kMaxRedirects
    RedirectRefused, // a redirect to an address we would not fetch (https to http, file:, this machine)
};

QString toString(Error error);

struct Options
{
    int timeoutMs = kTimeoutMs; // without a byte
    qint64 deadlineMs = kDeadlineMs; // in all, on the scheduler's clock
    qint64 maxBytes = kMaxBodyBytes;
    qsizetype maxValues = kMaxValues;
    qsizetype maxContainers = kMaxContainers;
    int maxDepth = kMaxDepth;
    // Sent as given; nothing else is added.
    QList<QPair<QByteArray, QByteArray>> headers;
};

using Outcome = Result<JSON, Error>;
using Callback = std::function<void(const Outcome &)>;

struct PendingState;

// Refers to one request; copies refer to the same one. Dropping a handle leaves the request
// running; cancel() ends it and its callback gets Cancelled (once, on a later turn).
class Handle
{
public:
    Handle() = default;
    explicit Handle(std::shared_ptr<PendingState> state)
        : m_state(std::move(state))
    {
    }

    void cancel();
    // Sent and its callback not delivered yet.
    bool isPending() const;

private:
    std::weak_ptr<PendingState> m_state;
};

// Whether `url` may be asked at all: https, or plain http to this machine. Service hosts are
// settings the user chose (tests point them at a local server); addresses that come from
// outside, such as redirect targets, must pass ArtworkLoader::isAllowed instead.
bool isServiceAddress(const QUrl &url);
// A service address setting as the root that paths are appended to: trimmed, without
// trailing slashes.
QString serviceRoot(const QString &setting);

// The seconds a Retry-After value asks us to wait (delay seconds or an HTTP date), bounded by
// kMaxRetryAfterSecs; nothing when it reads as neither.
std::optional<qint64> retryAfterSecs(const QByteArray &value, const QDateTime &now);

// The sentence a widget shows when every request of a refresh failed, the worst being `error`:
// a service that answered is not called unreachable.
QString failureSentence(Error error, const QString &service);
// Of two failures, the one that says more to the user (an answer over no answer, and a
// time-out over a connection that failed).
Error moreTelling(Error a, Error b);

// Fetches `url`. `done` runs on the main thread unless `context` was destroyed first.
Handle get(const QUrl &url, QObject *context, Callback done, const Options &options = {});

// How much longer the service of `url` (its origin) asked not to be asked again; nothing when
// it named no such time or the time is over.
std::optional<qint64> quietMsLeft(const QUrl &url);

// Tests only: forgets every service's Retry-After (each test's clock starts again at 0).
void resetRetryAftersForTesting();

// The one network manager of the main thread.
QNetworkAccessManager &network();

} // namespace HttpJson
