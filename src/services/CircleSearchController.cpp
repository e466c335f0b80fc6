/*
 * Carries a circled screen region through to an answer as a chain of asynchronous steps: clear the
 * screen, grab it, lasso, read the text, ask the model, perhaps search the web and ask again. Each
 * step starts the next from its callback and publishes a new State for the panel. One QObject,
 * m_task, stands for the running flow: callbacks take it as their context or check a QPointer to
 * it, so destroying it cuts the chain. The static helpers build the prompts and parse the replies,
 * and the two sides must agree on the "SEARCH:" and "Title:" markers.
 */
#include "services/CircleSearchController.h"

#include "core/Graphemes.h"
#include "core/Log.h"
#include "core/Publish.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"
#include "platform/Pointer.h"
#include "platform/TextRecognizer.h"
#include "services/CircleSearchOverlay.h"
#include "services/GlobalHotkey.h"
#include "services/Haptics.h"
#include "services/Settings.h"
#include "services/WebSearch.h"

#include <QPointer>
#include <utility>

namespace {

// Opens the direct prompt as well as the grounded one, so a change of wording here reaches both.
constexpr auto kGroundedOpening = "The user circled a region of their screen. Text recognised in it:\n\n";

// The closing lines both answer prompts share.
constexpr auto kAnswerForm = "Respond in exactly this form — a short title line, a blank line, then the answer:\n"
                             "\n"
                             "Title: <2-6 words naming what this is>\n"
                             "\n"
                             "<a few sentences, not an essay>";

// Strips the listed characters from both ends and leaves inner ones alone: "`a_b`" trimmed of "`_"
// gives "a_b". Text made only of such characters comes back empty, as start meets end.
QString trimmedOf(const QString &text, QStringView characters)
{
    qsizetype start = 0, end = text.size();
    while (start < end && characters.contains(text.at(start)))
        ++start;
    while (end > start && characters.contains(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

} // namespace

CircleSearchController::State CircleSearchController::State::searching(const QString &query)
{
    State state = of(Kind::searching);
    state.query = query;
    return state;
}

CircleSearchController::State CircleSearchController::State::sampleSearching()
{
    return searching(QStringLiteral("wharariki beach new zealand"));
}

// The [1] and [2] marks appear only in the variant that also carries sources, so the sample never
// cites a list that is absent.
CircleSearchController::State CircleSearchController::State::sampleResult(bool withSources)
{
    const QString title = QStringLiteral("Wharariki Beach New Zealand");
    if (!withSources) {
        return result(title,
            QStringLiteral("A beach on the northwest tip of the South Island, known for the Archway Islands — the "
                           "sea-carved rock arches in the photo. Reached by a 20-minute walk over farmland from "
                           "Puponga; the arches are only accessible at low tide."),
            {});
    }
    return result(title,
        QStringLiteral("A beach on the northwest tip of the South Island, known for the Archway Islands — the "
                       "sea-carved rock arches in the photo [1]. Reached by a 20-minute walk over farmland from "
                       "Puponga; the arches are only accessible at low tide [2]."),
        WebSearch::fixture());
}

CircleSearchController::State CircleSearchController::State::result(
    const QString &title, const QString &body, const QList<WebResult> &sources)
{
    State state = of(Kind::result);
    state.title = title;
    state.body = body;
    state.sources = sources;
    return state;
}

CircleSearchController::State CircleSearchController::State::failed(const QString &message, Recovery recovery)
{
    State state = of(Kind::failed);
    state.message = message;
    state.recovery = recovery;
    return state;
}

CircleSearchController::CircleSearchController()
{
    // Held weakly: the hot key outlives any one controller.
    GlobalHotkey::circleSearch().setOnTrigger([] {
        if (CircleSearchController *controller = SharedInstance<CircleSearchController>::existing())
            controller->begin();
    });
}

// Defaulted here rather than in the header, where CircleSearchOverlay is only declared: destroying
// the unique_ptr to it needs the complete type.
CircleSearchController::~CircleSearchController() = default;

QString CircleSearchController::kindName(State::Kind kind)
{
    // Indexed by the enum's value, so the names must keep the order of State::Kind; a new kind
    // needs its entry at the same place.
    static constexpr const char *kNames[]
        = {"idle", "capturing", "reading", "searching", "thinking", "result", "failed"};
    return QLatin1String(kNames[int(kind)]);
}

void CircleSearchController::setState(const State &state)
{
    publish(*this, m_state, state, &CircleSearchController::stateChanged);
    // Only the stage's name is logged; the recognised text, query and answer held in the state
    // stay out of this line.
    Log::trace(QStringLiteral("circle search: %1").arg(kindName(state.kind)));
}

void CircleSearchController::setPreviewImage(const QImage &image)
{
    publish(*this, m_previewImage, image, &CircleSearchController::previewImageChanged);
}

void CircleSearchController::setOverlay(std::unique_ptr<CircleSearchOverlay> overlay)
{
    m_overlay = std::move(overlay);
}

void CircleSearchController::presentPanel()
{
    if (m_presentPanel)
        m_presentPanel();
}

void CircleSearchController::preview(const State &state, const QImage &thumbnail)
{
    // The picture is set before the stage, so whoever reacts to stateChanged already finds the new
    // thumbnail.
    if (!thumbnail.isNull())
        setPreviewImage(thumbnail);
    setState(state);
    presentPanel();
}

// Replacing m_task destroys the previous one, which clears every QPointer to it; callbacks of an
// older flow then see null and do nothing. The controller keeps ownership, and callers get a plain
// pointer to watch.
QObject *CircleSearchController::newTask()
{
    m_task = std::make_unique<QObject>();
    return m_task.get();
}

void CircleSearchController::endTask()
{
    // The read limit is a slot of the controller and does not hang on m_task, so it has to be
    // cancelled by hand. Left running, it would put a failure over the idle state or over a newer
    // flow up to 120 s later.
    m_readLimit.cancel();
    m_task.reset();
    m_frozen.reset();
}

void CircleSearchController::cancel()
{
    if (m_overlay)
        m_overlay->dismiss();
    endTask();
    setState(State::of(State::Kind::idle));
    setPreviewImage({});
}

void CircleSearchController::copyResult()
{
    if (m_state.kind != State::Kind::result)
        return;
    Platform::shared().get<Pasteboard>().setString(m_state.title + QStringLiteral("\n\n") + m_state.body);
    if (Settings::shared().hapticFeedback())
        Haptics::alignment();
}

void CircleSearchController::begin()
{
    // Ending the old flow first lets begin() be called from any stage. The earlier state and
    // picture stay published until a later step replaces them.
    endTask();
    if (!m_overlay) {
        setPreviewImage({});
        setState(State::failed(QString::fromUtf8(kNoCapture), Recovery::grantScreenRecording));
        presentPanel();
        return;
    }
    // "New Capture" and "Try Again" come from the answer panel: the frozen screen must show
    // what lies under it, not the panel itself.
    QPointer<QObject> task(newTask());
    // Clearing may finish after a cancel() or a second begin(); the task pointer is null by then
    // and no screen is grabbed for the dropped flow.
    m_overlay->clearScreen([this, task] {
        if (task)
            freeze();
    });
}

void CircleSearchController::freeze()
{
    // The pointer is read now, after the screen was cleared, so the screen grabbed is the one it
    // is on at this moment, not when begin() was called.
    Result<ScreenGrab, QString> grab
        = Platform::shared().get<ScreenCapture>().grabScreenAt(Platform::shared().get<Pointer>().position());
    if (!grab) {
        // The task goes before the overlay is dismissed, so nothing still guarded by it can run
        // during the clean-up.
        endTask();
        m_overlay->dismiss();
        setPreviewImage({});
        setState(State::failed(QString::fromUtf8(kNoCapture), Recovery::grantScreenRecording));
        presentPanel();
        return;
    }
    m_frozen = grab.value();
    QPointer<QObject> task(m_task.get());
    m_overlay->show(
        *m_frozen,
        [this, task](std::optional<QRectF> box) {
            if (task)
                lassoFinished(box);
        },
        [this, task] {
            if (task)
                cancel();
        });
    // No presentPanel() here: the panel is brought up once a region is being read or something has
    // failed, not while the lasso is drawn.
    setState(State::of(State::Kind::capturing));
}

void CircleSearchController::lassoFinished(std::optional<QRectF> box)
{
    // No box means the lasso was given up. A box without a frozen screen has nothing to cut from
    // and ends the same way.
    if (!box || !m_frozen) {
        cancel();
        return;
    }
    m_overlay->dismiss();
    // Taking the grab out of m_frozen leaves the member empty, so the full-screen image is
    // released when this function returns and only the cut-out copy lives on.
    const ScreenGrab frozen = *std::exchange(m_frozen, std::nullopt);
    const qreal ratio = frozen.devicePixelRatio;
    // The box is in logical units and the image in device pixels. At ratio 1.5, x 10.3 and width
    // 20 become 15.45 to 45.45; toAlignedRect() widens that to whole pixels 15 to 46, and the
    // intersection drops what lies outside the image.
    const QRectF pixels(box->x() * ratio, box->y() * ratio, box->width() * ratio, box->height() * ratio);
    const QRect region = pixels.toAlignedRect() & frozen.image.rect();
    if (region.isEmpty()) {
        fail(CircleSearchError::of(CircleSearchError::Kind::noText));
        return;
    }
    read(frozen.image.copy(region));
}

void CircleSearchController::read(const QImage &region)
{
    setPreviewImage(region);
    setState(State::of(State::Kind::reading));
    presentPanel();
    // Its own context, so that a reading past the limit is dropped while the task goes on.
    QPointer<QObject> reading(new QObject(m_task.get()));
    // On expiry the reading context is deleted, so a late outcome cannot replace the failure shown
    // here. The task survives, but nothing further is started on it.
    m_readLimit.schedule(qint64(kReadTimeLimitSeconds) * 1000, [this, reading] {
        delete reading.data();
        Log::info(QStringLiteral("circle search: text recognition stopped after %1 s").arg(kReadTimeLimitSeconds));
        setState(State::failed(QString::fromUtf8(TextRecognizer::kReadTooLong), Recovery::tryAgain));
    });
    Platform::shared().get<TextRecognizer>().recognize(region, reading, [this](const TextRecognizer::Outcome &read) {
        // Cancelled before the outcome is looked at; otherwise the limit would later overwrite a
        // finished answer with a time-out.
        m_readLimit.cancel();
        if (!read) {
            setState(State::failed(read.error(), Recovery::tryAgain));
            return;
        }
        // Recognition that yields only white space counts as no text, so the model is never asked
        // about an empty region.
        const QString text = read.value().trimmed();
        if (text.isEmpty()) {
            fail(CircleSearchError::of(CircleSearchError::Kind::noText));
            return;
        }
        answerText(text);
    });
}

// One model request on the running task. Success goes to `then`, while a failure ends the flow in
// fail(), so callers handle replies only. The model is looked up for each request, so a changed
// setting applies from the next one, even within a flow.
void CircleSearchController::ask(const QString &prompt, std::function<void(const QString &reply)> then)
{
    setState(State::of(State::Kind::thinking));
    const CircleSearchModel model = CircleSearchModels::forRequest(Settings::shared().circleSearchModel());
    OpenCodeGoClient::ask(model, prompt, kAskTimeoutSeconds, m_task.get(),
        [this, then = std::move(then)](const OpenCodeGoClient::Outcome &reply) {
            if (reply)
                then(reply.value());
            else
                fail(reply.error());
        });
}

// Without web search this is one request. With it, the routing reply either is the answer already
// or names a query; the query leads to a search and a second request, so the stage goes thinking,
// searching, thinking, result.
void CircleSearchController::answerText(const QString &text)
{
    if (!Settings::shared().circleSearchWeb()) {
        ask(directPrompt(text), [this](const QString &reply) { setState(answer(reply, {})); });
        return;
    }
    ask(routingPrompt(text), [this, text](const QString &routing) {
        const std::optional<QString> query = searchQuery(routing);
        if (!query) {
            setState(answer(routing, {}));
            return;
        }
        setState(State::searching(*query));
        WebSearch::search(*query, kSearchLimit, m_task.get(), [this, text, query](const QList<WebResult> &results) {
            // An empty result list does not fail the flow: the question is asked again from the
            // text alone, and the answer has no sources.
            if (results.isEmpty()) {
                ask(directPrompt(text), [this](const QString &reply) { setState(answer(reply, {})); });
                return;
            }
            // The same list numbers the prompt's entries and becomes the state's sources, so [1]
            // in the reply refers to the first source; reordering either would break the
            // citations.
            ask(groundedPrompt(text, *query, results),
                [this, results](const QString &reply) { setState(answer(reply, results)); });
        });
    });
}

void CircleSearchController::fail(const CircleSearchError &error)
{
    setState(State::failed(error.errorDescription(), recoveryFor(error)));
}

CircleSearchController::Recovery CircleSearchController::recoveryFor(const CircleSearchError &error)
{
    return error.kind == CircleSearchError::Kind::noAPIKey ? Recovery::openSettings : Recovery::tryAgain;
}

// The two reply forms asked for here are what searchQuery() and answer() parse, so the markers
// must change together with them. The text is joined with + rather than arg(), so a "%1" in it
// stays as it is.
QString CircleSearchController::routingPrompt(const QString &text)
{
    return QStringLiteral("The user circled a region of their screen. Text recognised in that region (via OCR, so "
                          "formatting may be imperfect):\n\n")
        + text
        + QStringLiteral("\n\n"
                         "First decide which of these two this is, and make the FIRST line of your reply say so:\n"
                         "\n"
                         "SEARCH: <a short web query>\n"
                         "    Use this when answering well needs looking something up — a     product, a place, a "
                         "person, a company, an event, a price,     anything recent, or anything you are not "
                         "confident is current.\n"
                         "\n"
                         "Title: <2-6 words naming what this is>\n"
                         "    Use this when you can answer from reasoning alone — code, maths,     an error message, "
                         "a definition, a translation, a how-to. Then     leave a blank line and write the answer in "
                         "a few sentences.\n"
                         "\n"
                         "Reply with one or the other, nothing else. If you choose SEARCH, that one line is the "
                         "entire reply.");
}

std::optional<QString> CircleSearchController::searchQuery(const QString &reply)
{
    const QStringList lines = reply.split(u'\n', Qt::SkipEmptyParts);
    // Empty lines are already skipped, so this covers the first three lines with content, leaving
    // room for a short preamble while a "search:" deeper in an answer is ignored.
    for (qsizetype i = 0; i < lines.size() && i < 3; ++i) {
        const QString line = trimmedOf(lines.at(i), u" \t`*_#");
        if (!line.toLower().startsWith(QLatin1String("search:")))
            continue;
        // 7 is the length of "search:". The line **SEARCH: "low tide times"** loses its asterisks
        // above, then the blank and quotes here, leaving: low tide times. A marker with nothing
        // after it gives no query, and later lines are not tried.
        const QString query = trimmedOf(line.mid(7), u" \"'`");
        if (query.isEmpty())
            return std::nullopt;
        return query;
    }
    return std::nullopt;
}

QString CircleSearchController::groundedPrompt(
    const QString &text, const QString &query, const QList<WebResult> &results)
{
    QStringList entries;
    for (qsizetype i = 0; i < results.size(); ++i) {
        const WebResult &result = results.at(i);
        // The three strings go into one arg() call, which fills them in a single pass. Chained
        // calls would take a "%20" in the encoded address or a "%3" in a title for a placeholder.
        entries << QStringLiteral("[%1] %2 — %3\n%4")
                       .arg(i + 1)
                       .arg(result.title, result.url.toString(QUrl::FullyEncoded),
                           Graphemes::prefix(result.snippet, kSnippetLength));
    }
    return QString::fromUtf8(kGroundedOpening) + text + QStringLiteral("\n\nThese are web results for \"") + query
        + QStringLiteral("\":\n\n") + entries.join(QStringLiteral("\n\n"))
        + QStringLiteral("\n\n"
                         "Answer the user using those results. Cite them inline as [1], [2] where you use them. If "
                         "they do not actually cover what was circled, say so plainly instead of filling the gap "
                         "from memory.\n"
                         "\n")
        + QString::fromUtf8(kAnswerForm);
}

QString CircleSearchController::directPrompt(const QString &text)
{
    return QString::fromUtf8(kGroundedOpening) + text + QStringLiteral("\n\n") + QString::fromUtf8(kAnswerForm);
}

// Only a first line starting with exactly "Title:" is split off: "Title: Low tide", a blank line
// and "Twice a day." give title "Low tide" and body "Twice a day.". A title line alone gives an
// empty body, and any other reply is kept whole under kUntitled, so no text is lost.
CircleSearchController::State CircleSearchController::answer(const QString &reply, const QList<WebResult> &sources)
{
    const QString trimmed = reply.trimmed();
    const qsizetype lineEnd = trimmed.indexOf(u'\n');
    const QString first = lineEnd < 0 ? trimmed : trimmed.left(lineEnd);
    if (!first.startsWith(QLatin1String("Title:")))
        return State::result(QString::fromUtf8(kUntitled), trimmed, sources);
    const QString body = lineEnd < 0 ? QString() : trimmed.mid(lineEnd + 1).trimmed();
    return State::result(first.mid(6).trimmed(), body, sources);
}
