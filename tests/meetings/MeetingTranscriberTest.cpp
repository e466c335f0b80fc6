// The transcriber over the fake engine on virtual time: committing results, rotation, what is
// dropped, the wait for the last phrase, the render hook, and the downmix to 16 kHz mono.
#include "MeetingsFixture.h"

#include <algorithm>

namespace {

// Member order matters here: the base fixture has installed the fake speech engine and the virtual
// clock before this constructor runs, so every test starts with a running transcriber whose
// current request is speech->last().
class MeetingTranscriberTest : public MeetingsFixture
{
protected:
    MeetingTranscriberTest()
    {
        transcriber.prepare([] {});
        // Line times are counted in seconds from this instant. The fixture's wall clock moves with
        // the scheduler, so advancing 3000 ms puts the next line at 3.0.
        transcriber.setStartedAt(WallClock::current());
        transcriber.start();
    }

    QStringList texts() const
    {
        QStringList all;
        for (const MeetingLine &line : transcriber.lines())
            all << line.text;
        return all;
    }

    MeetingTranscriber transcriber;
};

} // namespace

TEST_F(MeetingTranscriberTest, ARepeatedFinalAddsNoLineButClearsThePartial)
{
    FakeSpeechRequest &request = speech->last();
    request.partial(QStringLiteral("go for"));
    EXPECT_EQ(transcriber.partial(), "go for");
    scheduler->advance(3000);
    // The text is trimmed before it is committed, and its time is taken when the final arrives.
    request.final(QStringLiteral("  go forward\n"));
    EXPECT_EQ(texts(), QStringList {QStringLiteral("go forward")});
    EXPECT_EQ(transcriber.lines().first().at, 3.0);
    EXPECT_EQ(transcriber.partial(), "");

    // The same words a second time add no line, and a final that is only white space trims to
    // nothing. Both must still clear the partial, or stale words would stay on show.
    request.partial(QStringLiteral("go forward"));
    request.final(QStringLiteral("go forward"));
    request.partial(QStringLiteral("x"));
    request.final(QStringLiteral(" \n "));
    EXPECT_EQ(texts(), QStringList {QStringLiteral("go forward")});
    EXPECT_EQ(transcriber.partial(), "");
}

TEST_F(MeetingTranscriberTest, AnErrorCommitsTheTrimmedPartial)
{
    speech->last().partial(QStringLiteral("  ten meters \n"));
    speech->last().fail(QStringLiteral("decoder gone"));
    EXPECT_EQ(texts(), QStringList {QStringLiteral("ten meters")});
    EXPECT_EQ(transcriber.partial(), "");
    speech->last().fail(QStringLiteral("again"));
    EXPECT_EQ(texts(), QStringList {QStringLiteral("ten meters")}) << "no partial, nothing to commit";
}

TEST_F(MeetingTranscriberTest, EveryFortyFiveSecondsANewRequestTakesTheAudioAndBuffersMidRotationAreDropped)
{
    const PcmBuffer buffer = tone(48000, 2, 440, 0.5, 0.5);
    transcriber.append(buffer);
    ASSERT_EQ(speech->requests.size(), 1u);
    EXPECT_EQ(speech->requests[0]->appends(), 1);

    // Audio that arrives while the old request is taken and the new one is not yet made.
    speech->onRecognise = [&] { transcriber.append(buffer); };
    // One millisecond short of the rotation there is still one request; the next millisecond makes
    // the second, which pins the boundary exactly.
    scheduler->advance(MeetingTranscriber::kRotationMs - 1);
    EXPECT_EQ(speech->requests.size(), 1u);
    scheduler->advance(1);
    ASSERT_EQ(speech->requests.size(), 2u);
    EXPECT_TRUE(speech->requests[0]->ended());
    // The buffer appended from inside onRecognise reached neither request: the old one still
    // counts its first append and the new one counts none.
    EXPECT_EQ(speech->requests[0]->appends(), 1);
    EXPECT_EQ(speech->requests[1]->appends(), 0);
    // Cleared so that the appends counted below come from the test's own calls alone.
    speech->onRecognise = {};

    transcriber.append(buffer);
    EXPECT_EQ(speech->requests[1]->appends(), 1);
    // The old request's last phrase still arrives and is committed.
    speech->requests[0]->final(QStringLiteral("earlier phrase"), true);
    EXPECT_EQ(texts(), QStringList {QStringLiteral("earlier phrase")});
}

TEST_F(MeetingTranscriberTest, BuffersAfterStopAreDroppedAndALateFinalStillAddsALine)
{
    FakeSpeechRequest &request = speech->last();
    request.partial(QStringLiteral("pending words"));
    transcriber.stop();
    EXPECT_TRUE(request.ended());
    EXPECT_EQ(transcriber.partial(), "") << "stop does not commit";
    EXPECT_TRUE(transcriber.lines().isEmpty());
    transcriber.append(tone(48000, 2));
    EXPECT_EQ(request.appends(), 0);
    // Two full periods would have made two more requests if the rotation timer had outlived
    // stop().
    scheduler->advance(MeetingTranscriber::kRotationMs * 2);
    EXPECT_EQ(speech->requests.size(), 1u) << "no rotation once stopped";

    // A result may arrive after stop() and still becomes a line; it is the next start() that
    // empties the list.
    request.final(QStringLiteral("late"));
    EXPECT_EQ(texts(), QStringList {QStringLiteral("late")});
    transcriber.start();
    EXPECT_TRUE(transcriber.lines().isEmpty());
}

TEST_F(MeetingTranscriberTest, WithoutAStartInstantLinesAreAtZero)
{
    transcriber.setStartedAt(std::nullopt);
    // Five seconds pass, yet the line is at 0.0, because there is no instant to count from.
    scheduler->advance(5000);
    speech->last().final(QStringLiteral("hello"));
    EXPECT_EQ(transcriber.lines().value(0).at, 0.0);
}

TEST_F(MeetingTranscriberTest, FinishingWaitsForTheLastResultElseCommitsThePartialAfterTwoSeconds)
{
    FakeSpeechRequest &first = speech->last();
    first.partial(QStringLiteral("go forward"));
    int finished = 0;
    // The callback waits for a final flagged as the last one, or for 2000 ms, whichever comes
    // first. The first half of this test ends by the flag, the second by the timeout.
    transcriber.finishAudio(2000, [&] { ++finished; });
    EXPECT_TRUE(first.ended());
    EXPECT_EQ(finished, 0);
    first.final(QStringLiteral("go forward ten"), false); // a phrase inside the ending audio
    EXPECT_EQ(finished, 0);
    first.final(QStringLiteral("meters"), true);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(texts(), (QStringList {QStringLiteral("go forward ten"), QStringLiteral("meters")}));
    // This passes the 2000 ms deadline, which must not call back a second time after the last
    // result did.
    scheduler->advance(5000);
    EXPECT_EQ(finished, 1);

    // Starting again empties the lines, so the list compared at the end holds just the phrase
    // committed by the timeout.
    transcriber.stop();
    transcriber.start();
    speech->last().partial(QStringLiteral("  last words "));
    transcriber.finishAudio(2000, [&] { ++finished; });
    scheduler->advance(1999);
    EXPECT_EQ(finished, 1);
    scheduler->advance(1);
    EXPECT_EQ(finished, 2);
    EXPECT_EQ(texts(), QStringList {QStringLiteral("last words")});
}

TEST(MeetingTranscriberPreview, FillsLinesAtTheirIndexAndLeavesTheLastAsPartial)
{
    MeetingTranscriber transcriber;
    // Three texts give two lines, timed 0.0 and 1.0 by their index, and the third becomes the
    // partial. Each call replaces what the one before it left, so an empty list clears both.
    transcriber.preview({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    ASSERT_EQ(transcriber.lines().size(), 2);
    EXPECT_EQ(transcriber.lines()[0].at, 0.0);
    EXPECT_EQ(transcriber.lines()[1].at, 1.0);
    EXPECT_EQ(transcriber.lines()[1].text, "b");
    EXPECT_EQ(transcriber.partial(), "c");
    transcriber.preview({QStringLiteral("only")});
    EXPECT_TRUE(transcriber.lines().isEmpty());
    EXPECT_EQ(transcriber.partial(), "only");
    transcriber.preview({});
    EXPECT_TRUE(transcriber.lines().isEmpty());
    EXPECT_EQ(transcriber.partial(), "");
}

TEST(MeetingDownmix, OneSecondOfStereoToneBecomesSixteenThousandMonoFramesAtTheSameLevel)
{
    // The caller owns the converter and passes it in empty; downmix fills it on first use and
    // keeps it for later buffers of the same format.
    std::unique_ptr<AudioConverter> converter;
    const std::optional<PcmBuffer> out = MeetingTranscriber::downmix(tone(48000, 2), converter);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->sampleRate, 16000);
    EXPECT_EQ(out->channels, 1);
    // 48000 frames at a third of the rate make 16000. The margin of 400 frames leaves room for
    // what a resampler holds back at the edges.
    EXPECT_NEAR(out->frameCount(), 16000, 400);
    const float peak = *std::max_element(out->samples.begin(), out->samples.end());
    // Both channels carry the same sine, so averaging them keeps the peak at 0.5, where adding
    // them would give 1.0.
    EXPECT_NEAR(peak, 0.5, 0.02);
    ASSERT_TRUE(converter);
    AudioConverter *kept = converter.get();

    // The same format reuses the converter; another builds a new one; the target passes through.
    ASSERT_TRUE(MeetingTranscriber::downmix(tone(48000, 2, 440, 0.5, 0.5), converter));
    EXPECT_EQ(converter.get(), kept);
    ASSERT_TRUE(MeetingTranscriber::downmix(tone(44100, 2, 440, 0.5, 0.5), converter));
    EXPECT_EQ(converter->inputRate(), 44100);
    const PcmBuffer target = tone(16000, 1, 440, 0.25, 0.01);
    EXPECT_EQ(MeetingTranscriber::downmix(target, converter)->samples, target.samples);
    // A buffer without samples yields no result at all, not an empty buffer.
    EXPECT_FALSE(MeetingTranscriber::downmix(PcmBuffer {48000, 2, {}}, converter));
}
