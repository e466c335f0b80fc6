/*
 * Measures how long the notch has been seen without a break, from the times handed to look(); once
 * confirmed, later looks answer waiting.
 */
#include "app/StartConfirmation.h"

StartConfirmation::StartConfirmation(qint64 neededMs)
    : m_neededMs(neededMs)
{
}

StartConfirmation::Look StartConfirmation::look(qint64 nowMs, bool notchSeen)
{
    if (m_confirmed)
        return Look::waiting;
    const bool stall = m_lastLook && nowMs - *m_lastLook > kStallMs;
    m_lastLook = nowMs;
    // A stalled look that sees the notch starts the new count itself.
    if (!notchSeen || stall) {
        m_stalled = stall && m_since;
        m_since.reset();
        if (!notchSeen)
            return Look::waiting;
    }
    if (!m_since) {
        m_since = nowMs;
        return Look::counting;
    }
    if (nowMs - *m_since < m_neededMs)
        return Look::waiting;
    m_confirmed = true;
    return Look::confirmed;
}
