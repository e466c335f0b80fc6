// A pointer the test places and presses by hand.
#pragma once

#include "platform/Pointer.h"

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

    void moveTo(const QPointF &position) { m_position = position; }
    void setButtonDown(bool down) { m_down = down; }
    int buttonReads() const { return m_buttonReads; }
    int positionReads() const { return m_positionReads; }

private:
    QPointF m_position {-1000, -1000};
    bool m_down = false;
    int m_buttonReads = 0;
    int m_positionReads = 0;
};
