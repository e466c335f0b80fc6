// The one update state machine that the update peek shows, and the user's answer to an
// offered update. The updater turns each of its steps into one event operation here; the
// notch reads the state. Every real change of state is appended to the update log.
#pragma once

#include "core/SharedInstance.h"
#include "core/TaskSlot.h"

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
        std::optional<double> fraction; // downloading (none while unknown), extracting (always)
        QString message; // failed
        // failed: said under the message in place of the usual footer, when the failure was not
        // one that left everything as it was
        QString footer;

        static State of(Kind kind); // a state without payload
        static State available(const QString &version, const QStringList &notes, std::optional<qint64> size);
        static State downloading(std::optional<double> fraction);
        static State extracting(double fraction);
        static State readyToInstall(const QString &version);
        static State failed(const QString &message, const QString &footer = QString());

        // An update is offered (available, or ready to install) and waits for the user's answer.
        bool awaitsAnswer() const { return kind == Kind::available || kind == Kind::readyToInstall; }
        // The update peek shows buttons: an offer's, Cancel during the download, Dismiss and
        // Try Again after a failure. Such a peek stays within the pointer's reach.
        bool hasButtons() const { return awaitsAnswer() || kind == Kind::downloading || kind == Kind::failed; }

        bool operator==(const State &other) const = default;
    };

    enum class Choice { install, dismiss, skip };
    using Reply = std::function<void(Choice)>;

    static constexpr auto kLogFileName = "Quillbeam-update.log";
    static constexpr double kUpToDateSeconds = 2.6;
    static constexpr double kFailedSeconds = 15;

    static UpdateFlow &shared() { return SharedInstance<UpdateFlow>::get(); }
    static void resetSharedForTesting() { SharedInstance<UpdateFlow>::resetForTesting(); }

    const State &state() const { return m_state; }
    // The display version of the update being handled; empty when none.
    const QString &version() const { return m_version; }
    // Direct assignment, without a transition: no equality test, no log line.
    void setState(const State &state);
    // For renders and self-tests: also takes the version of an offer or a ready update.
    void setForRendering(const State &state);
    // Sets the state unless it equals the current one, and logs the change.
    void transition(const State &state);

    // The reply the updater waits for while it offers an update; none when nothing waits.
    void setPendingReply(Reply reply) { m_reply = std::move(reply); }
    bool hasPendingReply() const { return bool(m_reply); }
    // Delivers the user's choice to a waiting reply (once); dismiss and skip end the offer.
    void answer(Choice choice);

    // Starts a new user-initiated check; each updater installs its own (the last one wins).
    void setCheckAgain(std::function<void()> checkAgain) { m_checkAgain = std::move(checkAgain); }

    // Back to idle after `seconds` if the state is then still `expected`; one pending at a time.
    void clear(double seconds, const State &expected);
    // A panel that could not show the failure yet (its Nook is open) keeps it from clearing by
    // itself until the panel shows it; its time then counts from that moment.
    void holdFailureUntilShown();
    void failureShown();

    // Event operations of the updater's cycle.
    void checkStarted();
    void found(const QString &version, const QStringList &notes, std::optional<qint64> sizeBytes,
        bool alreadyDownloaded, Reply reply);
    void downloadStarted(std::function<void()> cancellation);
    void downloadProgress(double fraction);
    void extractionProgress(double fraction);
    void readyToInstall(Reply reply);
    void installStarted();
    void nothingFound();
    void failure(const QString &message, const QString &footer = QString());
    void finished();
    // The user's Cancel during the download, and Try Again after a failure.
    void cancelDownload();
    void tryAgain();

    // The form both logs use: "downloading(fraction: Optional(0.42))", "failed(\"offline\")".
    static QString stateText(const State &state);
    // Appends "<UTC time>  <message>" to Paths::logsDir()/Quillbeam-update.log.
    static void log(const QString &message);

    // Height of the update peek's body below the notch for a state, in points. No text is
    // measured: a release note counts two lines above 56 characters, else one.
    static qreal peekBodyHeight(const State &state);

Q_SIGNALS:
    void willChange();
    void stateChanged();

private:
    friend class SharedInstance<UpdateFlow>;
    UpdateFlow() = default;

    struct ProgressStep
    {
        State::Kind kind;
        int percent;
        bool operator==(const ProgressStep &) const = default;
    };

    State m_state;
    // The download or extraction step last written to the log.
    std::optional<ProgressStep> m_loggedStep;
    QString m_version;
    Reply m_reply;
    std::function<void()> m_cancellation;
    std::function<void()> m_checkAgain;
    TaskSlot m_dismissal;
    // The failure shown waits for a panel to show it; reset by every change of state.
    bool m_failureUnseen = false;
};
