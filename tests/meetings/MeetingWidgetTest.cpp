// The meetings card: which face shows, the transcript tail, the pager, copying, consent, the
// failure message as plain text, the pulsing dot, and pictures of the six faces.
#include "core/BackgroundJobs.h"
#include "core/ReferenceDate.h"
#include "model/NotchViewModelFixture.h"
#include "services/MeetingController.h"
#include "services/MeetingStore.h"
#include "support/FakeSpeechEngine.h"
#include "support/FakeSystemAudioCapture.h"
#include "support/Wait.h"
#include "views/ViewTesting.h"
#include "views/kit/StyledButton.h"
#include "views/meetings/MeetingWidget.h"
#include "views/meetings/RecordingDot.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTextDocument>
#include <QThreadPool>

namespace {

using Face = MeetingWidget::Face;
using State = MeetingController::State;

// Start times count back from one fixed reference instant, so a larger minutesAgo is an older
// meeting whatever the day of the run. Each meeting gets a fresh id, and its lines all sit at
// second 1.
MeetingSession stored(int minutesAgo, const QString &title, const QStringList &lines)
{
    MeetingSession session;
    session.id = QUuid::createUuid();
    session.title = title;
    session.startedAt = ReferenceDate::toDateTime(800000000 - 60.0 * minutesAgo);
    session.duration = 60.0 * 7 + 4;
    for (const QString &line : lines)
        session.lines << MeetingLine {QUuid::createUuid(), 1, line};
    return session;
}

// Runs the real controller and store over a fake engine and a fake capture. The fakes are
// installed before the shared controller is reset, so that a controller made afterwards finds
// them.
class MeetingCard : public NotchViewModelFixture
{
protected:
    MeetingCard()
    {
        Platform::shared().install<SpeechEngine>(std::make_unique<FakeSpeechEngine>());
        Platform::shared().install<SystemAudioCapture>(std::make_unique<FakeSystemAudioCapture>());
        MeetingController::resetSharedForTesting();
    }
    ~MeetingCard() override
    {
        // The card goes first because it shows the controller. The pool is drained last, so that
        // no background work started by the controller is still running when the base fixture is
        // torn down.
        card.reset();
        MeetingController::resetSharedForTesting();
        BackgroundJobs::pool().waitForDone();
    }

    // The controller after reading these stored sessions, and a card over it.
    MeetingController &meetings(const QList<MeetingSession> &sessions = {})
    {
        // The sessions must be on disk before the shared controller is first asked for, since it
        // reads them when it is made. The card is built after that loading has ended.
        for (const MeetingSession &session : sessions)
            EXPECT_TRUE(MeetingStore::write(MeetingStore::folder(), session));
        MeetingController &controller = MeetingController::shared();
        EXPECT_TRUE(waitUntil([&] { return !controller.isLoading(); }));
        card = std::make_unique<MeetingWidget>(*vm);
        card->resize(260, 170);
        return controller;
    }
    void acknowledge() { settings().setMeetingConsentAcknowledged(true); }

    std::unique_ptr<MeetingWidget> card;
};

} // namespace

// Recording, working and failure are shown from the state alone. Consent matters when the
// controller is idle: without it the consent face hides even stored meetings, and with it the card
// shows a meeting, or the idle face when there is none.
TEST_F(MeetingCard, TheFaceFollowsTheStateTheConsentAndTheMeetingAtHand)
{
    MeetingController &controller = meetings({stored(5, QStringLiteral("Kept"), {QStringLiteral("a")})});
    EXPECT_EQ(card->face(), Face::consent) << "however many meetings are stored";
    controller.setStateForRendering(State::recording(), 0, controller.lastSession());
    EXPECT_EQ(card->face(), Face::recording) << "a recording shows whatever the flag says";
    controller.setStateForRendering(State::summarising(), 0, controller.lastSession());
    EXPECT_EQ(card->face(), Face::working);
    controller.setStateForRendering(State::idle(), 0, controller.lastSession());

    // The click both saves the setting and changes the face at once, without a change of the
    // controller's state.
    click(*card->consentButton());
    EXPECT_TRUE(settings().meetingConsentAcknowledged());
    EXPECT_EQ(card->face(), Face::finished);
    EXPECT_TRUE(card->position().isEmpty()) << "one meeting: no pager";
    EXPECT_FALSE(card->olderButton()->isVisibleTo(card.get()));

    // This empties the stored meetings and the last one alike, so nothing is left to show and the
    // face turns idle.
    controller.discardAll();
    EXPECT_EQ(card->face(), Face::idle);
    // This session was never written to the store; the card falls back on the controller's last
    // meeting when the list is empty.
    controller.setStateForRendering(State::idle(), 0, stored(1, QStringLiteral("Last only"), {QStringLiteral("b")}));
    EXPECT_EQ(card->face(), Face::finished) << "the last meeting alone, without a pager";
    EXPECT_EQ(card->current()->title, "Last only");

    controller.setStateForRendering(State::failed(QStringLiteral("gone")), 0, std::nullopt);
    EXPECT_EQ(card->face(), Face::failure);
    // With no last meeting either, dismissing the failure leads to the idle face.
    click(*card->okButton());
    EXPECT_EQ(card->face(), Face::idle);
}

TEST_F(MeetingCard, ThePagerWalksTheMeetingsAndGoesBackToTheNewestWhenTheCountChanges)
{
    MeetingController &controller = meetings({stored(30, QStringLiteral("Oldest"), {QStringLiteral("x")}),
        stored(20, QStringLiteral("Middle"), {QStringLiteral("y")}), stored(10, QStringLiteral("Newest"), {QStringLiteral("z")})});
    acknowledge();
    showOffscreen(*card);
    // Position 1 is the newest meeting, so the order is Newest, Middle, Oldest, and the newer
    // button has nowhere to go.
    EXPECT_EQ(card->position(), "1/3");
    EXPECT_FALSE(card->newerButton()->isEnabled());
    click(*card->olderButton());
    EXPECT_EQ(card->position(), "2/3");
    EXPECT_EQ(card->current()->title, "Middle");
    click(*card->olderButton());
    EXPECT_EQ(card->position(), "3/3");
    EXPECT_FALSE(card->olderButton()->isEnabled());

    // Deleting at 3/3 leaves two meetings. The pager returns to 1/2 and does not stay near the
    // deleted one, and the meeting's file leaves the store too.
    click(*card->deleteButton());
    EXPECT_EQ(card->position(), "1/2");
    EXPECT_EQ(card->current()->title, "Newest");
    EXPECT_EQ(MeetingStore::load(MeetingStore::folder()).size(), 2);

    // A meeting that finishes with a line while the pager reads 2/2.
    click(*card->olderButton());
    click(*card->newButton());
    ASSERT_EQ(controller.state(), State::recording());
    // The cast holds because the fixture installed this fake as the platform's speech engine.
    auto &speech = static_cast<FakeSpeechEngine &>(Platform::shared().get<SpeechEngine>());
    speech.last().final(QStringLiteral("fresh"));
    controller.stop();
    // An empty final flagged as the last one ends the wait that stop() began and adds no line. The
    // meeting is then kept with the single line "fresh", the count goes from 2 to 3, and the pager
    // moves to the newest.
    speech.last().final(QString(), true);
    EXPECT_EQ(card->position(), "1/3");
    EXPECT_EQ(card->current()->transcript(), "fresh");
}

TEST_F(MeetingCard, CopyPutsTheTitleTheSummaryAndTheTranscriptOnTheClipboard)
{
    MeetingSession meeting = stored(1, QStringLiteral("Meeting 3 Sep, 14:30"), {QStringLiteral("one"), QStringLiteral("two")});
    meetings({meeting});
    acknowledge();
    showOffscreen(*card);
    click(*card->copyButton());
    // Without a summary its paragraph and the blank line after it are left out, so no gap shows
    // before the transcript heading.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Meeting 3 Sep, 14:30\n\nTranscript\none\ntwo");
    meeting.summary = QStringLiteral("Short.");
    EXPECT_EQ(MeetingWidget::copyText(meeting), "Meeting 3 Sep, 14:30\n\nShort.\n\nTranscript\none\ntwo");
}

TEST_F(MeetingCard, TheTailKeepsTheLastThreeEntriesAndSaysListeningWithoutAny)
{
    MeetingController &controller = meetings();
    controller.setStateForRendering(State::recording(), 65, std::nullopt);
    EXPECT_TRUE(card->tail().isEmpty());
    // Four lines and a partial make five entries. The tail keeps the last three, the partial
    // counted among them and trimmed.
    controller.transcriber().preview({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
        QStringLiteral("  five  ")});
    EXPECT_EQ(card->tail(), (QStringList {QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("five")}));
}

TEST_F(MeetingCard, TheFailureMessageIsPlainTextInItsTooltip)
{
    MeetingController &controller = meetings();
    const QString message = QStringLiteral("<b>Connection</b> refused & <a href='x'>gone</a>");
    controller.setStateForRendering(State::failed(message), 0, std::nullopt);
    // Qt shows a tooltip that looks like HTML as rich text, so the message is escaped first; its
    // tags then appear as typed and its link stays mere text.
    EXPECT_EQ(card->messageArea()->toolTip(), Qt::convertFromPlainText(message));
    EXPECT_TRUE(card->messageArea()->toolTip().contains(QStringLiteral("&lt;b&gt;")));
}

TEST_F(MeetingCard, TheRecordingDotPulsesFromFullToDimAndBack)
{
    RecordingDot dot(8);
    dot.resize(8, 8);
    showOffscreen(dot);
    EXPECT_EQ(dot.opacity(), 1.0);
    // One way of the pulse is about 0.9 s. The extra 0.05 s puts the readings at 0.95 s and 1.85
    // s, just past each turn, where the opacity is within 0.02 of its extreme.
    advanceSeconds(0.9 + 0.05);
    EXPECT_NEAR(dot.opacity(), RecordingDot::kDimOpacity, 0.02);
    advanceSeconds(0.9);
    EXPECT_NEAR(dot.opacity(), 1.0, 0.02);
    dot.hide();
    showOffscreen(dot);
    EXPECT_EQ(dot.opacity(), 1.0) << "a newly shown dot starts from full";
}

TEST_F(MeetingCard, PicturesOfTheSixFaces)
{
    ScopedRenderMode render;
    MeetingController &controller = meetings({stored(30, QStringLiteral("Meeting 1 Sep, 09:00"), {QStringLiteral("x")}),
        stored(10, QStringLiteral("Meeting 2 Sep, 11:15"), {QStringLiteral("y")})});
    // The consent picture has to come before acknowledge(), since the flag would replace that face
    // by a stored meeting.
    const QImage consent = renderToPng(*card, QStringLiteral("meeting-consent"), Qt::black);
    EXPECT_FALSE(consent.isNull());

    acknowledge();
    controller.discardAll();
    renderToPng(*card, QStringLiteral("meeting-idle"), Qt::black);

    // Five texts become four lines and a partial, more than the tail shows, so the picture has its
    // full three entries.
    controller.transcriber().preview({QStringLiteral("So the migration is blocked on the schema change landing first."),
        QStringLiteral("I can have that up for review tomorrow morning."),
        QStringLiteral("Then we ship Thursday, assuming staging stays green and nobody touches the release branch."),
        QStringLiteral("Sounds good to me."), QStringLiteral("Let's call it")});
    controller.setStateForRendering(State::recording(), 754, std::nullopt);
    EXPECT_EQ(card->tail().size(), 3);
    renderToPng(*card, QStringLiteral("meeting-recording"), Qt::black);

    controller.setStateForRendering(State::summarising(), 754, std::nullopt);
    renderToPng(*card, QStringLiteral("meeting-working"), Qt::black);

    controller.setStateForRendering(State::failed(QStringLiteral(
        "Connection terminated. The sound server went away while the meeting was being recorded, so the capture "
        "stopped. Everything heard until then was kept as a meeting. Start the sound server again and press OK to "
        "record another meeting; nothing more can be heard until then.")), 754, std::nullopt);
    renderToPng(*card, QStringLiteral("meeting-failure"), Qt::black);

    controller.setStateForRendering(State::idle(), 754, std::nullopt);
    // discardAll() removed the earlier files, so two meetings are written again here, 30 and 20
    // minutes old.
    for (const MeetingSession &session : {stored(30, QStringLiteral("Meeting 1 Sep, 09:00"), {QStringLiteral("x")}),
             stored(20, QStringLiteral("Meeting 2 Sep, 11:15"), {QStringLiteral("y")})})
        EXPECT_TRUE(MeetingStore::write(MeetingStore::folder(), session));
    // The card is dropped before the controller it shows is reset. The next controller then reads
    // the store afresh and finds both meetings along with the fixture's.
    card.reset();
    MeetingController::resetSharedForTesting();
    MeetingSession fixture = MeetingController::fixtureSession(std::nullopt);
    // At 25 minutes the fixture falls between the other two, so one step back from the newest
    // reaches it at 2/3, with both pager buttons usable in the picture.
    fixture.startedAt = ReferenceDate::toDateTime(800000000 - 60.0 * 25);
    meetings({fixture});
    acknowledge();
    showOffscreen(*card);
    click(*card->olderButton());
    EXPECT_EQ(card->position(), "2/3");
    EXPECT_EQ(card->current()->title, "Meeting 3 Sep, 14:30");
    renderToPng(*card, QStringLiteral("meeting-finished"), Qt::black);
}
