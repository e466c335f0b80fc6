// The circle-search views: the answer panel in every stage with its buttons and source chips,
// the AI tab, and the lasso; each pictured under build/pictures.
#include "model/NotchViewModelFixture.h"
#include "platform/TextRecognizer.h"
#include "services/CircleSearchController.h"
#include "services/WebSearch.h"
#include "support/FakePasteboard.h"
#include "views/ViewTesting.h"
#include "views/circlesearch/AIWidget.h"
#include "views/circlesearch/CircleSearchPanel.h"
#include "views/circlesearch/LassoOverlayView.h"
#include "views/kit/Spinner.h"
#include "views/kit/StyledButton.h"
#include "views/notch/NotchContent.h"

#include <QLabel>
#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using Controller = CircleSearchController;
using State = Controller::State;
using Kind = State::Kind;
using Recovery = Controller::Recovery;

// Stands in for the part of the screen a user has circled; the tests hand it to preview() as the
// panel's thumbnail.
QImage circledPicture()
{
    QImage image(240, 120, QImage::Format_RGB32);
    image.fill(QColor(250, 248, 240));
    QPainter painter(&image);
    painter.setPen(Qt::black);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 28));
    painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("Wharariki"));
    return image;
}

// Builds the panel on the shared controller's state: a test puts a state in with preview(), then
// makes a panel, which takes no state as an argument. The pasteboard is replaced by a fake so that
// a test can read back what was copied.
class CircleSearchViews : public NotchViewModelFixture
{
protected:
    CircleSearchViews()
    {
        // The raw pointer has to be taken before the move, because install() takes ownership and
        // leaves the local empty.
        auto board = std::make_unique<FakePasteboard>();
        pasteboard = board.get();
        Platform::shared().install<Pasteboard>(std::move(board));
        settings().setEncyclopediaURL(QStringLiteral("https://en.wikipedia.org"));
    }
    ~CircleSearchViews() override { NotchContent::resetForTesting(); }

    static Controller &search() { return Controller::shared(); }

    std::unique_ptr<CircleSearchPanel> panel()
    {
        auto widget = std::make_unique<CircleSearchPanel>(*vm);
        widget->resize(560, 436); // the opened panel's size while a search shows
        showOffscreen(*widget);
        return widget;
    }

    // The panel pictured in `state`.
    std::unique_ptr<CircleSearchPanel> pictured(const State &state, const char *name, bool thumbnail = true)
    {
        // The state goes in before the panel is built, since the panel reads it from the shared
        // controller. Without a thumbnail a null image is passed.
        search().preview(state, thumbnail ? circledPicture() : QImage());
        auto widget = panel();
        renderToPng(*widget, QString::fromUtf8(name), Qt::black);
        return widget;
    }

    // Not owned: the board belongs to Platform. Each test gets a new one, so nothing copied in an
    // earlier test is seen here.
    FakePasteboard *pasteboard = nullptr;
};

TEST(CircleSearchPanelText, PhasesHostsAndModelLabels)
{
    // Idle and capturing share a phase, and so do two searches with different queries, so moving
    // between them counts as no change of phase.
    EXPECT_EQ(
        CircleSearchPanel::phaseOf(State::of(Kind::idle)), CircleSearchPanel::phaseOf(State::of(Kind::capturing)));
    EXPECT_EQ(CircleSearchPanel::phaseOf(State::searching("a")), CircleSearchPanel::phaseOf(State::searching("b")));
    EXPECT_EQ(CircleSearchPanel::phaseOf(State::failed("x", Recovery::tryAgain)), QStringLiteral("failed"));

    const std::pair<const char *, const char *> hosts[] = {
        {"https://www.example.org/page", "example.org"},
        {"https://news.www.example.org/", "news.example.org"},
        {"https://en.wikipedia.org/wiki/Fox", "en.wikipedia.org"},
        {"mailto:someone", "mailto:someone"},
    };
    for (const auto &[url, host] : hosts)
        EXPECT_EQ(CircleSearchPanel::hostText(QUrl(QString::fromUtf8(url))), QString::fromUtf8(host)) << url;

    EXPECT_EQ(CircleSearchPanel::modelLabel(QStringLiteral("mimo-v2.5")), QStringLiteral("MiMo V2.5"));
    // An id without a name of its own gets the general label instead of the raw id.
    EXPECT_EQ(CircleSearchPanel::modelLabel(QStringLiteral("gpt-9")), QStringLiteral("Model"));
}

TEST_F(CircleSearchViews, WorkingStagesShowTheirStatusAndCopyStaysOff)
{
    ScopedRenderMode render;
    // The searching stage carries a query much longer than the panel is wide, so its picture also
    // shows how long text is laid out.
    const struct
    {
        State state;
        const char *picture;
        const char *status;
    } stages[] = {
        {State::of(Kind::capturing), "circle-search-capturing", "Draw a circle around what you want explained…"},
        {State::of(Kind::reading), "circle-search-reading", "Reading what you circled…"},
        {State::searching(QStringLiteral("Wharariki Beach arches Archway Islands tide times and how to walk "
                                         "there from the car park at the end of the road")),
            "circle-search-searching", "Searching the web…"},
        {State::of(Kind::thinking), "circle-search-thinking", "Thinking…"},
    };
    for (const auto &stage : stages) {
        // While capturing nothing has been circled yet, so that stage goes without a thumbnail.
        auto widget = pictured(stage.state, stage.picture, stage.state.kind != Kind::capturing);
        EXPECT_EQ(widget->title(), QStringLiteral("Circle to Search"));
        EXPECT_FALSE(widget->copyButton()->isEnabled());
        EXPECT_TRUE(widget->newCaptureButton()->isEnabled());
        EXPECT_EQ(widget->recoveryButton(), nullptr);
        // The status is one label among several in the middle part, so all their texts are
        // gathered. The list's contains() wants a whole label to match, not a part of one.
        QStringList texts;
        for (const QLabel *label : widget->middle()->findChildren<QLabel *>())
            texts << label->text();
        EXPECT_TRUE(texts.contains(QString::fromUtf8(stage.status))) << stage.picture;
        EXPECT_TRUE(widget->middle()->findChildren<Spinner *>().isEmpty()) << "no spinner in pictures";
    }
}

TEST_F(CircleSearchViews, ANewQueryReplacesTheTextInPlace)
{
    // No render flag here, unlike in the picture tests: under it the spinner checked below would
    // be left out.
    search().preview(State::searching(QStringLiteral("first")));
    auto widget = panel();
    // Both searches have the same phase, so the second must update this very widget. Comparing the
    // pointer shows that the middle part was not rebuilt, which would restart its spinner.
    QWidget *middle = widget->middle();
    search().preview(State::searching(QStringLiteral("second")));
    EXPECT_EQ(widget->middle(), middle);
    EXPECT_FALSE(middle->findChildren<Spinner *>().isEmpty()) << "spinning outside pictures";
}

TEST_F(CircleSearchViews, AResultShowsTheAnswerAndNumberedSources)
{
    ScopedRenderMode render;
    // The body holds two traps: HTML tags, and a [3] although the fixture has just two sources.
    // Both must reach the label untouched.
    const QString body = QStringLiteral("Wharariki Beach is on the Tasman Sea, west of Cape Farewell [1]. The "
                                        "Archway Islands sit just off it and can be reached on foot at low tide [2]. "
                                        "<b>Markup</b> and [3] stay as typed.");
    auto widget = pictured(
        State::result(QStringLiteral("Wharariki Beach"), body, WebSearch::fixture()), "circle-search-result-sources");
    EXPECT_EQ(widget->title(), QStringLiteral("Wharariki Beach"));
    EXPECT_TRUE(widget->copyButton()->isEnabled());
    const auto *shown = widget->middle()->findChild<QLabel *>(QStringLiteral("answerBody"));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text(), body);
    // With QLabel's default automatic format, the tags in the body could be taken for rich text
    // and vanish from the answer.
    EXPECT_EQ(shown->textFormat(), Qt::PlainText);
    EXPECT_TRUE(shown->textInteractionFlags() & Qt::TextSelectableByMouse);

    const QList<StyledButton *> chips = widget->sourceChips();
    // An assertion, not an expectation, because at() below must not be reached with fewer chips.
    // Chips count from 1, so that they match the [1] and [2] in the body.
    ASSERT_EQ(chips.size(), 2);
    EXPECT_EQ(chips.at(0)->toolTip(), QStringLiteral("https://en.wikipedia.org/wiki/Wharariki_Beach"));
    EXPECT_EQ(chips.at(0)->accessibleName(), QStringLiteral("Source 1: Wharariki Beach, en.wikipedia.org"));
    EXPECT_EQ(chips.at(1)->accessibleName(), QStringLiteral("Source 2: Archway Islands, en.wikipedia.org"));

    // The copy is the title, an empty line and the body; the sources are not part of it.
    search().copyResult();
    EXPECT_EQ(pasteboard->string(), QStringLiteral("Wharariki Beach\n\n") + body);
}

TEST_F(CircleSearchViews, AResultWithoutSourcesHasNoSourcesHeading)
{
    ScopedRenderMode render;
    // An empty source list takes away the heading as well as the chips, while the "Answer" heading
    // stays.
    auto widget = pictured(
        State::result(QStringLiteral("Fox"), QStringLiteral("A fox."), {}), "circle-search-result-plain", false);
    QStringList texts;
    for (const QLabel *label : widget->middle()->findChildren<QLabel *>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Answer")));
    EXPECT_FALSE(texts.contains(QStringLiteral("Sources")));
    EXPECT_TRUE(widget->sourceChips().isEmpty());
}

TEST_F(CircleSearchViews, EachFailureHasOneWayOut)
{
    ScopedRenderMode render;
    // Empty until the handler runs, which tells "never called" apart from any pane it might be
    // called with.
    std::optional<SettingsPane> shownPane;
    NotchContent::setShowSettingsPane([&](SettingsPane pane) { shownPane = pane; });
    const struct
    {
        State state;
        const char *picture;
        const char *button;
    } failures[] = {
        // No settings page here grants screen capture: nothing to open under "not available".
        {State::failed(QString::fromUtf8(Controller::kNoCapture), Recovery::grantScreenRecording),
            "circle-search-failed-screen", "Try Again"},
        {State::failed(QStringLiteral("Add an OpenCode Go API key in Widgets settings."), Recovery::openSettings),
            "circle-search-failed-key", "Open Settings"},
        {State::failed(QStringLiteral("The model returned an error (500): overloaded"), Recovery::tryAgain),
            "circle-search-failed-again", "Try Again"},
    };
    for (const auto &failure : failures) {
        auto widget = pictured(failure.state, failure.picture);
        ASSERT_NE(widget->recoveryButton(), nullptr);
        EXPECT_EQ(widget->recoveryButton()->label().text, QString::fromUtf8(failure.button));
        EXPECT_FALSE(widget->copyButton()->isEnabled());
        // Called on the controller directly, since the disabled button would hide whether the
        // controller itself refuses.
        search().copyResult();
        EXPECT_FALSE(pasteboard->string()) << "copy does nothing outside a result";
    }

    // No handler for widget options is set yet, so the button falls back to the settings pane.
    auto widget = pictured(failures[1].state, "circle-search-failed-key");
    click(*widget->recoveryButton());
    ASSERT_TRUE(shownPane);
    EXPECT_EQ(shownPane->value(), SettingsPane::widgets);
    // Where the shell can, it opens the Widgets page on the AI options, which hold the key.
    std::optional<NookSection> shownWidget;
    // With this handler set, the same button on the same panel goes to the AI section instead.
    NotchContent::setShowWidgetOptions([&](NookSection section) { shownWidget = section; });
    click(*widget->recoveryButton());
    // The handler holds a reference to a local of this test, so it must be gone before the test
    // returns.
    NotchContent::setShowWidgetOptions({});
    EXPECT_EQ(shownWidget, NookSection::ai);

    // Try Again starts over: without a lasso window here, it fails at once and says why.
    widget = pictured(failures[2].state, "circle-search-failed-again");
    click(*widget->recoveryButton());
    // The state held tryAgain before the click, so a different recovery proves that a new attempt
    // ran and replaced the old failure.
    EXPECT_EQ(search().state().recovery, Recovery::grantScreenRecording);
}

TEST_F(CircleSearchViews, EveryFailureMessageShowsWhole)
{
    ScopedRenderMode render;
    // The last message ends in 300 letters without a space, so wrapping between words alone cannot
    // fit it.
    const QString messages[] = {
        QString::fromUtf8(TextRecognizer::kReadTooLong),
        QString::fromUtf8(Controller::kNoCapture),
        QStringLiteral("Text recognition is not available on this system: the English data for Tesseract is not "
                       "installed."),
        QStringLiteral("The model returned an error (500): ") + QString(300, QLatin1Char('x')),
    };
    for (const QString &message : messages) {
        SCOPED_TRACE(message.toStdString());
        search().preview(State::failed(message, Recovery::tryAgain), circledPicture());
        auto widget = panel();
        QLabel *text = widget->failureText();
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text(), message);
        // Tall enough for every line at its width, and inside the part of the panel shown.
        EXPECT_GE(text->height(), text->heightForWidth(text->width()));
        // Height alone is not enough: a label can be tall enough and still be pushed past the
        // edge. Its rectangle is therefore moved into the middle part's coordinates and must lie
        // wholly inside.
        const QRect shown = widget->middle()->rect();
        EXPECT_TRUE(shown.contains(QRect(text->mapTo(widget->middle(), QPoint()), text->size())));
    }
    search().preview(
        State::failed(QString::fromUtf8(TextRecognizer::kReadTooLong), Recovery::tryAgain), circledPicture());
    // The temporary panel lives until the end of this statement, long enough to be drawn.
    renderToPng(*panel(), QStringLiteral("circle-search-failed-reading"), Qt::black);
}

TEST_F(CircleSearchViews, BackReturnsToIdle)
{
    search().preview(State::of(Kind::thinking), circledPicture());
    auto widget = panel();
    click(*widget->backButton());
    EXPECT_EQ(search().state().kind, Kind::idle);
    // Going back also drops the circled picture, not just the stage.
    EXPECT_TRUE(search().previewImage().isNull());
}

TEST_F(CircleSearchViews, TheAITabNamesTheStoredShortcut)
{
    ScopedRenderMode render;
    // The label is placed between fixed words without tidying, so an empty one leaves two spaces.
    EXPECT_EQ(AIWidget::hint(QString()), QStringLiteral("or press  anywhere"));
    auto widget = std::make_unique<AIWidget>(*vm);
    widget->resize(220, 137);
    showOffscreen(*widget);
    EXPECT_EQ(AIWidget::hint(settings().circleSearchHotKeyLabel()), QStringLiteral("or press Shift+Super+2 anywhere"));
    renderToPng(*widget, "circle-search-ai-widget", Qt::black);
    click(*widget->button());
    // Tested as "not idle" rather than as capturing, because without a lasso window a search can
    // fail at once.
    EXPECT_NE(search().state().kind, Kind::idle) << "the button begins a search";
}

TEST(Lasso, TheBoxIsTheAcceptedPointsPadded)
{
    LassoOverlayView view({}, {}, {});
    view.add({100, 50});
    view.add({101, 50}); // under 2 pt from the last point
    EXPECT_EQ(view.count(), 1);
    // Distance is measured from the last accepted point, here 100 and not the dropped 101.
    view.add({105, 50});
    EXPECT_EQ(view.padded(), std::nullopt) << "two points give nothing";
    view.add({110, 50});
    // Three points are enough for a box. They span x 100 to 110 at y 50, and 14 is added on each
    // side: left 86, top 36, width 10 + 28 = 38, height 0 + 28 = 28.
    EXPECT_EQ(view.padded(), QRectF(86, 36, 38, 28));
}

TEST(Lasso, ADragEndsWithTheBoxAClickWithNothingAndEscapeCancels)
{
    // The outer optional tells whether the callback ran, the inner one whether it brought a box.
    std::optional<std::optional<QRectF>> finished;
    int cancelled = 0;
    LassoOverlayView view(
        {}, [&](std::optional<QRectF> box) { finished = box; }, [&] { ++cancelled; });
    view.resize(400, 300);
    // Qt reports the buttons still held after the event, so a release carries none.
    auto mouse = [&](QEvent::Type type, QPointF at) {
        QMouseEvent event(type, at, view.mapToGlobal(at), Qt::LeftButton,
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, {});
        QApplication::sendEvent(&view, &event);
    };
    click(view, {50, 50});
    EXPECT_FALSE(finished) << "a click is no drag";

    // The press and the half-point move leave no point behind; the move to (70, 60) does. One
    // point is too few for a box, yet the drag still reports its end.
    mouse(QEvent::MouseButtonPress, {60, 60});
    mouse(QEvent::MouseMove, {60.5, 60});
    mouse(QEvent::MouseMove, {70, 60});
    mouse(QEvent::MouseButtonRelease, {70, 60});
    ASSERT_TRUE(finished);
    EXPECT_EQ(*finished, std::nullopt) << "one point accepted";

    // Nothing resets at the end of a drag: the next continues the stroke.
    mouse(QEvent::MouseButtonPress, {70, 60});
    mouse(QEvent::MouseMove, {80, 70});
    mouse(QEvent::MouseMove, {90, 60});
    mouse(QEvent::MouseButtonRelease, {90, 60});
    // The outer value is already set by the first drag, so the inner one is what shows that the
    // second drag reported a box.
    ASSERT_TRUE(finished && *finished);
    // The kept (70, 60) joins (80, 70) and (90, 60) to make three points. They span 70 to 90 by 60
    // to 70, and padding by 14 gives 56, 46, 48 by 38. Neither earlier press, at 50 or 60, widens
    // the box.
    EXPECT_EQ(**finished, QRectF(56, 46, 48, 38));

    sendKey(view, Qt::Key_Escape, {}, 9);
    EXPECT_EQ(cancelled, 1);
}

TEST(Lasso, PicturedWithItsStrokeAndBox)
{
    QImage screen(800, 500, QImage::Format_RGB32);
    screen.fill(QColor(236, 240, 246));
    {
        // The scope ends the painter before the image is handed to the view.
        QPainter painter(&screen);
        painter.setPen(QColor(30, 30, 30));
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 22));
        painter.drawText(QRectF(0, 120, 800, 60), Qt::AlignCenter, QStringLiteral("The quick brown fox"));
    }
    LassoOverlayView view(screen, {}, {});
    view.resize(800, 500);
    // An ellipse around the text in steps of 10 degrees. Counting to 36 inclusive repeats the
    // first point and so closes the stroke; neighbours lie about 9 pt or more apart, well over the
    // 2 pt limit.
    for (int i = 0; i <= 36; ++i) {
        const qreal angle = i * 2 * M_PI / 36;
        view.add(QPointF(400 + 190 * std::cos(angle), 150 + 50 * std::sin(angle)));
    }
    const QImage picture = renderToPng(view, "circle-search-lasso");
    ASSERT_TRUE(view.padded());
    // The leftmost point comes at half a turn, 400 - 190 = 210, less the padding of 14.
    EXPECT_NEAR(view.padded()->left(), 210 - 14, 1);
    // The dimmed screen shows through: darker than the screen, not black.
    const QColor centre = picture.pixelColor(40, 40);
    EXPECT_LT(centre.lightness(), 236);
    EXPECT_GT(centre.lightness(), 120);
}

} // namespace
