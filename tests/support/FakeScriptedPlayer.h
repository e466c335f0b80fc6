// The scripted players in memory: which run, what each request answers, and the requests
// and announcements that went through. Answers arrive on the shared scheduler's next turn,
// or when the test releases them.
#pragma once

#include "platform/ScriptedPlayer.h"

#include <QList>
#include <QMap>
#include <optional>

class FakeScriptedPlayer final : public ScriptedPlayer
{
public:
    bool isAvailable(MediaSource) const override { return true; }
    bool isRunning(MediaSource player) const override { return running.contains(player); }
    void run(const PlayerRequest &request, Answer answer) override;
    void setPushHandler(std::function<void(const PlayerPush &)> handler) override
    {
        m_pushHandler = std::move(handler);
    }
    void findApplication(qint64 pid, std::function<void(std::optional<RunningApplication>)> answer) override;

    // Delivers an announcement as the player would.
    void push(const PlayerPush &announcement);
    // Answers every held request, in order.
    void releaseHeld();
    // Answers every held application look-up, in order.
    void releaseLookups();
    qsizetype heldLookupCount() const { return m_heldLookups.size(); }

    QList<MediaSource> running;
    // The answer of each kind of request, per player; unset gives "off" for queries and an
    // empty line otherwise.
    QMap<std::pair<PlayerRequest::Kind, MediaSource>, std::optional<QString>> answers;
    // While set, answers wait for releaseHeld().
    bool holdAnswers = false;
    // When set, answers every request instead of `answers`.
    std::function<std::optional<QString>(const PlayerRequest &)> respond;
    QMap<qint64, RunningApplication> applications;
    // While set, application look-ups wait for releaseLookups(); otherwise they answer at once.
    bool holdLookups = false;
    QList<PlayerRequest> requests;

private:
    std::optional<QString> answerFor(const PlayerRequest &request) const;

    std::function<void(const PlayerPush &)> m_pushHandler;
    QList<std::pair<Answer, std::optional<QString>>> m_held;
    QList<std::pair<qint64, std::function<void(std::optional<RunningApplication>)>>> m_heldLookups;
};
