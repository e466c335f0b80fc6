/*
 * Turns one GET into at most one queued callback. get() checks the address and the origin's quiet
 * time, then send() starts a job whose hooks share the request's PendingState. An answer is first
 * judged by failureOf() on the main thread; a good one goes to parsed() on a background thread,
 * and its outcome is posted back. Each of these paths ends in PendingState::deliver(), where the
 * first outcome wins. The table of quiet times has no lock, so it must stay on the main thread.
 */
#include "services/HttpJson.h"

#include "core/BackgroundJobs.h"
#include "core/RedirectRule.h"
#include "core/Scheduler.h"
#include "core/WallClock.h"
#include "platform/CappedReply.h"
#include "platform/GetJob.h"
#include "services/ArtworkLoader.h"

#include <QCoreApplication>
#include <QHash>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <algorithm>
#include <utility>

namespace HttpJson {

struct PendingState
{
    QPointer<QObject> context;
    Callback done;
    QPointer<GetJob> job;
    // Needs no lock: the background parse reads only the options and posts its outcome to the main
    // thread, where deliver() then runs.
    bool delivered = false;
    Options options;

    // Posts the outcome to the context's thread; later outcomes of the same request are dropped.
    void deliver(const Outcome &outcome)
    {
        if (delivered)
            return;
        delivered = true;
        // Taken out and cleared even when the context is gone, so that what the callback captured
        // is not kept alive by a state the job still holds.
        Callback callback = std::move(done);
        done = nullptr;
        if (!context || !callback)
            return;
        // Queued even on the same thread, so a failure found inside get() reaches the caller after
        // it has its handle. If the context dies before that turn, Qt drops the call.
        QMetaObject::invokeMethod(
            context.data(), [callback = std::move(callback), outcome] { callback(outcome); }, Qt::QueuedConnection);
    }
};

namespace {

// Scheduler time before which each origin is not asked again.
QHash<QString, qint64> &quietUntil()
{
    static QHash<QString, qint64> origins;
    return origins;
}

QString originOf(const QUrl &url)
{
    // Scheme, host and port remain, so every path and query of a service shares one quiet time,
    // while another port of the same host has its own.
    return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

bool isBusyStatus(int status)
{
    return status == 429 || status == 503;
}

// Everything but the parse, on the main thread: the outcome when the answer already failed.
std::optional<Outcome> failureOf(QNetworkReply &reply, const CappedReply::Body &body, bool late)
{
    // A missed deadline comes before the status, so a late 503 counts as TimedOut and its
    // Retry-After is not noted.
    if (late)
        return Outcome::failure(Error::TimedOut);
    // A status is judged before the transfer error: Qt reports a 404 as an error too.
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299)) {
        const QByteArray retryAfter = reply.rawHeader("Retry-After");
        // Any status outside 200–299 may set a quiet time, not just 429 and 503. A wait of 0,
        // which a date already past gives, leaves the table alone.
        if (const auto wait = retryAfterSecs(retryAfter, WallClock::current()); wait && *wait > 0) {
            const qint64 until = Scheduler::shared().nowMs() + *wait * 1000;
            qint64 &quiet = quietUntil()[originOf(reply.request().url())];
            // A shorter wait never cuts a longer one: with 60000 noted, a 10 s wait arriving at
            // 5000 gives max(60000, 15000), so 60000 stays. A new origin starts from 0.
            quiet = qMax(quiet, until);
        }
        return Outcome::failure(isBusyStatus(status.toInt()) ? Error::Busy : Error::BadServerResponse);
    }
    if (body.tooLarge)
        return Outcome::failure(Error::TooLarge);
    if (body.tooFragmented)
        return Outcome::failure(Error::Parse);
    // A cancel has delivered already, so an abort here is the transfer time-out's (Qt names it
    // either way, by version).
    if (reply.error() == QNetworkReply::OperationCanceledError || reply.error() == QNetworkReply::TimeoutError)
        return Outcome::failure(Error::TimedOut);
    if (reply.error() != QNetworkReply::NoError)
        return Outcome::failure(Error::Transport);
    return std::nullopt;
}

// On a background thread: a body that would build too large a tree is not parsed at all.
Outcome parsed(const QByteArray &body, const Options &options)
{
    const JSON::Cost cost = JSON::costOf(body);
    // The bounds themselves still pass: with the defaults a depth of 256 is parsed and 257 is
    // refused.
    if (cost.values > options.maxValues || cost.containers > options.maxContainers || cost.depth > options.maxDepth)
        return Outcome::failure(Error::Parse);
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return Outcome::failure(Error::Parse);
    if (document.isObject())
        return Outcome::success(JSON(document.object()));
    if (document.isArray())
        return Outcome::success(JSON(document.array()));
    return Outcome::failure(Error::Parse);
}

// The request, its redirects followed by the job; the job holds the state until it ends,
// handles only look at it.
void send(const std::shared_ptr<PendingState> &state, const QUrl &url)
{
    GetJob::Options options;
    options.mayFetch = &ArtworkLoader::isAllowed;
    options.transferTimeoutMs = state->options.timeoutMs;
    options.maxBytes = state->options.maxBytes;
    options.deadlineMs = state->options.deadlineMs;
    options.headers = state->options.headers;
    GetJob::Hooks hooks;
    hooks.stopped = [state](const RedirectRule::Step &step, const QUrl &, int) {
        state->deliver(Outcome::failure(
            step.kind == RedirectRule::Step::Kind::loop ? Error::RedirectLoop : Error::RedirectRefused));
    };
    hooks.answered = [state](const GetJob::Answer &answer) {
        // An answer arriving after a cancel ends here, before it can note a quiet time or start a
        // parse nobody waits for.
        if (state->delivered)
            return;
        if (const std::optional<Outcome> failure = failureOf(answer.reply, *answer.body, answer.late)) {
            state->deliver(*failure);
            return;
        }
        // Even a tree within the bounds takes a while to build: not on the main thread. A
        // cancel meanwhile has delivered already, and the parse's outcome is then dropped.
        BackgroundJobs::start([state, body = std::exchange(answer.body->bytes, QByteArray())] {
            Outcome outcome = parsed(body, state->options);
            // Posted to the application object rather than the context, which may be gone by now;
            // deliver() does its own check of the context on the main thread.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [state, outcome = std::move(outcome)] { state->deliver(outcome); },
                Qt::QueuedConnection);
        });
    };
    // The hooks own the state, but the state only watches the job through a QPointer, so the two
    // do not keep each other alive in a ring.
    state->job = GetJob::start(url, &network(), std::move(options), std::move(hooks), &network());
}

} // namespace

QString toString(Error error)
{
    switch (error) {
    case Error::BadURL:
        return QStringLiteral("bad URL");
    case Error::BadServerResponse:
        return QStringLiteral("bad server response");
    case Error::Busy:
        return QStringLiteral("busy");
    case Error::TooLarge:
        return QStringLiteral("too large");
    case Error::CannotParseResponse:
        return QStringLiteral("cannot parse response");
    case Error::Cancelled:
        return QStringLiteral("cancelled");
    case Error::Transport:
        return QStringLiteral("transport");
    case Error::TimedOut:
        return QStringLiteral("timed out");
    case Error::RedirectRefused:
        return QStringLiteral("redirect refused");
    case Error::RedirectLoop:
        return QStringLiteral("kept redirecting");
    case Error::Parse:
        return QStringLiteral("parse");
    }
    return {};
}

std::optional<qint64> retryAfterSecs(const QByteArray &value, const QDateTime &now)
{
    const QByteArray trimmed = value.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    bool isNumber = false;
    const qint64 seconds = trimmed.toLongLong(&isNumber);
    // "120" gives 120, "7200" is cut to 3600, and a negative number gives nothing instead of being
    // tried as a date.
    if (isNumber)
        return seconds < 0 ? std::nullopt : std::optional(qMin(seconds, kMaxRetryAfterSecs));
    // Digits beyond what a number holds are still a long wait.
    if (std::all_of(trimmed.begin(), trimmed.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return kMaxRetryAfterSecs;
    // An HTTP date is always in GMT, which Qt's RFC 2822 reader wants as an offset.
    QString date = QString::fromLatin1(trimmed);
    // Only the last four characters change: a date ending in "08:49:37 GMT" is read as "08:49:37
    // +0000".
    if (date.endsWith(QLatin1String(" GMT")))
        date = date.chopped(4) + QLatin1String(" +0000");
    const QDateTime at = QDateTime::fromString(date, Qt::RFC2822Date);
    if (!at.isValid())
        return std::nullopt;
    // A date 90 s ahead gives 90, one two hours ahead 3600, and one already past 0 rather than
    // nothing, since it was readable.
    return qBound<qint64>(0, now.secsTo(at), kMaxRetryAfterSecs);
}

std::optional<qint64> quietMsLeft(const QUrl &url)
{
    const auto quiet = quietUntil().constFind(originOf(url));
    if (quiet == quietUntil().cend())
        return std::nullopt;
    const qint64 left = *quiet - Scheduler::shared().nowMs();
    // At the very millisecond the time ends nothing is left, which matches the strict comparison
    // in get(). Entries that are over stay in the table and are simply ignored.
    return left > 0 ? std::optional(left) : std::nullopt;
}

void resetRetryAftersForTesting()
{
    quietUntil().clear();
}

QString failureSentence(Error error, const QString &service)
{
    switch (error) {
    case Error::Busy:
        return QStringLiteral("The %1 service is busy; trying again later.").arg(service);
    case Error::BadServerResponse:
        return QStringLiteral("The %1 service refused the request.").arg(service);
    case Error::TooLarge:
        return QStringLiteral("The %1 service's answer was too large.").arg(service);
    case Error::CannotParseResponse:
    case Error::Parse:
        return QStringLiteral("The %1 service's answer could not be read.").arg(service);
    case Error::RedirectLoop:
        return QStringLiteral("The %1 service kept redirecting.").arg(service);
    case Error::RedirectRefused:
        return QStringLiteral("The %1 service sent the request on to an address Quillbeam does not follow.")
            .arg(service);
    case Error::TimedOut:
        return QStringLiteral("The %1 service did not answer in time.").arg(service);
    // Transport, BadURL and Cancelled end up here, as would an error added later without a
    // sentence of its own.
    default:
        return QStringLiteral("Couldn't reach the %1 service.").arg(service);
    }
}

Error moreTelling(Error a, Error b)
{
    const auto rank = [](Error error) {
        switch (error) {
        case Error::Busy:
            return 3;
        case Error::BadServerResponse:
        case Error::TooLarge:
        case Error::CannotParseResponse:
        case Error::Parse:
        case Error::RedirectLoop:
        case Error::RedirectRefused:
            return 2;
        case Error::TimedOut:
            return 1;
        default:
            return 0;
        }
    };
    // On equal rank `a` is kept, so the order of the arguments matters: TooLarge against Parse
    // (both 2) stays TooLarge, while Transport (0) against TimedOut (1) gives TimedOut.
    return rank(b) > rank(a) ? b : a;
}

QNetworkAccessManager &network()
{
    // Parented to the application, so it goes before the application's thread data.
    static QPointer<QNetworkAccessManager> manager;
    // The QPointer turns null when the application object deletes the manager, so a later
    // application in the same process gets a new one instead of a dangling pointer.
    if (!manager)
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    return *manager;
}

QString serviceRoot(const QString &setting)
{
    QString root = setting.trimmed();
    while (root.endsWith(u'/'))
        root.chop(1);
    return root;
}

bool isServiceAddress(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    const QString host = url.host();
    return url.scheme() == QLatin1String("http")
        && (host == QLatin1String("localhost") || QHostAddress(host).isLoopback());
}

void Handle::cancel()
{
    const std::shared_ptr<PendingState> state = m_state.lock();
    if (!state || state->delivered)
        return;
    // Must come before the abort: whatever outcome the abort brings then finds the request
    // delivered and is dropped, so the caller gets Cancelled and not a transport error.
    state->deliver(Outcome::failure(Error::Cancelled));
    if (state->job)
        state->job->abort();
}

bool Handle::isPending() const
{
    const std::shared_ptr<PendingState> state = m_state.lock();
    // Turns false once the outcome is queued, which is a turn before the callback runs. An expired
    // state means the request is over.
    return state && !state->delivered;
}

Handle get(const QUrl &url, QObject *context, Callback done, const Options &options)
{
    auto state = std::make_shared<PendingState>();
    state->context = context;
    state->done = std::move(done);
    state->options = options;
    if (!isServiceAddress(url)) {
        // Nothing holds the state after this return, but the callback has already moved into the
        // queued call, so it still runs; the handle returned is no longer pending.
        state->deliver(Outcome::failure(Error::BadURL));
        return Handle(state);
    }
    const auto quiet = quietUntil().constFind(originOf(url));
    // Answered without touching the network; once the time is over, the same origin is asked again
    // normally.
    if (quiet != quietUntil().cend() && Scheduler::shared().nowMs() < *quiet) {
        state->deliver(Outcome::failure(Error::Busy));
        return Handle(state);
    }
    send(state, url);
    return Handle(state);
}

} // namespace HttpJson
