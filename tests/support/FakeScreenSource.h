// Screens described by the test; changing them emits the change signal as the system would.
#pragma once

#include "platform/ScreenSource.h"

class FakeScreenSource final : public ScreenSource
{
public:
    QList<NotchScreen> screens() const override { return m_screens; }
    std::optional<NotchScreen> primary() const override
    {
        if (m_screens.isEmpty())
            return std::nullopt;
        return m_screens.value(m_primary, m_screens.front());
    }

    void setScreens(const QList<NotchScreen> &screens, int primary = 0)
    {
        m_screens = screens;
        m_primary = primary;
        Q_EMIT changed();
    }

    // A screen without panels, numbered `id`.
    static NotchScreen screen(quint32 id, const QRect &geometry, qreal safeAreaTopInset = 0)
    {
        NotchScreen s;
        s.displayId = id;
        s.name = QStringLiteral("screen-%1").arg(id);
        s.geometry = geometry;
        s.availableGeometry = geometry;
        s.safeAreaTopInset = safeAreaTopInset;
        return s;
    }

private:
    QList<NotchScreen> m_screens;
    int m_primary = 0;
};
