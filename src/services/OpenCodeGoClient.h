// The program's one link to the AI chat-completions service: one prompt sent as a single user
// message, the first choice's text back, every failure a sentence for the user. The key is
// read from the vault for each call and goes only into the Authorization header.
#pragma once

#include "core/Result.h"
#include "services/CircleSearchModel.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

struct CircleSearchError
{
    enum class Kind { network, badResponse, noAPIKey, keyringLocked, noText, empty };

    Kind kind = Kind::empty;
    QString message; // network: the networking layer's own description
    int status = 0; // badResponse: the HTTP status, or -1 when the answer was not HTTP
    std::optional<QString> detail; // badResponse: the start of the body

    static CircleSearchError network(const QString &message) { return {Kind::network, message, 0, std::nullopt}; }
    static CircleSearchError badResponse(int status, std::optional<QString> detail)
    {
        return {Kind::badResponse, {}, status, std::move(detail)};
    }
    static CircleSearchError of(Kind kind) { return {kind, {}, 0, std::nullopt}; }

    // The sentence shown to the user.
    QString errorDescription() const;
    bool operator==(const CircleSearchError &) const = default;
};

namespace OpenCodeGoClient {

inline constexpr auto kPath = "/zen/go/v1/chat/completions";
inline constexpr auto kSessionKey = "openCodeSessionID";
// Characters of an error body kept as the detail.
inline constexpr int kDetailLength = 300;
// An answer is a few kilobytes of text; a larger one is not read past this.
inline constexpr qint64 kMaxAnswerBytes = 4 * 1024 * 1024;
// However steadily the service drips, the question is over by then.
inline constexpr qint64 kDeadlineMs = 120 * 1000;
inline constexpr auto kTooLarge = "The AI service's answer was too large to read.";
inline constexpr auto kTooSlow = "The AI service took too long to answer.";
inline constexpr auto kTooFragmented = "The AI service's answer could not be read.";

using Outcome = Result<QString, CircleSearchError>;
using Callback = std::function<void(const Outcome &)>;

// The chat-completions address on the "aiGatewayURL" host.
QString endpoint();
// The per-install session identifier, made and stored on first use.
QString sessionID();

// Asks once, no retry; `timeoutSeconds` bounds the wait for data, kDeadlineMs the whole
// answer (on the scheduler's clock), kMaxAnswerBytes its size. `done` runs on a later turn
// of the main thread with the first choice's text, untrimmed and never blank, or an error.
// Destroying `context` first aborts the request and drops `done`.
void ask(CircleSearchModel model, const QString &prompt, double timeoutSeconds, QObject *context, Callback done);

// The parts of an answer, public for their tests.
// The body as UTF-8 text, trimmed and cut; nothing when it is not valid UTF-8.
std::optional<QString> detailOf(const QByteArray &body);
// The first choice's content; nothing when any choice lacks a message with string content.
std::optional<QString> firstContent(const QByteArray &body);

} // namespace OpenCodeGoClient
