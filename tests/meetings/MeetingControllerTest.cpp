// The meeting controller over the fake capture and engine: starting and its failures, the
// clock, finishing into a session, interruptions, the last phrase, quitting mid-meeting, and
// a meeting that ends before the stored ones are read.
#include "MeetingsFixture.h"

#include <QLocale>

namespace {

using State = MeetingController::State;
using MeetingControllerTest = MeetingsFixture;

// Plays the outside world by hand and checks the state, sessions and files the controller ends up
// with. The capture fake answers, fails or interrupts, speech->last() delivers partial and final
// phrases, and the scheduler moves time. A meeting normally runs through record(), some phrases
// and stop(); it closes when a final result arrives with its end flag set, or when
// kLastPhraseWaitMs runs out. An interruption closes it the same way but leaves a failed state.
// texts() reduces a session to its wording, so tests can compare it without line identifiers or
// times.
QStringList texts(const MeetingSession &session)
{
    QStringList all;
    for (const MeetingLine &line : session.lines)
        all << line.text;
    return all;
}

} // namespace

TEST_F(MeetingControllerTest, StartingChecksTheRecogniserAndTheCaptureAndReportsEachFailureAsASentence)
{
    // With no model at all the start fails before the capture is touched, hence the zero starts
    // below. The sentence names the system locale, so the expected text is built from the same
    // locale.
    speech->models.clear();
    MeetingController &controller = meetings();
    controller.start();
    EXPECT_EQ(controller.state(), State::failed(QStringLiteral("No speech recogniser for %1.").arg(QLocale::system().name())));
    EXPECT_EQ(audio->starts, 0);
    // The second half needs a controller that does not carry the failed state of the first.
    MeetingController::resetSharedForTesting();

    speech->models = {QStringLiteral("en_US")};
    // A model is listed but cannot be loaded, which gives a different sentence; the capture is
    // again not started.
    speech->loadFails = true;
    MeetingController &again = meetings();
    again.start();
    EXPECT_EQ(again.state(), State::failed(QStringLiteral("The speech recogniser is not available right now.")));
    EXPECT_EQ(audio->starts, 0);
}

TEST_F(MeetingControllerTest, ACaptureThatFailsToStartLeavesNothingRunning)
{
    // The capture fails after a transcriber has been created, so the failure path has to end that
    // transcriber as well. The capture's own text becomes the failure message unchanged.
    audio->startFailure = QStringLiteral("No such entity");
    MeetingController &controller = meetings();
    controller.start();
    EXPECT_EQ(controller.state(), State::failed(QStringLiteral("No such entity")));
    EXPECT_TRUE(speech->last().ended()) << "the transcriber was stopped";
    // The start tap belongs to a recording that really began, so a failed start gives none.
    EXPECT_EQ(taps->tapsAtMs.size(), 0);

    // startFailure is still set, so this also shows that a missing permission is reported ahead of
    // it. The second start() works straight from the failed state, without clearError() first.
    audio->granted = false;
    controller.start();
    EXPECT_EQ(controller.state(), State::failed(QString::fromLatin1(MeetingRecorder::kNoPermissionMessage)));
    controller.clearError();
    EXPECT_EQ(controller.state(), State::idle());
}

TEST_F(MeetingControllerTest, AStartOrStopWhileAnotherWaitsIsIgnored)
{
    // Holds back the capture's answer, so the first start stays pending. The state is still idle
    // then, so it cannot be what tells the second start() to do nothing.
    audio->answerAtOnce = false;
    MeetingController &controller = meetings();
    controller.start();
    controller.start();
    EXPECT_EQ(audio->starts, 1);
    EXPECT_EQ(controller.state(), State::idle());
    audio->answerStart();
    EXPECT_EQ(controller.state(), State::recording());
    EXPECT_EQ(taps->tapsAtMs.size(), 1);
    // A start during a recording is ignored as well: the capture's count stays at 1.
    controller.start();
    EXPECT_EQ(audio->starts, 1);

    // Leaves an unfinished phrase, so stop() has to wait for the recogniser and the second stop()
    // and the interruption arrive during that wait.
    speech->last().partial(QStringLiteral("hello there"));
    controller.stop();
    controller.stop();
    audio->interrupt(QStringLiteral("gone")); // already stopped: no second finish
    scheduler->advance(MeetingController::kLastPhraseWaitMs);
    EXPECT_EQ(controller.state(), State::idle());
    // One session, made from the partial phrase; a second finish would have listed another.
    EXPECT_EQ(controller.sessions().size(), 1);
}

TEST_F(MeetingControllerTest, TheClockTicksEachSecondAndTheSessionLastsItsLastTick)
{
    MeetingController &controller = meetings();
    record(controller);
    // Ticks fall on whole seconds since the start: 999 ms gives 0, 1000 ms gives 1, and 2500 ms in
    // total gives 2.
    scheduler->advance(999);
    EXPECT_EQ(controller.elapsed(), 0);
    scheduler->advance(1);
    EXPECT_EQ(controller.elapsed(), 1);
    scheduler->advance(1500);
    EXPECT_EQ(controller.elapsed(), 2);
    speech->last().final(QStringLiteral("one line"));
    EXPECT_EQ(controller.runningTranscript(), QStringList {QStringLiteral("one line")});
    // A partial phrase is shown after the final lines with its outer white space and line feeds
    // trimmed, so this one reads "two".
    speech->last().partial(QStringLiteral(" \n two \n"));
    EXPECT_EQ(controller.runningTranscript(), (QStringList {QStringLiteral("one line"), QStringLiteral("two")}));

    controller.stop();
    // The final result replaces the partial "two" instead of following it. The end flag closes the
    // meeting at once, without the scheduler moving.
    speech->last().final(QStringLiteral("two words"), true);
    EXPECT_EQ(controller.state(), State::idle());
    ASSERT_TRUE(controller.lastSession());
    // 2500 ms have passed, yet the duration is that of the last tick and not 2.5.
    EXPECT_EQ(controller.lastSession()->duration, 2.0);
    EXPECT_EQ(controller.lastSession()->title, "Meeting 3 Sep, 14:30") << "the instant it started";
    EXPECT_EQ(texts(*controller.lastSession()), (QStringList {QStringLiteral("one line"), QStringLiteral("two words")}));
    EXPECT_EQ(controller.elapsed(), 2.0) << "left at its last value";
    EXPECT_EQ(taps->alignmentTapsAtMs.size(), 1);
}

TEST_F(MeetingControllerTest, AnInterruptionAfterTwoLinesFailsWithTheSessionFirstAndWritten)
{
    MeetingController &controller = meetings();
    record(controller);
    scheduler->advance(4000);
    speech->last().final(QStringLiteral("first line"));
    speech->last().final(QStringLiteral("second line"));
    audio->interrupt(QStringLiteral("Connection terminated"));
    // The capture is gone; the recogniser's end of the audio gives nothing more.
    speech->last().final(QString(), true);

    // The failure is reported although the meeting was kept: what was heard before the
    // interruption is listed and stored like any other session.
    EXPECT_EQ(controller.state(), State::failed(QStringLiteral("Connection terminated")));
    ASSERT_EQ(controller.sessions().size(), 1);
    const MeetingSession &session = controller.sessions().first();
    EXPECT_EQ(controller.lastSession(), session);
    EXPECT_EQ(texts(session), (QStringList {QStringLiteral("first line"), QStringLiteral("second line")}));
    EXPECT_EQ(storedFiles(), QStringList {MeetingStore::fileName(session.id)});
    // Reading the folder back gives an equal session, so nothing is lost on the way through the
    // file.
    EXPECT_EQ(MeetingStore::load(MeetingStore::folder()), QList<MeetingSession> {session});
}

TEST_F(MeetingControllerTest, AMeetingWithoutLinesReturnsToIdleAndWritesNothing)
{
    MeetingController &controller = meetings();
    record(controller);
    scheduler->advance(3000);
    controller.stop();
    // An empty result with the end flag closes the meeting without adding a line. With no lines
    // there is no session to list and no file to write.
    speech->last().final(QString(), true);
    EXPECT_EQ(controller.state(), State::idle());
    EXPECT_TRUE(controller.sessions().isEmpty());
    EXPECT_FALSE(controller.lastSession());
    EXPECT_TRUE(storedFiles().isEmpty());
}

TEST_F(MeetingControllerTest, TheLastPhraseIsKeptWhenNoFinalResultComesWithinTwoSeconds)
{
    MeetingController &controller = meetings();
    record(controller);
    // No final result follows, so this partial is the sole source for the line expected at the
    // end.
    speech->last().partial(QStringLiteral("and that is all"));
    controller.stop();
    EXPECT_TRUE(audio->stops > 0);
    // The capture has already been stopped, but the state stays at recording up to the last
    // millisecond of the wait. The next millisecond ends it and turns the partial into a line.
    scheduler->advance(MeetingController::kLastPhraseWaitMs - 1);
    EXPECT_EQ(controller.state(), State::recording()) << "still waiting for the recogniser";
    scheduler->advance(1);
    EXPECT_EQ(controller.state(), State::idle());
    ASSERT_TRUE(controller.lastSession());
    EXPECT_EQ(texts(*controller.lastSession()), QStringList {QStringLiteral("and that is all")});
}

TEST_F(MeetingControllerTest, QuittingWhileRecordingFinishesTheMeetingAndWritesIt)
{
    MeetingController &controller = meetings();
    record(controller);
    speech->last().final(QStringLiteral("said before quitting"));
    speech->last().partial(QStringLiteral("half a"));
    // Cannot wait for the recogniser: neither the scheduler nor a last result moves here, so the
    // meeting must be closed and its file written before the call returns. The partial "half a" is
    // kept as a line after the final one.
    controller.finishBeforeQuit();
    EXPECT_EQ(controller.state(), State::idle());
    ASSERT_EQ(storedFiles().size(), 1);
    ASSERT_EQ(MeetingStore::load(MeetingStore::folder()).size(), 1);
    EXPECT_EQ(texts(MeetingStore::load(MeetingStore::folder()).first()),
        (QStringList {QStringLiteral("said before quitting"), QStringLiteral("half a")}));
}

TEST_F(MeetingControllerTest, WithTranscriptsNotKeptTheMeetingIsListedButNotWritten)
{
    // Affects just the file: the session is still made and listed in memory.
    Settings::shared().setMeetingKeepTranscripts(false);
    MeetingController &controller = meetings();
    record(controller);
    speech->last().final(QStringLiteral("off the record"));
    controller.stop();
    speech->last().final(QString(), true);
    EXPECT_EQ(controller.sessions().size(), 1);
    EXPECT_TRUE(storedFiles().isEmpty());
}

TEST_F(MeetingControllerTest, AMeetingThatEndsBeforeTheStoredOnesAreReadIsMergedIntoThem)
{
    MeetingSession stored;
    stored.id = QUuid::createUuid();
    stored.title = QStringLiteral("Meeting 1 Sep, 09:00");
    // Two days before the fixture's present, so the stored meeting sorts after the one recorded
    // below.
    stored.startedAt = clock->now().addDays(-2);
    stored.lines = {{QUuid::createUuid(), 1, QStringLiteral("older")}};
    ASSERT_TRUE(MeetingStore::write(MeetingStore::folder(), stored));

    // No event is processed until the meeting is over, so the read's answer comes after it.
    MeetingController &controller = MeetingController::shared();
    record(controller);
    speech->last().final(QStringLiteral("newer"));
    controller.stop();
    speech->last().final(QString(), true);
    // Makes sure the read is still open once the meeting is over; otherwise the test would not
    // reach the merge at all.
    ASSERT_TRUE(controller.isLoading());
    ASSERT_TRUE(waitUntil([&] { return !controller.isLoading(); }));

    // The answer of the read must join the list and not replace it. The newer meeting stays first,
    // and lastSession() keeps pointing to it and not to the stored one.
    ASSERT_EQ(controller.sessions().size(), 2);
    EXPECT_EQ(texts(controller.sessions()[0]), QStringList {QStringLiteral("newer")});
    EXPECT_EQ(controller.sessions()[1], stored);
    EXPECT_EQ(controller.lastSession(), controller.sessions()[0]);
}
