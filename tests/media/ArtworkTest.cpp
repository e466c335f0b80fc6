// Album artwork: the accent colour, the download rules, and which item a picture belongs to.
#include "MediaFixture.h"
#include "core/Paths.h"
#include "services/ArtworkAccent.h"
#include "services/ArtworkLoader.h"
#include "support/FakeHttpServer.h"
#include "support/VirtualScheduler.h"
#include "support/Wait.h"

#include <QBuffer>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>

namespace {

// The fixtures are served over plain http on this machine, which only tests allow.
class LoopbackHttpAllowed
{
public:
    // The permission is one program-wide switch, not a count: the destructor turns it off whatever
    // it was before. Two of these must therefore not overlap, or the first to end takes the
    // permission from the other.
    LoopbackHttpAllowed() { ArtworkLoader::setLoopbackHttpAllowed(true); }
    ~LoopbackHttpAllowed() { ArtworkLoader::setLoopbackHttpAllowed(false); }
};

// Holding the permission as a member gives it to every test on this fixture from before its body
// until after it. Tests written with plain TEST have no such member and take the permission
// themselves when they need it.
class ArtworkTest : public MediaFixture
{
    LoopbackHttpAllowed m_loopback;
};

// RGB32 has no alpha channel, so a transparent colour keeps its transparency only when the caller
// passes a format such as ARGB32.
QImage filled(const QColor &colour, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(4, 4, format);
    image.fill(colour);
    return image;
}

// Loads through a loader and waits for its answer.
QImage load(ArtworkLoader &loader, const QString &url)
{
    // The optional tells "answered with a null image" from "not answered yet". Without it a
    // refused or failed load would look like one still under way, and the wait would run to its
    // timeout.
    std::optional<QImage> result;
    loader.load(QUrl(url), [&](const QImage &image) { result = image; });
    EXPECT_TRUE(waitUntil([&] { return result.has_value(); }, 15000));
    return result.value_or(QImage());
}

// Servers on 127.0.0.1, each its own origin, that accept connections and never say a word (not
// even their half of a TLS handshake). They count the connections open at each moment.
class SilentServers
{
    Q_DISABLE_COPY_MOVE(SilentServers)

public:
    explicit SilentServers(int count)
    {
        // Servers and sockets deliver their signals through the event loop of the thread they live
        // in. The context moves before anything is created under it, so its children are made in
        // m_thread and accept connections even while the test's own thread is busy.
        m_context.moveToThread(&m_thread);
        m_thread.start();
        // The blocking call returns only once every server listens and its port is noted. After
        // that m_ports is no longer written, so ports() can read it from the test's thread without
        // a lock.
        QMetaObject::invokeMethod(
            &m_context,
            [this, count] {
                for (int i = 0; i < count; ++i) {
                    auto *server = new QTcpServer(&m_context);
                    // Port 0 lets the system pick a free port. Each server gets a different one,
                    // and a different port makes a different origin.
                    server->listen(QHostAddress::LocalHost, 0);
                    m_ports << server->serverPort();
                    QObject::connect(server, &QTcpServer::newConnection, server, [this, server] {
                        // One signal can stand for several waiting connections, so the queue is
                        // emptied each time. A connection left in it would be missing from both
                        // counts.
                        while (QTcpSocket *socket = server->nextPendingConnection()) {
                            // This total only grows, while m_open falls again on a disconnect.
                            // Together they tell a connection that was closed from one that was
                            // never made.
                            ++m_accepted;
                            ++m_open;
                            QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                                --m_open;
                                // The socket is still sending its own signal here, so it is
                                // deleted later from the event loop and not at once.
                                socket->deleteLater();
                            });
                        }
                    });
                }
            },
            Qt::BlockingQueuedConnection);
    }
    ~SilentServers()
    {
        // Servers and sockets have to be destroyed in the thread they live in, and that needs its
        // event loop still running. Hence the order: delete the children and wait for it, then
        // quit the loop, then wait for the thread to end.
        QMetaObject::invokeMethod(
            &m_context, [this] { qDeleteAll(m_context.children()); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    QList<quint16> ports() const { return m_ports; }
    int accepted() const { return m_accepted; }
    int open() const { return m_open; }

private:
    // Members are destroyed in reverse order, so the context goes before the thread object. By
    // then the destructor has already ended the thread.
    QThread m_thread;
    QObject m_context;
    QList<quint16> m_ports;
    // Both counters are written in the server thread and read in the test's thread while
    // connections come and go, so they are atomic.
    std::atomic<int> m_accepted {0};
    std::atomic<int> m_open {0};
};

} // namespace

TEST(ArtworkAccent, PushesTheAverageTowardsASaturatedNeverDarkColour)
{
    struct Case
    {
        const char *what;
        QImage image;
        std::optional<QColor> accent;
    };
    // One red and one blue pixel average to (127.5, 0, 127.5): hue 300, saturation 1, brightness
    // 0.5. Neither pixel has that hue, so picking one of the two instead of averaging would fail.
    // The brightness of 0.5 is expected to come out as 0.75.
    QImage halves(2, 1, QImage::Format_RGB32);
    halves.setPixelColor(0, 0, QColor(255, 0, 0));
    halves.setPixelColor(1, 0, QColor(0, 0, 255));
    // For (128, 64, 64) the saturation is (128 - 64) / 128 = 0.5 and the brightness 128 / 255,
    // about 0.5; the accent is expected at 0.95 and 0.75. Black and white have no saturation to
    // raise, so they must stay grey and white and not gain a hue.
    const Case cases[] = {
        {"black gives grey of brightness 0.55", filled(Qt::black), QColor::fromHsvF(0, 0, 0.55f)},
        {"white stays white", filled(Qt::white), QColor(Qt::white)},
        {"saturation 0.5 and brightness 0.5", filled(QColor(128, 64, 64)), QColor::fromHsvF(0, 0.95f, 0.75f)},
        {"the area average", halves, QColor::fromHsvF(300 / 360.0f, 1, 0.75f)},
        {"transparent pixels count as black", filled(Qt::transparent, QImage::Format_ARGB32),
            QColor::fromHsvF(0, 0, 0.55f)},
        {"no pixels", QImage(), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto accent = ArtworkAccent::dominantAccent(c.image);
        ASSERT_EQ(accent.has_value(), c.accent.has_value());
        // Both sides are known to be empty here, so there is no colour to compare and reading
        // either would be invalid.
        if (!accent)
            continue;
        // One step of an 8-bit channel is 1/255, about 0.004, so 0.01 forgives rounding by a step
        // or two but not a different colour.
        EXPECT_NEAR(accent->redF(), c.accent->redF(), 0.01);
        EXPECT_NEAR(accent->greenF(), c.accent->greenF(), 0.01);
        EXPECT_NEAR(accent->blueF(), c.accent->blueF(), 0.01);
        // The accent is opaque even when it was made from fully transparent pixels.
        EXPECT_EQ(accent->alphaF(), 1);
    }
}

TEST(ArtworkLoader, ASilentServersConnectionsCloseAtTheDeadlineAndOnlyAFewAreOpenAtOnce)
{
    // A player cycling its artwork through origins that accept and never answer.
    ScopedVirtualScheduler scheduler;
    // There must be more origins than kMaxInFlight, or nothing would have to wait and the checks
    // on the limit would prove nothing.
    constexpr int kOrigins = 12;
    SilentServers silent(kOrigins);
    ArtworkLoader loader;
    int answered = 0;
    for (const quint16 port : silent.ports()) {
        // Qt limits parallel connections for each host and port by itself. A separate port per
        // address keeps that limit out of play, so a cap seen here is the loader's own.
        loader.load(QUrl(QStringLiteral("https://127.0.0.1:%1/cover.png").arg(port)), [&](const QImage &image) {
            EXPECT_TRUE(image.isNull());
            ++answered;
        });
    }
    ASSERT_TRUE(waitUntil([&] { return silent.accepted() == ArtworkLoader::kMaxInFlight; }));
    // The condition cannot become true, so this simply lets events run for a while. One connection
    // too many would turn up in that time and break the next checks.
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(silent.accepted(), ArtworkLoader::kMaxInFlight) << "the others wait their turn";
    EXPECT_EQ(silent.open(), ArtworkLoader::kMaxInFlight);
    EXPECT_EQ(answered, 0);

    // The deadline runs on the virtual clock, so no real waiting is needed. One advance has to
    // answer all twelve loads, those still waiting their turn included; they get no fresh deadline
    // of their own.
    scheduler->advance(ArtworkLoader::kDeadlineMs);
    EXPECT_TRUE(waitUntil([&] { return answered == kOrigins; }));
    // Past the deadline every connection is closed, not kept for Qt's two minutes.
    EXPECT_TRUE(waitUntil([&] { return silent.open() == 0; })) << silent.open() << " still open";
    EXPECT_EQ(loader.pendingCount(), 0);
}

TEST(ArtworkLoader, FetchesOnlyAllowedAddressesAnsweredWith2xxWithinTheCap)
{
    // The fake server speaks plain http on this machine, which the loader refuses without this
    // permission.
    LoopbackHttpAllowed loopback;
    FakeHttpServer server;
    const QByteArray picture = MediaFixture::png(Qt::green);
    server.route("/ok.png", HttpResponse::json(picture, 200));
    server.route("/created.png", HttpResponse::json(picture, 203));
    // The error answers carry a perfectly good picture, so a null result can only come from the
    // status code.
    server.route("/missing.png", HttpResponse::json(picture, 404));
    server.route("/error.png", HttpResponse::json(picture, 500));
    server.route("/junk.png", HttpResponse::json("not an image"));
    // The body begins with a valid picture and is longer than kMaxBytes by exactly that picture's
    // size, so its length is the reason for refusal.
    server.route("/huge.png", HttpResponse::json(picture + QByteArray(ArtworkLoader::kMaxBytes, '\0')));
    ArtworkLoader loader;
    struct Case
    {
        QString url;
        bool image;
    };
    const Case cases[] = {
        {server.baseUrl() + QStringLiteral("/ok.png"), true},
        {server.baseUrl() + QStringLiteral("/created.png"), true},
        {server.baseUrl() + QStringLiteral("/missing.png"), false},
        {server.baseUrl() + QStringLiteral("/error.png"), false},
        {server.baseUrl() + QStringLiteral("/junk.png"), false},
        {server.baseUrl() + QStringLiteral("/huge.png"), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(!load(loader, c.url).isNull(), c.image) << c.url.toStdString();
    // Each of the six addresses was asked exactly once: the four failures were judged by their
    // answers, and none was tried again.
    EXPECT_EQ(server.requests().size(), 6);

    // Loopback http is allowed at this point, yet http to another host stays refused, and so does
    // ftp to this very machine. The permission widens neither the hosts nor the other schemes.
    for (const char *refused : {"http://example.org/a.png", "file:///etc/passwd", "ftp://127.0.0.1/a.png", "data:,x"})
        EXPECT_FALSE(ArtworkLoader::isAllowed(QUrl(QString::fromUtf8(refused)))) << refused;
    EXPECT_TRUE(ArtworkLoader::isAllowed(QUrl(QStringLiteral("https://i.example.org/a.png"))));
    // A refused address still gets its callback, with a null image, so a caller waiting for the
    // answer is not left hanging.
    EXPECT_TRUE(load(loader, QStringLiteral("http://example.org/a.png")).isNull());
    EXPECT_EQ(server.requests().size(), 6);
}

TEST(ArtworkLoader, FetchesHttpsWithTheUsualChecksAndPlainHttpNeverByDefault)
{
    FakeHttpServer secure(FakeHttpServer::Transport::Tls);
    // A server that failed to start would also lead to a null image, and the certificate check
    // below would then pass for the wrong reason.
    ASSERT_TRUE(secure.isListening());
    secure.route("/cover.png", HttpResponse::json(MediaFixture::png(Qt::green), 200));
    FakeHttpServer plain;
    plain.route("/cover.png", HttpResponse::json(MediaFixture::png(Qt::green), 200));
    // A loader per phase: a network manager keeps connections, and what it learnt, a while.
    {
        ArtworkLoader loader;
        EXPECT_TRUE(load(loader, secure.baseUrl() + QStringLiteral("/cover.png")).isNull())
            << "a certificate nobody vouches for";
    }
    {
        // The certificate is trusted before the loader exists and only within this block, so the
        // first loader's refusal and this one's success differ by that trust alone.
        TrustedCertificate trusted(secure.certificate());
        ArtworkLoader loader;
        EXPECT_EQ(load(loader, secure.baseUrl() + QStringLiteral("/cover.png")).pixelColor(1, 1), QColor(Qt::green));
    }

    // A player may name any address; one to a local service is never asked.
    EXPECT_FALSE(ArtworkLoader::isAllowed(QUrl(plain.baseUrl() + QStringLiteral("/cover.png"))));
    ArtworkLoader loader;
    EXPECT_TRUE(load(loader, plain.baseUrl() + QStringLiteral("/cover.png")).isNull());
    // The null image above could also come from a failed download; the empty request list shows
    // that nothing was sent at all.
    EXPECT_TRUE(plain.requests().isEmpty());
}

TEST_F(ArtworkTest, SpotifyArtworkIsAskedOncePerItemAndDownloadedFromTheTrimmedAddress)
{
    FakeHttpServer server;
    server.route("/art.png", HttpResponse::json(png(QColor(200, 40, 40)), 200));
    // The player's answer ends with a newline, as script output does. It has to be trimmed before
    // it becomes an address; the request path checked below would otherwise not be exactly
    // /art.png.
    players->answers[{PlayerRequest::Kind::Artwork, MediaSource::Spotify}] = server.baseUrl() + "/art.png\n";
    Settings::shared().setPreferredMediaSource(QStringLiteral("spotify"));
    players->running = {MediaSource::Spotify};
    playerAnswers(MediaSource::Spotify, answer(QStringLiteral("playing"), QStringLiteral("Song"), 1000));
    MediaController &controller = media();
    scheduler->runDue();
    ASSERT_TRUE(waitUntil([&] { return !controller.artwork().isNull(); }));
    EXPECT_EQ(server.requests().first().path, QByteArray("/art.png"));
    EXPECT_NE(controller.rawAccent(), MediaController::kInitialAccent);

    // The second poll reads the same item again. That makes two queries but must not lead to a
    // second artwork request.
    scheduler->advance(MediaController::kPollIntervalMs);
    scheduler->runDue();
    EXPECT_EQ(scripts(PlayerRequest::Kind::Query).size(), 2);
    EXPECT_EQ(scripts(PlayerRequest::Kind::Artwork).size(), 1) << "this item's artwork is already shown";

    // Switching the tint off makes accent() white but leaves rawAccent() alone, so switching it on
    // again brings the colour back without another download.
    Settings::shared().setAlbumArtTint(false);
    EXPECT_EQ(controller.accent(), QColor(Qt::white));
    Settings::shared().setAlbumArtTint(true);
    EXPECT_EQ(controller.accent(), controller.rawAccent());

    // Cleared, then the same item again: its artwork is fetched afresh.
    players->running.clear();
    // The next poll finds no running player and clears the item. Clearing must also forget that
    // its artwork was already asked for, or the same song would come back without a cover.
    scheduler->advance(MediaController::kPollIntervalMs);
    ASSERT_FALSE(controller.track());
    players->running = {MediaSource::Spotify};
    scheduler->advance(MediaController::kPollIntervalMs);
    scheduler->runDue();
    EXPECT_EQ(scripts(PlayerRequest::Kind::Artwork).size(), 2);
}

TEST_F(ArtworkTest, ADownloadThatFinishesAfterTheItemChangedIsDropped)
{
    FakeHttpServer server;
    server.route("/old.png", HttpResponse::json(png(Qt::red), 200));
    MediaController &controller = media();
    players->push(spotifyPush(QStringLiteral("Playing"), QStringLiteral("Old"), server.baseUrl() + "/old.png"));
    // The second push comes before the event loop has had a chance to run, so the first item's
    // download cannot have finished yet.
    players->push(spotifyPush(QStringLiteral("Playing"), QStringLiteral("New")));
    // Changing the item does not take the old load out of the count. It runs to its end, and its
    // result is dropped then.
    ASSERT_EQ(controller.artworkLoadsInFlight(), 1);
    ASSERT_TRUE(waitUntil([&] { return controller.artworkLoadsInFlight() == 0; }));
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(controller.artwork().isNull()) << "the old item's picture must not show on the new item";
    EXPECT_EQ(controller.rawAccent(), MediaController::kInitialAccent);
}

TEST_F(ArtworkTest, MusicArtworkIsReadOnlyFromTheUniqueFileItWasGiven)
{
    // The foreign file holds a valid red picture, so an empty cover in the second round means the
    // path was refused and not that the file was unreadable.
    QTemporaryDir elsewhere;
    const QString foreign = elsewhere.filePath(QStringLiteral("art.png"));
    {
        QFile file(foreign);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(png(Qt::red));
    }
    for (bool answersItsOwnPath : {true, false}) {
        SCOPED_TRACE(answersItsOwnPath ? "the path it was given" : "another path");
        // A fresh controller for each round keeps the blue cover of the first from being taken for
        // a result of the second.
        MediaController::resetSharedForTesting();
        QString given;
        players->respond = [&](const PlayerRequest &request) -> std::optional<QString> {
            if (request.kind == PlayerRequest::Kind::Query)
                return answer(QStringLiteral("playing"), QStringLiteral("Tune"), 100);
            if (request.kind != PlayerRequest::Kind::Artwork)
                return QString();
            // Music writes the picture into the file and answers with its path.
            given = request.artworkPath;
            // The picture is written to the given file in both rounds. Only the answered path
            // differs, so that path alone decides whether a cover shows.
            QFile file(given);
            if (!file.open(QIODevice::WriteOnly))
                return QString();
            file.write(png(Qt::blue));
            return (answersItsOwnPath ? given : foreign) + QLatin1Char('\n');
        };
        Settings::shared().setPreferredMediaSource(QStringLiteral("music"));
        players->running = {MediaSource::Music};
        MediaController &controller = media();
        // The artwork request follows from the query's answer, so the due work is run twice before
        // the checks.
        scheduler->runDue();
        scheduler->runDue();
        EXPECT_TRUE(given.startsWith(Paths::temporaryDir() + QStringLiteral("/quillbeam-artwork-")));
        // This is checked before the wait for the cover, so the picture must have been read from
        // the file by now and cannot be fetched from it later.
        EXPECT_FALSE(QFileInfo::exists(given)) << "the file goes with its request";
        if (answersItsOwnPath)
            EXPECT_TRUE(waitUntil([&] { return controller.artwork().pixelColor(0, 0) == QColor(Qt::blue); }));
        else
            EXPECT_TRUE(controller.artwork().isNull()) << "only the file we named is read";
    }
}

TEST_F(ArtworkTest, ABridgeItemsWebArtworkIsFetchedOncePerItemAndNeverShownOnTheNextItem)
{
    FakeHttpServer server;
    server.route("/a.png", HttpResponse::json(png(Qt::red), 200));
    server.route("/b.png", HttpResponse::json(png(Qt::blue), 200));
    FakeBridge bridge;
    withBridge(bridge);
    MediaController &controller = media();
    const auto emitLine
        = [](const QByteArray &line) { SystemTunewire::shared().send(FakeBridge::emitCommand(line + '\n')); };
    const QByteArray a = R"({"title":"A","playing":true,"artworkUrl":")" + server.baseUrl().toUtf8() + R"(/a.png"})";
    emitLine(a);
    ASSERT_TRUE(waitUntil([&] { return !controller.artwork().isNull(); }));
    EXPECT_EQ(controller.artwork().pixelColor(0, 0), QColor(Qt::red));
    emitLine(a);
    emitLine(R"({"title":"A","playing":false,"artworkUrl":")" + server.baseUrl().toUtf8() + R"(/a.png"})");
    // Lines are handled in order. Once the pause from the last line shows, the repeated line
    // before it has been handled too, and the request count is final for all three.
    ASSERT_TRUE(waitUntil([&] { return !controller.isPlaying(); }));
    EXPECT_EQ(server.requests().size(), 1) << "every line names the address; one fetch per item";

    // B's picture arrives after C replaced B: it belongs to B only.
    emitLine(R"({"title":"B","playing":true,"artworkUrl":")" + server.baseUrl().toUtf8() + R"(/b.png"})" + "\n"
        + R"({"title":"C","playing":true})");
    ASSERT_TRUE(waitUntil([&] { return controller.track()->title == QStringLiteral("C"); }));
    // The count of two requests shows that B's picture really was fetched. No load in flight then
    // means it had its chance to show on C and was dropped.
    ASSERT_TRUE(waitUntil([&] { return controller.artworkLoadsInFlight() == 0 && server.requests().size() == 2; }));
    EXPECT_TRUE(controller.artwork().isNull()) << "C has no art of its own: A's picture is not C's";

    // A failed fetch is not repeated for every line of the same item.
    const QByteArray missing
        = R"({"title":"D","playing":true,"artworkUrl":")" + server.baseUrl().toUtf8() + R"(/missing.png"})";
    emitLine(missing);
    ASSERT_TRUE(waitUntil([&] { return controller.track()->title == QStringLiteral("D"); }));
    // No route exists for this address, so the fetch fails, but the server still counts it as the
    // third request.
    ASSERT_TRUE(waitUntil([&] { return controller.artworkLoadsInFlight() == 0 && server.requests().size() == 3; }));
    emitLine(missing);
    // The replacement is made on a copy, as the original is constant. Only the playing state
    // differs, so it is the same item, and its pause marks the point where both lines have been
    // handled.
    emitLine(QByteArray(missing).replace(R"("playing":true)", R"("playing":false)"));
    ASSERT_TRUE(waitUntil([&] { return !controller.isPlaying(); }));
    EXPECT_EQ(controller.artworkLoadsInFlight(), 0);
    EXPECT_EQ(server.requests().size(), 3);
}

// Inside a TEST_F body the fixture's own png, which takes a colour, hides this one. It is reached
// from plain TEST bodies, where no such member is in scope.
static QByteArray png(QSize size)
{
    // One bit a pixel, so even a large picture is small in memory and on the wire.
    QImage image(size, QImage::Format_Mono);
    // A new QImage starts with undefined pixels, so it is filled before it is saved.
    image.fill(0);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST(ArtworkLoader, APictureClaimingTooManyPixelsIsNotDecoded)
{
    // A picture smaller than the shown size keeps its own size and is not scaled up.
    EXPECT_EQ(ArtworkLoader::decode(png({4, 3})).size(), QSize(4, 3));
    // 4096 by 4096, or 16,777,216 pixels, is still decoded and comes out scaled down. The next
    // check adds a single column, 4096 pixels more, and gets nothing.
    EXPECT_EQ(ArtworkLoader::decode(png({4096, 4096})).size(), QSize(ArtworkLoader::kShownPx, ArtworkLoader::kShownPx));
    EXPECT_TRUE(ArtworkLoader::decode(png({4097, 4096})).isNull());
    EXPECT_TRUE(ArtworkLoader::decode(QByteArray("not a picture")).isNull());
}

TEST_F(ArtworkTest, ANewBridgeItemWithoutArtShowsNoCoverAndItsOwnArtStillShowsWhenItComes)
{
    FakeBridge bridge;
    withBridge(bridge);
    MediaController &controller = media();
    const auto emitLine
        = [](const QByteArray &line) { SystemTunewire::shared().send(FakeBridge::emitCommand(line + '\n')); };
    const auto withArt = [](const char *title, const QColor &colour) {
        return QByteArray(R"({"title":")") + title + R"(","playing":true,"artwork":")" + png(colour).toBase64()
            + R"("})";
    };
    const auto without = [](const char *title) { return QByteArray(R"({"title":")") + title + R"(","playing":true})"; };
    // Waits for the title first. An expected colour may then take a while to be decoded, but an
    // expected empty cover is checked at once, so the last item's picture lingering under the new
    // title is caught.
    const auto shows = [&](const char *title, std::optional<QColor> colour) {
        if (!waitUntil([&] { return controller.track() && controller.track()->title == QLatin1String(title); }))
            return false;
        return colour ? waitUntil([&] { return controller.artwork().pixelColor(0, 0) == *colour; })
                      : controller.artwork().isNull();
    };

    emitLine(withArt("A", Qt::red));
    EXPECT_TRUE(shows("A", QColor(Qt::red)));
    emitLine(without("B"));
    EXPECT_TRUE(shows("B", std::nullopt)) << "A's cover is gone";
    // B's own art comes with a later line, and a line without art keeps it.
    emitLine(withArt("B", Qt::blue));
    EXPECT_TRUE(shows("B", QColor(Qt::blue)));
    // The first line has no art and the second pauses the same item. When the pause shows, both
    // have passed, and the blue cover must have outlasted them.
    emitLine(without("B") + "\n" + R"({"title":"B","playing":false})");
    ASSERT_TRUE(waitUntil([&] { return !controller.isPlaying(); }));
    EXPECT_EQ(controller.artwork().pixelColor(0, 0), QColor(Qt::blue));
    // Art that cannot be read is no art.
    emitLine(R"({"title":"C","playing":true,"artwork":"not base64!"})");
    EXPECT_TRUE(shows("C", std::nullopt));
}
