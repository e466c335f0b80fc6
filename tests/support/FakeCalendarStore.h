// A calendar store that holds what a test gives it, counts queries, and can hold a query
// until the test lets it go (to act while a fetch runs).
#pragma once

#include "platform/CalendarStore.h"

#include <QMutex>
#include <QWaitCondition>
#include <atomic>

// Answers calendar queries from lists in memory and records how each query was asked. A fetch on
// another thread can be parked inside events() by hold(), and release() lets it finish. The mutex
// guards the lists, the hold flag and the query records; the public fields lie outside it.
class FakeCalendarStore final : public CalendarStore
{
public:
    ~FakeCalendarStore() override { release(); }

    bool requestAccess() override
    {
        ++accessRequests;
        return grants;
    }
    void refresh() override { ++refreshes; }
    void setChangeHandler(std::function<void()> handler) override { changeHandler = std::move(handler); }

    QList<CalendarInfo> calendars() const override
    {
        QMutexLocker lock(&m_mutex);
        return m_calendars;
    }
    QList<CalendarOccurrence> events(
        const QDateTime &from, const QDateTime &to, const std::optional<QStringList> &only) const override
    {
        QMutexLocker lock(&m_mutex);
        // Recorded before the wait, so queries() and lastWindow() already show a query that is
        // still held.
        ++m_queries;
        m_lastOnly = only;
        m_lastFrom = from;
        m_lastTo = to;
        // wait() gives up the mutex while it sleeps, which lets the setters and release() in. The
        // loop checks the flag again because a wake-up can be spurious, or hold() may have been
        // called again first.
        while (m_holding)
            m_released.wait(&m_mutex);
        QList<CalendarOccurrence> result;
        // Read after the wait, so events set during a hold are the ones returned. The window is
        // recorded but not applied: an occurrence outside it is returned too.
        for (const CalendarOccurrence &occurrence : m_events) {
            // No filter passes every occurrence, while an empty list passes none.
            if (!only || only->contains(occurrence.calendarIdentifier))
                result << occurrence;
        }
        return result;
    }
    QString calendarApplication() const override { return application; }

    void setCalendars(QList<CalendarInfo> calendars)
    {
        QMutexLocker lock(&m_mutex);
        m_calendars = std::move(calendars);
    }
    void setEvents(QList<CalendarOccurrence> events)
    {
        QMutexLocker lock(&m_mutex);
        m_events = std::move(events);
    }
    // Queries wait from now until release().
    void hold()
    {
        QMutexLocker lock(&m_mutex);
        m_holding = true;
    }
    void release()
    {
        QMutexLocker lock(&m_mutex);
        m_holding = false;
        // Wakes all held queries, not just one; later queries run straight through until the next
        // hold().
        m_released.wakeAll();
    }
    int queries() const
    {
        QMutexLocker lock(&m_mutex);
        return m_queries;
    }
    std::optional<QStringList> lastOnly() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lastOnly;
    }
    std::pair<QDateTime, QDateTime> lastWindow() const
    {
        QMutexLocker lock(&m_mutex);
        return {m_lastFrom, m_lastTo};
    }
    // What the store's change notification does.
    void announceChange()
    {
        // Runs the handler on the calling thread, without the mutex, so it may query the store
        // itself.
        if (changeHandler)
            changeHandler();
    }

    bool grants = true;
    int accessRequests = 0;
    int refreshes = 0;
    QString application;
    std::function<void()> changeHandler;

private:
    mutable QMutex m_mutex;
    mutable QWaitCondition m_released;
    QList<CalendarInfo> m_calendars;
    QList<CalendarOccurrence> m_events;
    bool m_holding = false;
    mutable int m_queries = 0;
    mutable std::optional<QStringList> m_lastOnly;
    mutable QDateTime m_lastFrom, m_lastTo;
};
