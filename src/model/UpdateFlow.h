// The one update state machine that the update peek shows, and the user's answer to an
// offered update. The updater drives the transitions; the notch reads the state.
#pragma once

#include "core/SharedInstance.h"

#include <QObject>
#include <QStringList>
#include <functional>
#include <optional>

class UpdateFlow : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateFlow)

public:
    struct State
    {
        enum class Kind {
            idle,
            checking,
            available,
            downloading,
            extracting,
            readyToInstall,
            installing,
            upToDate,
            failed
        };

        Kind kind = Kind::idle;
        QString version; // available, readyToInstall
        QStringList notes; // available
        std::optional<qint64> downloadSize; // available, bytes
        std::optional<double> fraction; // downloading, extracting; none while unknown
        QString message; // failed

        static State of(Kind kind); // a state without payload
        static State available(const QString &version, const QStringList &notes, std::optional<qint64> size);
        static State downloading(std::optional<double> fraction);
        static State extracting(std::optional<double> fraction);
        static State readyToInstall(const QString &version);
        static State failed(const QString &message);

        bool operator==(const State &other) const = default;
    };

    enum class Choice { install, dismiss, skip };

    static UpdateFlow &shared() { return SharedInstance<UpdateFlow>::get(); }
    static void resetSharedForTesting() { SharedInstance<UpdateFlow>::resetForTesting(); }

    const State &state() const { return m_state; }
    // Direct assignment, without a transition.
    void setState(const State &state);
    // Sets the state unless it equals the current one.
    void transition(const State &state);

    // The reply the updater waits for while it offers an update; none when nothing waits.
    void setPendingReply(std::function<void(Choice)> reply) { m_reply = std::move(reply); }
    bool hasPendingReply() const { return bool(m_reply); }
    // Delivers the user's choice to a waiting reply (once); dismiss and skip end the offer.
    void answer(Choice choice);

    // Height of the update peek's body below the notch for a state, in points. No text is
    // measured: a release note counts two lines above 56 characters, else one.
    static qreal peekBodyHeight(const State &state);

Q_SIGNALS:
    void willChange();
    void stateChanged();

private:
    friend class SharedInstance<UpdateFlow>;
    UpdateFlow() = default;

    State m_state;
    std::function<void(Choice)> m_reply;
};
