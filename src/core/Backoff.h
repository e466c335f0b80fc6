// Delays for retrying something that keeps failing: the first delay, doubled after each
// failure up to a ceiling; a success starts again from the first.
#pragma once

#include <QtGlobal>
#include <algorithm>

class Backoff
{
public:
    constexpr Backoff(qint64 firstMs, qint64 maxMs)
        : m_firstMs(firstMs)
        , m_maxMs(maxMs)
        , m_nextMs(firstMs)
    {
    }

    // The delay before the next try; each call doubles the one after, up to the ceiling.
    qint64 next()
    {
        const qint64 delay = m_nextMs;
        m_nextMs = std::min(m_maxMs, m_nextMs * 2);
        return delay;
    }
    void reset() { m_nextMs = m_firstMs; }

private:
    qint64 m_firstMs;
    qint64 m_maxMs;
    qint64 m_nextMs;
};
