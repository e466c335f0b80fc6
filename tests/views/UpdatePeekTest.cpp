// The update peek: texts, buttons and bar of every state, the answers its buttons give,
// the progress bar's arithmetic, and a picture of each state.
#include "views/peeks/UpdatePeek.h"
#include "ViewTesting.h"
#include "core/ReleaseNotes.h"
#include "model/NotchViewModelFixture.h"
#include "services/update/UpdateWords.h"
#include "views/kit/StyledButton.h"
#include "views/kit/SymbolView.h"
#include "views/notch/NotchContent.h"
#include "views/peeks/PeekContent.h"
#include "views/peeks/ProgressTrack.h"

#include <QTimeZone>
#include <optional>

namespace {

// Checks the update peek on three levels: the look and body height worked out from a state alone,
// the widget made for a state, and the shared UpdateFlow that its buttons act on. The widget tests
// get their view from the fixture's peek(), which puts the state into the flow before the view is
// made. Tests that read visibility or click a button call showOffscreen() on the view first. The
// flow is shared, so what one step leaves in it is there for the next, and the button test depends
// on that order. A ProgressTrack is also tested on its own, and the last two tests draw pictures
// with the render flag set.
const QDateTime kNow(QDate(2026, 12, 17), QTime(10, 0), QTimeZone::systemTimeZone());
constexpr qint64 kHourMs = 60 * 60 * 1000;

// A busy feed at its longest: the hour kept, and the next automatic check on another day.
QString busyLongest()
{
    // One day after 17 December 10:00, plus 13 h 45 min, is 23:45 on 18 December: as late as that
    // day allows at a quarter hour, yet still only one day ahead of kNow.
    return UpdateWords::feedBusy(kHourMs, kNow.addDays(1).addSecs(13 * 3600 + 45 * 60), kNow);
}

using State = UpdateFlow::State;
using Kind = State::Kind;
using Choice = UpdateFlow::Choice;

// Three notes, as many as an offer shows, so one more added to them must be left out. The first
// two are longer than the 56 characters that the height test counts as one line.
const QStringList kNotes {
    QStringLiteral("Incoming calls drop into the notch, with Answer and Decline on them."),
    QStringLiteral("First run is a setup: pick your widgets, then only the permissions they need."),
    QStringLiteral("The volume bar no longer hides behind the hardware."),
};

// The widget tests share this setup: the peeks are registered before the body of a test runs and
// NotchContent is reset after it, so each test starts from a registration of its own.
class UpdatePeekTest : public NotchViewModelFixture
{
protected:
    // peek() gets its widget from NotchContent::makePeek(), so registration has to come before the
    // first call to it.
    UpdatePeekTest() { PeekContent::registerPeeks(); }
    ~UpdatePeekTest() override { NotchContent::resetForTesting(); }

    // The registered update peek for `state`, at the view model's peek size.
    std::unique_ptr<UpdatePeek> peek(const State &state)
    {
        // The activity made below carries only its kind, not the state. The flow must therefore
        // hold the state before the peek is made, or the view would be built for whatever the flow
        // held last.
        UpdateFlow::shared().setForRendering(state);
        const LiveActivity activity = LiveActivity::of(LiveActivity::Kind::update);
        vm->setActivity(activity);
        // The unique_ptr takes over the widget. The cast gives null for anything that is not an
        // UpdatePeek, and the caller then gets an empty pointer, hence the ASSERT_TRUE(view) in
        // the tests that loop over states.
        std::unique_ptr<UpdatePeek> view(qobject_cast<UpdatePeek *>(NotchContent::makePeek(*vm, activity)));
        if (view)
            view->resize(vm->contentSize(NotchStatus::peek).toSize());
        return view;
    }
};

} // namespace

// look() needs only a state, so this test builds no widget and does not touch the shared flow.
TEST(UpdatePeekLook, EachStateHasItsGlyphTitleSubtitleAndFooter)
{
    // Read at run time, so the up-to-date subtitle is compared with the running version and the
    // test survives a version change.
    const QString current = ReleaseNotes::currentVersion();
    // A fraction of 0.427 is 42.7 percent and must read 42%, so the percentage is cut down, not
    // rounded to 43. The two failures differ in the second argument: when it is given it takes the
    // place of the usual footer.
    const struct
    {
        State state;
        const char *symbol;
        const char *title;
        QString subtitle;
        const char *footer;
    } cases[] = {
        {State::of(Kind::checking), "arrow.triangle.2.circlepath", "Checking for Updates",
            "Asking the feed for a newer version.", "Quillbeam also checks once a day on its own."},
        {State::available("1.1", {}, {}), "square.and.arrow.down", "Update Available",
            "Version 1.1 is ready to install.", "Downloads in the background. Nothing changes until you say so."},
        {State::downloading(std::nullopt), "arrow.down.circle", "Downloading", "Starting the download.",
            "You can keep using the notch. Cancel any time."},
        {State::downloading(0.427), "arrow.down.circle", "Downloading",
            "42%. Quillbeam keeps working while it downloads.", "You can keep using the notch. Cancel any time."},
        {State::extracting(0.5), "arrow.down.circle", "Preparing", "Checking the signature and unpacking.",
            "Only a build signed with Quillbeam's key can install."},
        {State::readyToInstall("1.1"), "checkmark.circle", "Ready to Install",
            "Version 1.1 will install and relaunch in a moment.",
            "Your widgets and settings stay exactly as they are."},
        {State::of(Kind::installing), "gearshape.2.fill", "Installing", "Quillbeam will come straight back.",
            "Only a build signed with Quillbeam's key can install."},
        {State::of(Kind::upToDate), "checkmark.circle", "You're Up to Date",
            "Version " + current + " is the newest there is.", "Quillbeam checks once a day on its own."},
        {State::failed("The update could not be verified."), "exclamationmark.triangle.fill", "Update Didn't Finish",
            "The update could not be verified.", "Nothing was changed. Your current version keeps working."},
        // After a new version that could not start was taken away again, something was changed.
        {State::failed("Version 1.1 could not start, so Quillbeam went back to version 1.0.",
             "Version 1.1 was installed, then removed. This version keeps working."),
            "exclamationmark.triangle.fill", "Update Didn't Finish",
            "Version 1.1 could not start, so Quillbeam went back to version 1.0.",
            "Version 1.1 was installed, then removed. This version keeps working."},
    };
    for (const auto &c : cases) {
        const UpdatePeek::Look look = UpdatePeek::look(c.state);
        EXPECT_EQ(look.symbol, c.symbol) << c.title;
        EXPECT_EQ(look.title, c.title);
        EXPECT_EQ(look.subtitle, c.subtitle);
        EXPECT_EQ(look.footer, c.footer);
    }
    // QColor compares the stored channels exactly, and fromRgbF keeps 16 bits for each. A look
    // built from rounded 8-bit values would not be equal to these.
    EXPECT_EQ(UpdatePeek::look(State::of(Kind::upToDate)).glyphColour, QColor::fromRgbF(0.3f, 0.85f, 0.39f));
    EXPECT_EQ(UpdatePeek::look(State::failed("x")).glyphColour, QColor::fromRgbF(1.0f, 0.72f, 0.32f));
}

// The heights build on each other. An offer is 201 without notes, 257 with one short note (56
// more), and 18 more for each further line: three short notes give 257 + 2 × 18 = 293. A fourth
// note adds nothing, as only three are shown.
TEST(UpdatePeekLook, BodyHeightsFollowTheStateAndTheNotes)
{
    // These two lengths sit on either side of the limit for one line: 56 characters stay at 257,
    // and 57 count as two lines and give 257 + 18 = 275.
    const QString longNote(57, QLatin1Char('x'));
    const QString edgeNote(56, QLatin1Char('x'));
    // For failures the limit lies between 48 and 49 characters, where the height goes from 185 to
    // 207, 22 more for the second line.
    const struct
    {
        State state;
        qreal height;
    } cases[] = {
        {State::of(Kind::idle), 135},
        {State::of(Kind::upToDate), 135},
        {State::of(Kind::checking), 185},
        {State::failed("x"), 185},
        {State::failed(QString(48, QLatin1Char('x'))), 185},
        {State::failed(QString(49, QLatin1Char('x'))), 207}, // room for the message's second line
        {State::downloading(std::nullopt), 193},
        {State::downloading(0.3), 193},
        {State::extracting(0.3), 193},
        {State::readyToInstall("1.1"), 193},
        {State::of(Kind::installing), 193},
        {State::available("1.1", {}, {}), 201},
        {State::available("1.1", {"Faster"}, {}), 257},
        {State::available("1.1", {"a", "b", "c"}, {}), 293},
        {State::available("1.1", {"a", "b", "c", "d"}, {}), 293},
        {State::available("1.1", {longNote}, {}), 275},
        {State::available("1.1", {edgeNote}, {}), 257},
    };
    for (const auto &c : cases)
        EXPECT_EQ(UpdatePeek::bodyHeight(c.state), c.height) << UpdateFlow::stateText(c.state).toStdString();
}

// The way back appears for an offer and for a finished download, the two states that wait for an
// answer. A failure has its own Dismiss button in its place, and the other states have no way
// back.
TEST_F(UpdatePeekTest, EachStateShowsItsButtonsOrBarAndTheWayBackOnlyWhenAnAnswerIsWanted)
{
    const struct
    {
        State state;
        QStringList buttons;
        bool track;
        // Empty either because there is no bar or because the bar has no known fraction. The track
        // flag tells the two apart, and the fraction is compared only when there is a bar.
        std::optional<double> fraction;
        bool back;
    } cases[] = {
        {State::of(Kind::checking), {}, true, std::nullopt, false},
        {State::available("1.1", {}, {}), {"Update Now"}, false, {}, true},
        {State::downloading(std::nullopt), {"Cancel"}, true, std::nullopt, false},
        {State::downloading(0.62), {"Cancel"}, true, 0.62, false},
        {State::extracting(0.4), {}, true, 0.4, false},
        {State::readyToInstall("1.1"), {"Install and Relaunch"}, false, {}, true},
        {State::of(Kind::installing), {}, true, std::nullopt, false},
        {State::of(Kind::upToDate), {}, false, {}, false},
        {State::failed("offline"), {"Dismiss", "Try Again"}, false, {}, false},
    };
    for (const auto &c : cases) {
        auto view = peek(c.state);
        ASSERT_TRUE(view);
        // isVisible() is false for a child until its parents are shown, so without this the check
        // of the way back would fail for the states that want it.
        showOffscreen(*view);
        const std::string name = UpdateFlow::stateText(c.state).toStdString();
        for (const QString &title : c.buttons)
            EXPECT_TRUE(view->button(title)) << name << " " << title.toStdString();
        // The button titles come last in shownTexts(), so the tail of that length must equal them
        // in order: for a failure the last two entries are Dismiss and Try Again. With no buttons
        // the tail is empty and matches the empty list.
        EXPECT_EQ(view->shownTexts().mid(view->shownTexts().size() - c.buttons.size()), c.buttons) << name;
        // An assertion that stops the test, because the next check goes through the track pointer.
        ASSERT_EQ(view->track() != nullptr, c.track) << name;
        if (c.track) {
            EXPECT_EQ(view->track()->fraction(), c.fraction) << name;
        }
        EXPECT_EQ(view->backButton()->isVisible(), c.back) << name;
    }
}

TEST_F(UpdatePeekTest, AnOfferWithNotesShowsTheFirstThreeOnly)
{
    // The state itself carries four notes. It is the view that leaves out the fourth.
    auto view = peek(State::available("1.1", kNotes + QStringList {"A fourth"}, 6120000));
    showOffscreen(*view);
    const QStringList texts = view->shownTexts();
    for (const QString &note : kNotes)
        EXPECT_TRUE(texts.contains(note)) << note.toStdString();
    EXPECT_FALSE(texts.contains("A fourth"));
}

// The four parts run one after the other on the same flow, and each starts from the state the part
// before it left. The lambdas write to the locals here, which is how the test sees what the
// buttons did.
TEST_F(UpdatePeekTest, ButtonsAnswerThroughTheFlow)
{
    UpdateFlow &flow = UpdateFlow::shared();
    QList<Choice> replies;
    int cancellations = 0;
    int checks = 0;
    flow.setCheckAgain([&] { ++checks; });

    // The way back on an offer: dismiss, idle, the notch closes at once.
    flow.found("1.1", {}, std::nullopt, false, [&](Choice c) { replies << c; });
    auto view = peek(flow.state());
    showOffscreen(*view);
    // Opened first, so that the closed status read below is the result of the click and not just
    // where the notch started.
    vm->open();
    click(*view->backButton());
    EXPECT_EQ(replies, QList<Choice> {Choice::dismiss});
    EXPECT_EQ(flow.state().kind, Kind::idle);
    // The status is read after a second has passed, so a close that takes some time still counts.
    advanceSeconds(1);
    EXPECT_EQ(vm->status(), NotchStatus::closed);

    // Update Now answers install and the peek stays.
    flow.found("1.1", {}, std::nullopt, false, [&](Choice c) { replies << c; });
    // peek() sets the state the flow already has. The reply handed to found() stays in place
    // through that, as the click below still reaches it.
    view = peek(flow.state());
    showOffscreen(*view);
    click(*view->button("Update Now"));
    // The list still holds the dismiss from the first part, so only its last entry is looked at.
    EXPECT_EQ(replies.last(), Choice::install);
    EXPECT_EQ(flow.state().kind, Kind::available);

    // Cancel during the download.
    flow.downloadStarted([&] { ++cancellations; });
    // The earlier view was made for the offer. A new one is made now that downloadStarted() has
    // moved the flow on, since Cancel belongs to the downloading state.
    view = peek(flow.state());
    showOffscreen(*view);
    vm->open();
    click(*view->button("Cancel"));
    // Cancelling goes through the callback given to downloadStarted(), not through the reply to
    // the offer, and leaves the flow idle.
    EXPECT_EQ(cancellations, 1);
    EXPECT_EQ(flow.state().kind, Kind::idle);
    advanceSeconds(1);
    EXPECT_EQ(vm->status(), NotchStatus::closed);

    // Try Again after a failure starts a new check.
    flow.failure("offline");
    view = peek(flow.state());
    showOffscreen(*view);
    click(*view->button("Try Again"));
    // The callback set at the top only counts, so nothing moves the flow on to checking and it is
    // still idle after the click.
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(flow.state().kind, Kind::idle);
}

TEST_F(UpdatePeekTest, TheBarCoversItsFractionAndNeverLessThanSixPoints)
{
    // The bar is 0.427 × 300 = 128.1 wide, with the fraction in full, while the spoken name cuts
    // it to 42 percent, as the subtitle does.
    ProgressTrack track(0.427);
    track.resize(300, 6);
    EXPECT_NEAR(track.barRect().width(), 0.427 * 300, 1e-9);
    EXPECT_EQ(track.accessibleName(), "42 percent");
    // 0.001 × 300 is 0.3, far below the least width, so kMinBarPt applies. The width is read a
    // second later, when a bar on its way to the new fraction has arrived.
    track.setFraction(0.001);
    advanceSeconds(1);
    EXPECT_EQ(track.barRect().width(), ProgressTrack::kMinBarPt);

    ProgressTrack sweeping(std::nullopt);
    sweeping.resize(300, 6);
    EXPECT_EQ(sweeping.accessibleName(), "In progress");
    // Without a fraction the bar has a fixed width of 0.28 × 300 = 84 and moves. After one second
    // its left edge is at 216, and 216 + 84 = 300 is the right end; after another second it is
    // back at 0.
    EXPECT_EQ(sweeping.barRect().width(), 0.28 * 300);
    showOffscreen(sweeping);
    advanceSeconds(1);
    EXPECT_NEAR(sweeping.barRect().x(), 0.72 * 300, 1);
    advanceSeconds(1);
    EXPECT_NEAR(sweeping.barRect().x(), 0, 1);
}

TEST_F(UpdatePeekTest, AFailureMessageEndsAboveTheButtonsHoweverLongItIsAndUpToTwoLinesShowWhole)
{
    // The lines each message is shown in: whole up to two, the second elided beyond.
    const std::pair<QString, int> messages[] = {
        {QStringLiteral("The update could not be verified."), 1},
        {QStringLiteral("The update could not be verified against Quillbeam's key."), 2},
        {QStringLiteral("Quillbeam cannot update itself: the folder /home/someone/.local/share/quillbeam/versions "
                        "holds files it did not put there and cannot move aside."),
            2},
        // The updater's longest sentences of its own.
        {UpdateWords::refusedBefore(QStringLiteral("2026.0.2")), 2},
        {QStringLiteral("Version 2026.0.2 could not start, so Quillbeam went back to version 2026.0.1."), 2},
        {busyLongest(), 2},
        {UpdateWords::feedBusy(kHourMs, std::nullopt, kNow), 2},
        {UpdateWords::redirectDowngraded(), 2},
        {UpdateWords::redirectRefused(), 2},
    };
    // Filled in by the one-line message, which must stay first in the list: with 0 here the height
    // check of the other messages would pass for any label.
    int oneLine = 0;
    for (const auto &[message, lines] : messages) {
        auto view = peek(State::failed(message));
        ASSERT_TRUE(view);
        showOffscreen(*view);
        const QWidget *subtitle = nullptr;
        // The label is found by its accessible name, which holds the whole message even when the
        // drawn second line is elided.
        for (const QWidget *child : view->findChildren<QWidget *>()) {
            if (child->accessibleName() == message && child->isVisible())
                subtitle = child;
        }
        ASSERT_NE(subtitle, nullptr) << message.toStdString();
        EXPECT_TRUE(view->shownTexts().contains(message)) << "the whole message is still the peek's";
        if (lines == 1)
            oneLine = subtitle->height();
        // One unit is allowed for rounding: if one line were 17 high, a message of two lines would
        // need at least 33.
        EXPECT_GE(subtitle->height(), lines * oneLine - 1) << message.toStdString() << " is cut";
        // bottom() is the last row inside the label, and it is relative to the label's parent. The
        // comparison below relies on that parent being the view, as the button's top is mapped to
        // the view.
        const int subtitleBottom = subtitle->geometry().bottom();
        for (const QString &title : {QStringLiteral("Dismiss"), QStringLiteral("Try Again")}) {
            const StyledButton *button = view->button(title);
            ASSERT_TRUE(button);
            EXPECT_LT(subtitleBottom, button->mapTo(view.get(), QPoint(0, 0)).y())
                << message.toStdString() << " runs into " << title.toStdString();
        }
    }
}

TEST_F(UpdatePeekTest, PicturesOfTheNineStates)
{
    // Set before the views are made and kept to the end of the test, so both their making and
    // their drawing see the flag.
    ScopedRenderMode render;
    const struct
    {
        const char *picture;
        State state;
    } cases[] = {
        {"update-peek-idle", State::of(Kind::idle)},
        {"update-peek-checking", State::of(Kind::checking)},
        {"update-peek-available", State::available("1.1", kNotes, 6120000)},
        {"update-peek-downloading", State::downloading(0.62)},
        {"update-peek-extracting", State::extracting(0.35)},
        {"update-peek-ready", State::readyToInstall("1.1")},
        {"update-peek-installing", State::of(Kind::installing)},
        {"update-peek-uptodate", State::of(Kind::upToDate)},
        {"update-peek-failed", State::failed("The update could not be verified.")},
    };
    for (const auto &c : cases) {
        auto view = peek(c.state);
        ASSERT_TRUE(view);
        // The peek is the body plus 24, so the idle one is 24 + 135 = 159 high.
        EXPECT_EQ(view->size(), QSize(392, int(24 + UpdatePeek::bodyHeight(c.state))));
        const QImage picture = renderToPng(*view, c.picture, Qt::black);
        EXPECT_FALSE(picture.isNull());
        // This concerns checking and installing, whose bar has no fraction. It must not sweep in a
        // render, or the picture would depend on the moment it was drawn.
        if (view->track() && !view->track()->fraction()) {
            EXPECT_EQ(view->track()->barRect().x(), 0) << "still at the left end in renders";
        }
    }
}

TEST_F(UpdatePeekTest, PicturesOfFailuresThatSayWhatHappened)
{
    ScopedRenderMode render;
    const struct
    {
        const char *picture;
        QString message;
    } cases[] = {
        {"update-peek-went-back",
            QStringLiteral("Version 2026.0.2 could not start, so Quillbeam went back to version 2026.0.1.")},
        {"update-peek-refused-before", UpdateWords::refusedBefore(QStringLiteral("2026.0.2"))},
        {"update-peek-feed-busy", busyLongest()},
        {"update-peek-redirect-loop", UpdateWords::redirectLoop()},
        {"update-peek-redirect-downgrade", UpdateWords::redirectDowngraded()},
        {"update-peek-disk-full", UpdateWords::noRoom(std::nullopt)},
    };
    for (const auto &c : cases) {
        const State state = State::failed(c.message);
        auto view = peek(state);
        ASSERT_TRUE(view);
        // Holds for the messages too long for two lines as well, because shownTexts() gives the
        // full text and not the elided one.
        EXPECT_TRUE(view->shownTexts().contains(c.message)) << c.picture;
        EXPECT_FALSE(renderToPng(*view, c.picture, Qt::black).isNull()) << c.picture;
    }
}
