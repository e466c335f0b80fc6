// Covers decoded off the main thread: one at a time, the newest waiting one kept, the program's
// other background work never held up, and each picture fitted to the size it is shown.
#include "services/CoverDecoder.h"
#include "core/BackgroundJobs.h"
#include "services/ArtworkLoader.h"
#include "support/Wait.h"

#include <QBuffer>
#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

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
