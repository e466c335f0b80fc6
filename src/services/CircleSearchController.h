// The stage of a circle search; every stage past capturing shows the answer panel.
#pragma once

#include "core/SharedInstance.h"

#include <QObject>

class CircleSearchController : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CircleSearchController)

public:
    struct State
    {
        enum class Kind { idle, capturing, reading, searching, thinking, result, failed };
        Kind kind = Kind::idle;

        bool operator==(const State &other) const = default;
    };

    static CircleSearchController &shared() { return SharedInstance<CircleSearchController>::get(); }
    static void resetSharedForTesting() { SharedInstance<CircleSearchController>::resetForTesting(); }

    const State &state() const { return m_state; }
    void setState(const State &state);

Q_SIGNALS:
    void willChange();
    void stateChanged();

private:
    friend class SharedInstance<CircleSearchController>;
    CircleSearchController() = default;

    State m_state;
};
