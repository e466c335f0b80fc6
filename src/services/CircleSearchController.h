// Where a circle search stands: the lasso over a frozen screen, the text read from the circled
// part, then the AI service asked (with web results when the model wants them) until an
// answer or a failure. The notch shows the answer panel for every stage past capturing.
#pragma once

#include "core/SharedInstance.h"
#include "core/TaskSlot.h"
#include "platform/ScreenCapture.h"
#include "services/OpenCodeGoClient.h"
#include "services/WebResult.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QRectF>
#include <functional>
#include <memory>
#include <optional>

class CircleSearchOverlay;

class CircleSearchController : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CircleSearchController)

public:
    // What the answer panel offers after a failure.
    enum class Recovery { grantScreenRecording, openSettings, tryAgain };

    struct State
    {
        enum class Kind { idle, capturing, reading, searching, thinking, result, failed };
        Kind kind = Kind::idle;
        QString query; // searching
        QString title; // result
        QString body; // result
        QList<WebResult> sources; // result
        QString message; // failed
        Recovery recovery = Recovery::tryAgain; // failed

        static State of(Kind kind)
        {
            State state;
            state.kind = kind;
            return state;
        }
        static State searching(const QString &query);
        static State result(const QString &title, const QString &body, const QList<WebResult> &sources);
        static State failed(const QString &message, Recovery recovery);
        bool operator==(const State &other) const = default;

        // The sample stages pictures and the debug channel show: a photo of Wharariki Beach.
        static State sampleSearching();
        // The answer, citing the web search fixture when `withSources`.
        static State sampleResult(bool withSources);
    };

    static constexpr double kAskTimeoutSeconds = 30;
    // The reader stops itself after its processor time; this bounds the wait for a reader
    // that gets no processor at all on a machine this busy.
    static constexpr int kReadTimeLimitSeconds = 120;
    static constexpr int kSearchLimit = 4;
    static constexpr int kSnippetLength = 400;
    static constexpr auto kUntitled = "Circle to Search";
    static constexpr auto kNoCapture = "Reading the screen is not available on this system.";

    static CircleSearchController &shared() { return SharedInstance<CircleSearchController>::get(); }
    static void resetSharedForTesting() { SharedInstance<CircleSearchController>::resetForTesting(); }
    ~CircleSearchController() override;

    const State &state() const { return m_state; }
    // The circled region, shown in the answer panel's header.
    const QImage &previewImage() const { return m_previewImage; }

    // Clears our own windows off the screen, freezes the screen under the pointer and shows the
    // lasso over it; a circled region is read and answered. Starts over from any state.
    void begin();
    // Shows a stage without running anything (render fixtures, debug channel); a null
    // thumbnail keeps the one there is.
    void preview(const State &state, const QImage &thumbnail = {});
    // Ends whatever runs and returns to idle; late answers are dropped.
    void cancel();
    // In the result stage only: puts the title, a blank line and the answer on the clipboard.
    void copyResult();
    // Sets the stage as it is, without opening the panel.
    void setState(const State &state);

    // The lasso window (the shell installs it).
    void setOverlay(std::unique_ptr<CircleSearchOverlay> overlay);
    CircleSearchOverlay *overlay() const { return m_overlay.get(); }
    // Opens the first screen's notch on the Nook (the shell installs it; nothing without one).
    void setPresentPanel(std::function<void()> present) { m_presentPanel = std::move(present); }

    static QString routingPrompt(const QString &text);
    // The web query a routing reply asks for: "SEARCH: …" in one of its first three lines.
    static std::optional<QString> searchQuery(const QString &reply);
    static QString groundedPrompt(const QString &text, const QString &query, const QList<WebResult> &results);
    // The prompt when no web results are used: answer from the text alone.
    static QString directPrompt(const QString &text);
    // A reply in the "Title: …", blank line, answer form; any other reply is all body.
    static State answer(const QString &reply, const QList<WebResult> &sources);
    static Recovery recoveryFor(const CircleSearchError &error);
    // "idle", "capturing", …: what the logs write.
    static QString kindName(State::Kind kind);

Q_SIGNALS:
    void willChange();
    void stateChanged();
    void previewImageChanged();

private:
    friend class SharedInstance<CircleSearchController>;
    CircleSearchController();

    void setPreviewImage(const QImage &image);
    void presentPanel();
    // Drops the running flow; its pending callbacks never run.
    QObject *newTask();
    void endTask();
    void freeze();
    void lassoFinished(std::optional<QRectF> box);
    void read(const QImage &region);
    void answerText(const QString &text);
    void ask(const QString &prompt, std::function<void(const QString &reply)> then);
    void fail(const CircleSearchError &error);

    State m_state;
    QImage m_previewImage;
    std::unique_ptr<CircleSearchOverlay> m_overlay;
    std::unique_ptr<QObject> m_task;
    TaskSlot m_readLimit;
    std::optional<ScreenGrab> m_frozen;
    std::function<void()> m_presentPanel;
};
