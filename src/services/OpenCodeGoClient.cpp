/*
 * Puts one prompt to a chat-completions service and turns whatever comes back into either a text
 * or a typed error. ask() reads the key, checks the address, posts the body from requestBody() and
 * arms a deadline; once the reply has finished, outcomeOf() sorts flags, status and body, using
 * firstContent() for answers and detailOf() for refusals. Failures found before the post and
 * results found after it go through deliver(), so the caller's callback is not run from inside
 * ask(). Requests share no flags or buffers; what they have in common is the stored session
 * identifier.
 */
#include "services/OpenCodeGoClient.h"

#include "core/Defaults.h"
#include "core/Graphemes.h"
#include "core/JsonWriter.h"
#include "core/Scheduler.h"
#include "core/TextBounds.h"
#include "platform/CappedReply.h"
#include "services/APIKeyVault.h"
#include "services/HttpJson.h"
#include "services/LocalStore.h"
#include "services/Settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <QUuid>
#include <memory>

QString CircleSearchError::errorDescription() const
{
    // There is no default label, so a compiler that checks enum switches can point out a kind
    // added without a sentence. The empty return at the end is for a value outside the
    // enumeration.
    switch (kind) {
    case Kind::network:
        return message;
    case Kind::badResponse:
        // An empty detail is treated like a missing one, or the sentence would end in a bare
        // colon. The detail is filled in last, so a "%1" inside the service's own text is not
        // taken for a placeholder.
        if (detail && !detail->isEmpty())
            return QStringLiteral("The model returned an error (%1): %2").arg(status).arg(*detail);
        return QStringLiteral("The model returned an error (%1).").arg(status);
    case Kind::noAPIKey:
        return QStringLiteral("Add an OpenCode Go API key in Widgets settings.");
    case Kind::keyringLocked:
        return QStringLiteral("Unlock your keyring to use the saved OpenCode Go API key, then try again.");
    case Kind::noText:
        return QStringLiteral("Couldn't find any text in that circle.");
    case Kind::empty:
        return QStringLiteral("The model didn't say anything back.");
    }
    return {};
}

namespace OpenCodeGoClient {

namespace {

void deliver(QObject *context, const Callback &done, const Outcome &outcome)
{
    // Queued even when the caller is already on context's thread. The lambda owns copies of the
    // callback and the outcome, and Qt drops the call if context is destroyed before it runs.
    QMetaObject::invokeMethod(
        context, [done, outcome] { done(outcome); }, Qt::QueuedConnection);
}

// Builds {"model": …, "messages": [{"role": "user", "content": prompt}]}. No earlier turns are
// included, so each question stands alone.
QByteArray requestBody(CircleSearchModel model, const QString &prompt)
{
    JsonWriter writer;
    writer.beginObject()
        .field(u"model", CircleSearchModels::rawValue(model))
        .key(u"messages")
        .beginArray()
        .beginObject()
        .field(u"role", "user")
        .field(u"content", prompt)
        .endObject()
        .endArray()
        .endObject();
    return writer.text();
}

// The order of the tests decides which error the user sees. Lateness comes first because the
// deadline's abort also leaves a network error on the reply, which would hide the real reason. An
// oversized 200 is refused, while an oversized 500 falls through to the status test and still
// gives its detail.
Outcome outcomeOf(QNetworkReply &reply, const CappedReply::Body &capped, bool late)
{
    const QByteArray &body = capped.bytes;
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (late)
        return Outcome::failure(CircleSearchError::network(QString::fromLatin1(kTooSlow)));
    if (capped.tooFragmented)
        return Outcome::failure(CircleSearchError::network(QString::fromLatin1(kTooFragmented)));
    // An error's detail is the start of its body, however long the rest.
    if (capped.tooLarge && status.isValid() && status.toInt() >= 200 && status.toInt() <= 299)
        return Outcome::failure(CircleSearchError::network(QString::fromLatin1(kTooLarge)));
    // Without a status there was no HTTP answer: a transport error speaks for itself, and a reply
    // that ended without one is reported as status -1.
    if (!status.isValid()) {
        if (reply.error() != QNetworkReply::NoError)
            return Outcome::failure(CircleSearchError::network(reply.errorString()));
        return Outcome::failure(CircleSearchError::badResponse(-1, detailOf(body)));
    }
    // Redirects end here too, since they are not followed: a 302 becomes badResponse(302).
    if (status.toInt() < 200 || status.toInt() > 299)
        return Outcome::failure(CircleSearchError::badResponse(status.toInt(), detailOf(body)));
    // A 2xx status can arrive before the connection breaks, so the error is tested again here and
    // a partial body is not parsed as an answer.
    if (reply.error() != QNetworkReply::NoError)
        return Outcome::failure(CircleSearchError::network(reply.errorString()));
    // Malformed JSON, an unexpected shape and a blank text all end as Kind::empty. Trimming serves
    // the test alone; the text is returned as firstContent() gave it.
    const std::optional<QString> content = firstContent(body);
    if (!content || content->trimmed().isEmpty())
        return Outcome::failure(CircleSearchError::of(CircleSearchError::Kind::empty));
    return Outcome::success(*content);
}

} // namespace

std::optional<QString> detailOf(const QByteArray &body)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder works lazily: the bytes are converted by this assignment to a QString, so
    // hasError() tells something only after it.
    const QString text = decoder.decode(body);
    if (decoder.hasError())
        return std::nullopt;
    // Trimming comes before the cut to kDetailLength, so leading blank lines do not use up the 300
    // characters.
    return Graphemes::prefix(TextBounds::cut(text.trimmed(), TextBounds::Kind::Line), kDetailLength);
}

std::optional<QString> firstContent(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue choices = document.object().value(QLatin1String("choices"));
    if (!choices.isArray() || choices.toArray().isEmpty())
        return std::nullopt;
    std::optional<QString> first;
    // Every choice is checked although the first one's text is all that is used: with a good first
    // choice and a second whose content is null, the result is nothing.
    for (const QJsonValue &choice : choices.toArray()) {
        // toObject() on a value of another type gives an empty object, so these chained lookups
        // cannot fail midway; the types are tested together below.
        const QJsonValue message = choice.toObject().value(QLatin1String("message"));
        const QJsonValue content = message.toObject().value(QLatin1String("content"));
        if (!choice.isObject() || !message.isObject() || !content.isString())
            return std::nullopt;
        if (!first)
            first = TextBounds::cut(content.toString(), TextBounds::Kind::Paragraph);
    }
    return first;
}

QString endpoint()
{
    // The setting is read on each call, so a changed address applies from the next question. ask()
    // checks the result before the key is attached.
    return HttpJson::serviceRoot(Settings::shared().aiGatewayURL()) + QLatin1String(kPath);
}

QString sessionID()
{
    Defaults &defaults = Defaults::standard();
    const QString key = QLatin1String(kSessionKey);
    // An empty stored value counts as none and is replaced by a new identifier: 36 lowercase
    // characters, hyphens included.
    if (const auto stored = defaults.stringValue(key); stored && !stored->isEmpty())
        return *stored;
    const QString made = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    (void)defaults.setValue(key, made); // kept in memory for this run when it cannot be written
    return made;
}

void ask(CircleSearchModel model, const QString &prompt, double timeoutSeconds, QObject *context, Callback done)
{
    APIKeyVault &vault = APIKeyVault::shared();
    const std::optional<QString> key = APIKeyVault::load(vault.service(), vault.account());
    // An empty key is reported as missing, not as locked: keyringLocked needs load() to have
    // returned nothing at all.
    if (!key || key->isEmpty()) {
        // A key the locked keyring keeps shut is there all the same.
        const bool shut = !key && LocalStore::access() == LocalStore::Access::Locked
            && LocalStore::hasItem(QString::fromLatin1(LocalStore::kOpencodeKeyItem));
        deliver(context, done,
            Outcome::failure(
                CircleSearchError::of(shut ? CircleSearchError::Kind::keyringLocked : CircleSearchError::Kind::noAPIKey)));
        return;
    }
    // Strict parsing makes a malformed address invalid instead of letting QUrl repair it into a
    // different one.
    const QUrl url(endpoint(), QUrl::StrictMode);
    if (!HttpJson::isServiceAddress(url)) {
        deliver(context, done,
            Outcome::failure(
                CircleSearchError::network(QStringLiteral("The AI service address is not an https address."))));
        return;
    }
    QNetworkRequest request(url);
    // In milliseconds: 1.5 s becomes 1500. Qt restarts this timer whenever data moves, so it
    // cannot bound a slow but steady answer; the deadline below does.
    request.setTransferTimeout(int(timeoutSeconds * 1000));
    // A redirect is a failure: the key must never follow one to another host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader("Authorization", "Bearer " + key->toUtf8());
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("x-opencode-session", sessionID().toUtf8());

    QNetworkReply *reply = HttpJson::network().post(request, requestBody(model, prompt));
    const auto body = CappedReply::read(reply, kMaxAnswerBytes, CappedReply::OverCap::KeepStart);
    QPointer<QObject> guard(context);
    // By the time destroyed() is emitted the guard is already null, so the finished handler that
    // this abort sets off returns without calling done. The reply is the receiver, so the
    // connection ends with it.
    QObject::connect(context, &QObject::destroyed, reply, [reply] { reply->abort(); });
    // Shared by the deadline task and the finished handler, which otherwise could not tell this
    // abort from another cancellation.
    auto late = std::make_shared<bool>(false);
    Scheduler *scheduler = &Scheduler::shared();
    const Scheduler::TaskId deadline = scheduler->schedule(kDeadlineMs, [weak = QPointer<QNetworkReply>(reply), late] {
        if (!weak || weak->isFinished())
            return;
        *late = true;
        // abort() emits finished() before it returns, so the flag has to be set by now for the
        // handler to see it.
        weak->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, guard, done, body, late, scheduler, deadline] {
        // Deferred, because the reply is still emitting its own signal here.
        reply->deleteLater();
        // The task id belongs to the scheduler that issued it, so it is not handed to a different
        // one that may have become the shared instance since.
        if (scheduler == &Scheduler::shared())
            scheduler->cancel(deadline);
        if (!guard)
            return;
        CappedReply::finish(*reply, *body);
        deliver(guard.data(), done, outcomeOf(*reply, *body, *late));
    });
}

} // namespace OpenCodeGoClient
