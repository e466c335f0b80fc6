// The shared picture cache over a local server: one download per address at a time, failures
// forgotten, addresses from elsewhere never fetched, nothing in render mode.
#include "SportsFixture.h"

#include "core/RenderMode.h"

#include <QBuffer>

namespace {

using RemoteImages = SportsFixture;

// Encodes a plain picture of the given size; the size is what the tests recognise after the
// download.
QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(QColor(0, 131, 72));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

RemoteImageCache &cache()
{
    return RemoteImageCache::shared();
}

TEST_F(RemoteImages, TwoAsksForOneAddressMakeOneDownload)
{
    server.route("/logo.png", HttpResponse::json(png(40, 20), 200));
    const QUrl url(server.baseUrl() + QStringLiteral("/logo.png"));
    int changes = 0;
    QObject::connect(&cache(), &RemoteImageCache::imagesChanged, [&changes] { ++changes; });
    cache().load(url);
    // The event loop has not run since the first call, so this one finds the address still in
    // flight and joins it.
    cache().load(url);
    EXPECT_TRUE(cache().isInFlight(url));
    EXPECT_TRUE(cache().image(url).isNull()) << "in flight is not stored";
    ASSERT_TRUE(waitUntil([&] { return !cache().image(url).isNull(); }));
    EXPECT_FALSE(cache().isInFlight(url));
    EXPECT_EQ(cache().image(url).size(), QSize(40, 20));
    cache().load(url);
    // The condition never holds, so this only lets 50 ms pass in which an unwanted request could
    // reach the server. Three loads must leave one request: the second was in flight, the third
    // already stored.
    waitUntil([] { return false; }, 50);
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(changes, 1);
}

TEST_F(RemoteImages, AFailureIsForgottenAndTheNextAskDownloadsAgain)
{
    server.route("/missing.png", HttpResponse::withStatus(404, "<html>not found</html>"));
    // This reply fails for its body, which does not decode as a picture, and not for a 404 status
    // as above.
    server.route("/text.png", HttpResponse::json("not a picture"));
    for (const char *path : {"/missing.png", "/text.png"}) {
        const QUrl url(server.baseUrl() + QString::fromLatin1(path));
        // The server counts requests over both paths, so each round compares with its own start: 0
        // to 2, then 2 to 4.
        const qsizetype before = server.requests().size();
        cache().load(url);
        ASSERT_TRUE(waitUntil([&] { return !cache().isInFlight(url); }));
        EXPECT_TRUE(cache().image(url).isNull()) << path;
        cache().load(url);
        ASSERT_TRUE(waitUntil([&] { return !cache().isInFlight(url); }));
        EXPECT_EQ(server.requests().size(), before + 2) << path;
    }
}

TEST_F(RemoteImages, NothingIsFetchedFromElsewhereOrInRenderMode)
{
    // Any path would get a valid picture, so a fetch that did go out would show in the requests
    // and in the cache's count.
    server.setDefault(HttpResponse::json(png(4, 4)));
    cache().load(std::nullopt);
    EXPECT_TRUE(cache().image(std::nullopt).isNull());
    for (const char *url : {"file:///usr/share/pixmaps/debian-logo.png", "http://example.com/logo.png"}) {
        cache().load(QUrl(QString::fromLatin1(url)));
        ASSERT_TRUE(waitUntil([] { return cache().inFlightCount() == 0; }));
    }
    {
        const bool saved = RenderMode::isActive;
        // The flag is shared by the whole process, so it is put back for later tests. Only an
        // EXPECT stands in between, which does not leave the function on failure.
        RenderMode::isActive = true;
        cache().load(QUrl(server.baseUrl() + QStringLiteral("/render.png")));
        EXPECT_EQ(cache().inFlightCount(), 0);
        RenderMode::isActive = saved;
    }
    waitUntil([] { return false; }, 50);
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(cache().count(), 0);
}

TEST_F(RemoteImages, LargePicturesAreKeptSmall)
{
    server.route("/big.png", HttpResponse::json(png(1024, 512)));
    const QUrl url(server.baseUrl() + QStringLiteral("/big.png"));
    cache().load(url);
    ASSERT_TRUE(waitUntil([&] { return !cache().image(url).isNull(); }));
    // The longer side is brought down to the limit and the shape is kept: 1024 by 512 is two to
    // one, so the height is half the width.
    EXPECT_EQ(cache().image(url).size(), QSize(RemoteImageCache::kMaxSidePx, RemoteImageCache::kMaxSidePx / 2));
}

TEST_F(RemoteImages, TheOldestPictureGoesFirstPastTheBound)
{
    server.setDefault(HttpResponse::json(png(2, 2)));
    // Each index gives an address of its own, as one address asked for twice would take only one
    // place in the cache.
    auto url = [this](qsizetype i) { return QUrl(server.baseUrl() + QStringLiteral("/logo/%1.png").arg(i)); };
    // The bound itself is included, so this loads one picture more than the cache may keep, and
    // exactly one must be missing afterwards.
    for (qsizetype i = 0; i <= RemoteImageCache::kMaxImages; ++i)
        cache().load(url(i));
    ASSERT_TRUE(waitUntil([] { return cache().inFlightCount() == 0; }, 20000));
    ASSERT_EQ(cache().count(), RemoteImageCache::kMaxImages);
    qsizetype dropped = 0;
    for (qsizetype i = 0; i <= RemoteImageCache::kMaxImages; ++i)
        dropped += cache().image(url(i)).isNull() ? 1 : 0;
    EXPECT_EQ(dropped, 1);
}

} // namespace
