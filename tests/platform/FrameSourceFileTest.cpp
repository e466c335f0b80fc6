// The file camera on virtual time: a folder of pictures played at its rate, every frame handed
// over with its own time in the file whether its taker keeps up or not.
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

TEST_F(FrameSourceFileTest, EveryFrameComesWithItsTimeInTheFileHoweverSlowItsTaker)
{
    const struct
    {
        const char *what;
        qint64 takesMs; // how long the taker holds each frame; -1 takes none
    } cases[] = {
        {"a taker that keeps up: the file's pace in real time", 0},
        {"one that holds no frame", -1},
        {"a taker three times too slow: each frame once it took the last", 200},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FrameSourceFile source({folder.path(), false, 15}, *scheduler);
        std::vector<Handed> handed;
        std::shared_ptr<const void> held;
        qint64 releaseAtMs = 0;
        const qint64 openedMs = scheduler->nowMs();
        ASSERT_TRUE(
            source
                .open([&](const FrameSource::Frame &frame) {
                    handed.push_back({greyOf(frame.image), frame.capturedMs - openedMs, scheduler->nowMs() - openedMs});
                    if (c.takesMs >= 0) {
                        held = frame.hold;
                        releaseAtMs = scheduler->nowMs() + c.takesMs;
                    }
                })
                .ok());
        while (scheduler->nowMs() - openedMs < 2000) {
            if (held && scheduler->nowMs() >= releaseAtMs)
                held.reset();
            scheduler->advance(1);
        }
        source.close();
        ASSERT_EQ(handed.size(), size_t(kPictures)) << "the folder does not loop";
        for (int i = 0; i < kPictures; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(handed[size_t(i)].grey, qGray(qRgb(i * 40, i * 40, i * 40))) << "in order, none left out";
            EXPECT_EQ(handed[size_t(i)].capturedMs, std::llround(i * 1000.0 / 15)) << "its time in the file";
            if (c.takesMs <= 0) {
                EXPECT_NEAR(double(handed[size_t(i)].arrivedMs), double(handed[size_t(i)].capturedMs), 1.0);
            } else if (i > 0) {
                // Once the last was taken, within one look of the source.
                const qint64 after = handed[size_t(i)].arrivedMs - handed[size_t(i - 1)].arrivedMs;
                EXPECT_GE(after, c.takesMs);
                EXPECT_LE(after, c.takesMs + FrameSourceFile::kTakenPollMs + 1);
            }
        }
    }
}

TEST_F(FrameSourceFileTest, AFolderPlaysAtFifteenFramesASecondUnlessToldOtherwise)
{
    FrameSourceFile source({folder.path()}, *scheduler);
    std::vector<qint64> captured;
    ASSERT_TRUE(source.open([&](const FrameSource::Frame &frame) { captured.push_back(frame.capturedMs); }).ok());
    scheduler->advance(400);
    ASSERT_GE(captured.size(), 3u);
    EXPECT_EQ(captured[1] - captured[0], 67);
    EXPECT_EQ(captured[2] - captured[0], 133);
}
