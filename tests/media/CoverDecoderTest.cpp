// Covers decoded off the main thread: one at a time, the newest waiting one kept, the program's
// other background work never held up, and each picture fitted to the size it is shown.
#include "services/CoverDecoder.h"
#include "core/BackgroundJobs.h"
#include "services/ArtworkLoader.h"
#include "support/VirtualScheduler.h"
#include "support/Wait.h"

#include <QBuffer>
#include <QCoreApplication>
#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

// Work that holds its thread until let go.
class Gate
{
public:
    void wait()
    {
        std::unique_lock lock(m_mutex);
        m_entered = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
    }
    bool entered()
    {
        std::lock_guard lock(m_mutex);
        return m_entered;
    }
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_entered = false;
    bool m_open = false;
};

QImage marked(int width)
{
    QImage image(width, 1, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

QByteArray png(QSize size)
{
    QImage image(size, QImage::Format_Mono);
    image.fill(0);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

TEST(CoverDecoder, OneCoverIsMadeAtATimeAndOfThoseWaitingOnlyTheNewest)
{
    CoverDecoder covers;
    Gate gate;
    std::atomic<int> running {0}, mostAtOnce {0};
    const auto work = [&](int width, Gate *hold) {
        return [&, width, hold] {
            mostAtOnce = std::max(mostAtOnce.load(), ++running);
            if (hold)
                hold->wait();
            --running;
            return marked(width);
        };
    };
    QList<int> answered; // widths in the order answered, 0 for a null image
    const auto note = [&](const QImage &image) { answered << (image.isNull() ? 0 : image.width()); };

    covers.run(work(1, &gate), note);
    ASSERT_TRUE(waitUntil([&] { return gate.entered(); }));
    covers.run(work(2, nullptr), note);
    covers.run(work(3, nullptr), note);
    EXPECT_EQ(covers.pendingCount(), 2);
    ASSERT_TRUE(waitUntil([&] { return answered.size() == 1; }));
    EXPECT_EQ(answered, QList<int> {0}) << "the second was replaced by the third before it began";

    // The program's other work runs meanwhile: a drop's files are never written behind covers.
    std::atomic<bool> otherWorkRan {false};
    BackgroundJobs::start([&] { otherWorkRan = true; });
    EXPECT_TRUE(waitUntil([&] { return otherWorkRan.load(); }));
    EXPECT_TRUE(answered.size() == 1 && covers.pendingCount() == 2) << "while the first cover is still being made";

    gate.open();
    ASSERT_TRUE(waitUntil([&] { return covers.pendingCount() == 0; }));
    EXPECT_EQ(answered, (QList<int> {0, 1, 3}));
    EXPECT_EQ(mostAtOnce.load(), 1);
}

TEST(CoverDecoder, CoversSwitchedFasterThanTheyCanBeShownAreNotDrawnAndTheLastComesOnceTheySettle)
{
    ScopedVirtualScheduler scheduler;
    CoverDecoder covers;
    std::mutex mutex;
    QList<int> started; // widths whose drawing began
    // A heavy cover: drawn until it is told to stop, then nothing.
    const auto heavy = [&](int width) {
        return [&, width](const std::atomic<bool> &cancelled) {
            {
                std::lock_guard lock(mutex);
                started << width;
            }
            while (!cancelled.load() && width == 1)
                std::this_thread::yield();
            return cancelled.load() ? QImage() : marked(width);
        };
    };
    const auto startedNow = [&] {
        std::lock_guard lock(mutex);
        return started;
    };
    QMap<int, int> answers; // width -> width answered, 0 for a null image
    const int kCovers = 6;
    const qint64 kEveryMs = 300;
    for (int width = 1; width <= kCovers; ++width) {
        if (width > 1)
            scheduler->advance(kEveryMs);
        covers.runDrawn(heavy(width), [&answers, width](const QImage &image) {
            answers[width] = image.isNull() ? 0 : image.width();
        });
        if (width == 1) {
            ASSERT_TRUE(waitUntil([&] { return startedNow().size() == 1; }));
        }
    }
    // The first was stopped by the second; those after waited for the next and were replaced.
    ASSERT_TRUE(waitUntil([&] { return answers.size() == kCovers - 1; }));
    EXPECT_EQ(startedNow(), QList<int> {1});
    scheduler->advance(CoverDecoder::kSettleMs - 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(startedNow(), QList<int> {1});

    scheduler->advance(1);
    ASSERT_TRUE(waitUntil([&] { return answers.size() == kCovers; }));
    EXPECT_EQ(startedNow(), (QList<int> {1, kCovers}));
    for (int width = 1; width <= kCovers; ++width)
        EXPECT_EQ(answers.value(width, -1), width == kCovers ? kCovers : 0) << width;

    // A cover long after the last is drawn at once.
    scheduler->advance(10 * CoverDecoder::kSettleMs);
    std::optional<QImage> alone;
    covers.run([] { return marked(9); }, [&](const QImage &image) { alone = image; });
    ASSERT_TRUE(waitUntil([&] { return alone.has_value(); }));
    EXPECT_EQ(alone->width(), 9);
}

TEST(CoverDecoder, APictureComesOutFittedToTheLargestSizeACoverIsShown)
{
    const struct
    {
        QSize picture;
        QSize shown;
    } cases[] = {
        {{4096, 4096}, {ArtworkLoader::kShownPx, ArtworkLoader::kShownPx}},
        {{4096, 1024}, {ArtworkLoader::kShownPx, ArtworkLoader::kShownPx / 4}},
        {{300, 200}, {300, 200}},
    };
    CoverDecoder covers;
    for (const auto &c : cases) {
        std::optional<QImage> image;
        covers.decode(png(c.picture), [&](const QImage &decoded) { image = decoded; });
        ASSERT_TRUE(waitUntil([&] { return image.has_value(); }));
        EXPECT_EQ(image->size(), c.shown);
    }
}
