// The file camera on virtual time: a folder of pictures played by the clock at its rate, as a
// camera plays: late frames passed over, never waited for, and a new opening going on where the
// last one stopped.
#include "platform/FrameSourceFile.h"
#include "support/VirtualScheduler.h"

#include <QDir>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <optional>

namespace {

constexpr int kPictures = 6;

// Pictures told apart by their grey.
int greyOf(const QImage &image)
{
    return qGray(image.pixel(0, 0));
}

struct Handed
{
    int grey;
    qint64 capturedMs;
    qint64 arrivedMs;
};

class FrameSourceFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        for (int i = 0; i < kPictures; ++i) {
            QImage picture(QSize(16, 12), QImage::Format_RGB32);
            picture.fill(QColor(i * 40, i * 40, i * 40));
            ASSERT_TRUE(picture.save(QDir(folder.path()).filePath(QStringLiteral("%1.png").arg(i))));
        }
    }

    ScopedVirtualScheduler scheduler;
    QTemporaryDir folder;
};

} // namespace

TEST_F(FrameSourceFileTest, FramesComeByTheClockAndALateSourceSkipsToTheNewestDue)
{
    const struct
    {
        const char *what;
        qint64 lookEveryMs; // how often the source gets to run: its thread is busy in between
        std::vector<int> pictures; // the pictures handed over, in order
        std::vector<qint64> capturedMs;
    } cases[] = {
        {"on time: every frame at its time", 1, {0, 1, 2, 3, 4, 5}, {0, 67, 133, 200, 267, 333}},
        // Runs at 0, 100, 200, 300 and 400 ms: the newest frame due each time, with its own
        // time; at 400 the last picture is passed over for the end of the folder.
        {"late: the newest due, the rest passed over", 100, {0, 1, 3, 4}, {0, 67, 200, 267}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FrameSourceFile source({folder.path(), false, 15}, *scheduler);
        std::vector<Handed> handed;
        const qint64 openedMs = scheduler->nowMs();
        ASSERT_TRUE(source
                        .open([&](const FrameSource::Frame &frame) {
                            handed.push_back(
                                {greyOf(frame.image), frame.capturedMs - openedMs, scheduler->nowMs() - openedMs});
                        })
                        .ok());
        scheduler->runDue();
        while (scheduler->nowMs() - openedMs < 1000) {
            scheduler->stall(c.lookEveryMs);
            scheduler->runDue();
        }
        source.close();
        ASSERT_EQ(handed.size(), c.pictures.size()) << "the folder does not loop";
        for (size_t i = 0; i < handed.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(handed[i].grey, qGray(qRgb(c.pictures[i] * 40, c.pictures[i] * 40, c.pictures[i] * 40)));
            EXPECT_EQ(handed[i].capturedMs, c.capturedMs[i]) << "when it was due";
            EXPECT_GE(handed[i].arrivedMs, handed[i].capturedMs);
            EXPECT_LT(handed[i].arrivedMs - handed[i].capturedMs, std::max<qint64>(c.lookEveryMs, 2));
        }
        EXPECT_EQ(source.skipped(), qint64(kPictures) - qint64(c.pictures.size()));
    }
}

TEST_F(FrameSourceFileTest, OpenedAgainItGoesOnFromTheFrameAfterTheLastItGave)
{
    FrameSourceFile source({folder.path(), true, 15}, *scheduler);
    std::vector<int> greys;
    const auto take = [&](const FrameSource::Frame &frame) { greys.push_back(greyOf(frame.image)); };
    ASSERT_TRUE(source.open(take).ok());
    scheduler->advance(150); // pictures 0, 1, 2
    source.close();
    scheduler->advance(5000);
    ASSERT_TRUE(source.open(take).ok());
    scheduler->advance(250); // 3, 4, 5, then the loop's first
    source.close();
    const std::vector<int> expected = {0, 1, 2, 3, 4, 5, 0};
    ASSERT_EQ(greys.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(greys[i], qGray(qRgb(expected[i] * 40, expected[i] * 40, expected[i] * 40))) << i;
    EXPECT_EQ(source.opens(), 2);
}

TEST_F(FrameSourceFileTest, AFolderPlaysAtThirtyFramesASecondUnlessToldOtherwise)
{
    FrameSourceFile source({folder.path()}, *scheduler);
    std::vector<qint64> captured;
    ASSERT_TRUE(source.open([&](const FrameSource::Frame &frame) { captured.push_back(frame.capturedMs); }).ok());
    scheduler->advance(100);
    ASSERT_GE(captured.size(), 3u);
    EXPECT_EQ(captured[1] - captured[0], 33);
    EXPECT_EQ(captured[2] - captured[0], 67);
}

TEST_F(FrameSourceFileTest, AShareKeptPassesOnFramesNeverCloserThanItsPaceInAPhaseThatMovesTheSameEveryRun)
{
    // Three looping seconds at 30 a second, a third kept: frames three or four apart, never
    // closer (a stretch read faster than the share would be judged as a faster camera), not
    // always every third one (a fixed pattern would always miss a picture shown in step with
    // it), and the same ones in every run.
    const auto kept = [&](double share) {
        FrameSourceFile::Options options {folder.path(), true};
        options.keepShare = share;
        FrameSourceFile source(options, *scheduler);
        std::vector<qint64> captured;
        const qint64 openedMs = scheduler->nowMs();
        EXPECT_TRUE(
            source.open([&](const FrameSource::Frame &f) { captured.push_back(f.capturedMs - openedMs); }).ok());
        scheduler->advance(3000);
        source.close();
        return captured;
    };
    const std::vector<qint64> all = kept(1);
    EXPECT_GE(all.size(), 90u);
    const std::vector<qint64> third = kept(1.0 / 3);
    EXPECT_GE(third.size(), 20u);
    EXPECT_LE(third.size(), 40u);
    EXPECT_EQ(kept(1.0 / 3), third);
    std::vector<int> byPlace(3, 0);
    for (const qint64 ms : third)
        ++byPlace[size_t(std::lround(double(ms) * 30 / 1000)) % 3];
    for (const int n : byPlace)
        EXPECT_GT(n, 0) << "frames of every place in a cycle of three";
    for (size_t i = 1; i < third.size(); ++i)
        EXPECT_GE(third[i] - third[i - 1], 99) << "frames " << i - 1 << " and " << i;
}
