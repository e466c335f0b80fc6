// A pointer the test places and presses by hand.
#pragma once

#include "platform/Pointer.h"

#include <map>
#include <vector>

class FakePointer final : public Pointer
{
public:
    QPointF position() override
    {
        ++m_positionReads;
        return m_position;
    }
    bool anyButtonDown() override
    {
        ++m_buttonReads;
        return m_down;
    }

    // Off unless a test turns it on: then the fake tells of motion when the test says so.
    bool noticeNextMotion(const void *owner, std::function<void()> onMotion) override
    {
        if (!m_tellsOfMotion)
            return false;
        m_notices[owner] = std::move(onMotion);
        return true;
    }
    void cancelMotionNotice(const void *owner) override { m_notices.erase(owner); }

    // Asks ahead are only recorded: the reading at their time is made as any other.
    void askBefore(qint64 dueInMs) override
    {
        m_askedDues.push_back(dueInMs);
        m_asked = true;
    }
    void dropAsked() override { m_asked = false; }
    const std::vector<qint64> &askedDues() const { return m_askedDues; }
    bool isAsked() const { return m_asked; }

    void setTellsOfMotion(bool tells) { m_tellsOfMotion = tells; }
    bool isNoticeWanted() const { return !m_notices.empty(); }
    // A device reports motion (or a press): every notice fires once.
    void reportMotion()
    {
        std::map<const void *, std::function<void()>> notices;
        notices.swap(m_notices);
        for (auto &[owner, onMotion] : notices)
            onMotion();
    }

    void moveTo(const QPointF &position) { m_position = position; }
    void setButtonDown(bool down) { m_down = down; }
    int buttonReads() const { return m_buttonReads; }
    int positionReads() const { return m_positionReads; }

private:
    QPointF m_position {-1000, -1000};
    bool m_down = false;
    bool m_tellsOfMotion = false;
    std::vector<qint64> m_askedDues;
    bool m_asked = false;
    std::map<const void *, std::function<void()>> m_notices;
    int m_buttonReads = 0;
    int m_positionReads = 0;
};
