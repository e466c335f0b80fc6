// Panel windowing for tests: records the regions asked for and plays a compositor or none.
#pragma once

#include "platform/PanelWindowing.h"

class FakePanelWindowing final : public PanelWindowing
{
public:
    void preparePanel(QWindow &, Level level) override
    {
        ++m_prepared;
        m_level = level;
    }
    bool compositorRunning() override { return m_compositor; }
    void setInputRegion(QWindow &, const QRegion &region) override
    {
        m_inputRegion = region;
        ++m_inputWrites;
    }
    void setVisibleRegion(QWindow &, const std::optional<QRegion> &region) override
    {
        m_visibleRegion = region;
        m_visibleWrites.append(region);
    }
    bool isComposited(QWindow &) override { return m_compositor && m_takenOver; }

    // A compositor starting or stopping, told as the system's watch tells it.
    void setCompositor(bool running)
    {
        if (running == m_compositor)
            return;
        m_compositor = running;
        Q_EMIT compositorChanged(running);
    }
    // Whether a running compositor has taken the windows over yet (at once, unless told).
    void setTakenOver(bool takenOver) { m_takenOver = takenOver; }
    const QRegion &inputRegion() const { return m_inputRegion; }
    int inputWrites() const { return m_inputWrites; }
    const std::optional<QRegion> &visibleRegion() const { return m_visibleRegion; }
    // Every visible region sent, in order.
    const QList<std::optional<QRegion>> &visibleWrites() const { return m_visibleWrites; }
    int prepared() const { return m_prepared; }
    Level level() const { return m_level; }

private:
    bool m_compositor = true;
    bool m_takenOver = true;
    QRegion m_inputRegion;
    int m_inputWrites = 0;
    std::optional<QRegion> m_visibleRegion;
    QList<std::optional<QRegion>> m_visibleWrites;
    int m_prepared = 0;
    Level m_level = Level::AboveOthers;
};
