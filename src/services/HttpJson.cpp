#include "services/HttpJson.h"

#include "services/ArtworkLoader.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace HttpJson {

struct PendingState
{
    QPointer<QObject> context;
    Callback done;
    QPointer<QNetworkReply> reply;
    QByteArray body;
    bool delivered = false;
    bool tooLarge = false;
    bool refusedRedirect = false;

    // Posts the outcome to the context's thread; later outcomes of the same request are dropped.
    void deliver(const Outcome &outcome)
    {
        if (delivered)
            return;
        delivered = true;
        Callback callback = std::move(done);
        done = nullptr;
        if (!context || !callback)
            return;
        QMetaObject::invokeMethod(
            context.data(), [callback = std::move(callback), outcome] { callback(outcome); }, Qt::QueuedConnection);
    }
};

namespace {

Outcome outcomeOf(QNetworkReply &reply, PendingState &state)
{
    if (state.refusedRedirect)
        return Outcome::failure(Error::BadURL);
    if (state.tooLarge)
        return Outcome::failure(Error::CannotParseResponse);
    // A status is judged before the transfer error: Qt reports a 404 as an error too.
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299))
        return Outcome::failure(Error::BadServerResponse);
    if (reply.error() != QNetworkReply::NoError)
        return Outcome::failure(Error::Transport);
    state.body += reply.readAll();
    if (state.body.size() > kMaxBodyBytes)
        return Outcome::failure(Error::CannotParseResponse);
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(state.body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return Outcome::failure(Error::Parse);
    if (document.isObject())
        return Outcome::success(JSON(document.object()));
    if (document.isArray())
        return Outcome::success(JSON(document.array()));
    return Outcome::failure(Error::Parse);
}

} // namespace

QString toString(Error error)
{
    switch (error) {
    case Error::BadURL:
        return QStringLiteral("bad URL");
    case Error::BadServerResponse:
        return QStringLiteral("bad server response");
    case Error::CannotParseResponse:
        return QStringLiteral("cannot parse response");
    case Error::Cancelled:
        return QStringLiteral("cancelled");
    case Error::Transport:
        return QStringLiteral("transport");
    case Error::Parse:
        return QStringLiteral("parse");
    }
    return {};
}

QNetworkAccessManager &network()
{
    // Parented to the application, so it goes before the application's thread data.
    static QPointer<QNetworkAccessManager> manager;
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
    state->deliver(Outcome::failure(Error::Cancelled));
    if (state->reply)
        state->reply->abort();
}

bool Handle::isPending() const
{
    const std::shared_ptr<PendingState> state = m_state.lock();
    return state && !state->delivered;
}

Handle get(const QUrl &url, QObject *context, Callback done, const Options &options)
{
    auto state = std::make_shared<PendingState>();
    state->context = context;
    state->done = std::move(done);
    if (!isServiceAddress(url)) {
        state->deliver(Outcome::failure(Error::BadURL));
        return Handle(state);
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(options.timeoutMs);
    // A redirect target comes from the server: it must be an address we would fetch from
    // outside (https only in the program), so no answer can steer us to a local service.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    for (const auto &[name, value] : options.headers)
        request.setRawHeader(name, value);
    QNetworkReply *reply = network().get(request);
    state->reply = reply;
    // The reply holds the state until it finishes; handles only look at it.
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, state](const QUrl &target) {
        if (ArtworkLoader::isAllowed(target)) {
            Q_EMIT reply->redirectAllowed();
        } else {
            state->refusedRedirect = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, state] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > kMaxBodyBytes) {
            state->tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, state] {
        state->body += reply->readAll();
        if (state->body.size() > kMaxBodyBytes) {
            state->body.clear();
            state->tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, state] {
        reply->deleteLater();
        if (!state->delivered)
            state->deliver(outcomeOf(*reply, *state));
        state->body.clear();
    });
    return Handle(state);
}

} // namespace HttpJson
