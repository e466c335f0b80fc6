/*
 * Plays the scripted players from tables a test fills. run() records each request, works out its
 * output at once, and hands it over on a scheduler turn or on releaseHeld(); findApplication()
 * answers directly or waits for releaseLookups().
 */
#include "support/FakeScriptedPlayer.h"

#include "core/Scheduler.h"

void FakeScriptedPlayer::run(const PlayerRequest &request, Answer answer)
{
    requests << request;
    const auto output = answerFor(request);
    if (holdAnswers) {
        m_held << std::make_pair(std::move(answer), output);
        return;
    }
    Scheduler::shared().schedule(0, [answer = std::move(answer), output] { answer(output); });
}

std::optional<QString> FakeScriptedPlayer::answerFor(const PlayerRequest &request) const
{
    if (respond)
        return respond(request);
    const auto key = std::make_pair(request.kind, request.player);
    // contains() keeps a stored nullopt apart from an unset entry, which gets the default below.
    if (answers.contains(key))
        return answers.value(key);
    return request.kind == PlayerRequest::Kind::Query ? QStringLiteral("off\n") : QStringLiteral("\n");
}

void FakeScriptedPlayer::findApplication(qint64 pid, std::function<void(std::optional<RunningApplication>)> answer)
{
    if (holdLookups) {
        m_heldLookups.append({pid, std::move(answer)});
        return;
    }
    answer(applications.contains(pid) ? std::optional(applications.value(pid)) : std::nullopt);
}

void FakeScriptedPlayer::releaseLookups()
{
    const auto held = std::exchange(m_heldLookups, {});
    // Looked up at release, so changes made to applications during the wait count; held run()
    // outputs were fixed at request time.
    for (const auto &[pid, answer] : held)
        answer(applications.contains(pid) ? std::optional(applications.value(pid)) : std::nullopt);
}

void FakeScriptedPlayer::push(const PlayerPush &announcement)
{
    if (m_pushHandler)
        m_pushHandler(announcement);
}

void FakeScriptedPlayer::releaseHeld()
{
    // Emptied before the calls: a request held from within an answer joins a fresh list and waits
    // for the next release.
    const auto held = std::exchange(m_held, {});
    for (const auto &[answer, output] : held)
        answer(output);
}
