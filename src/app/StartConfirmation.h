// When a relaunched new version may tell its watcher that it has started: once its notch has
// been seen on screen (mapped, as the window system tells) by a program that keeps answering,
// without a break, for RelaunchGuard::kConfirmAfterMs. The program looks every kLookMs; a look
// that finds no notch, or one that comes late because the program stalled in between, starts
// the count again. A version that freezes stops looking, so it never confirms.
#pragma once

#include <QtGlobal>
#include <optional>

class StartConfirmation
{
public:
    static constexpr qint64 kLookMs = 250;
    // A look this much later than the one before: the program did not answer in between.
    static constexpr qint64 kStallMs = 5000;

    explicit StartConfirmation(qint64 neededMs);

    enum class Look {
        waiting, // no notch seen yet, or the count runs
        counting, // the count (re)starts with this look
        confirmed, // shown and answering for long enough: confirm now (once)
    };
    // A look at `nowMs` (a steady clock) that saw the notch on screen, or not.
    Look look(qint64 nowMs, bool notchSeen);
    // Whether the last count was broken by a stall rather than a notch not seen.
    bool stalled() const { return m_stalled; }

private:
    qint64 m_neededMs;
    std::optional<qint64> m_lastLook;
    std::optional<qint64> m_since;
    bool m_confirmed = false;
    bool m_stalled = false;
};
