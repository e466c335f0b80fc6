// The real program under a private X server with the real media bridge and the fake MPRIS
// player: after a track with a cover, a new track without art of its own leaves no trace of
// the old cover in the music peek, in the opened Nook's music widget or in the widget files.
#include "MusicPeekShot.h"
#include "ProgramDriver.h"
#include "support/FakeMprisPlayer.h"

#include <QUrl>

namespace {

using namespace MusicPeekShot;
// Closed, the notch is 24 pt tall; the music peek adds 44 below it, its cover at the left end
// of the widened notch and its title white, left of the centre, in the second row.
constexpr int kBelowClosedY = 64;
const QRect kPeekLeftHalf(kCentreX - 232, 0, 232, 68);
const QColor kCover(40, 200, 70); // far from the desktop, black, white and grey

class MusicArtworkProgram : public ProgramDriver
{
protected:
    static QJsonObject metadata(int number, const QString &title, const QString &artUrl = {})
    {
        QJsonObject item {{QStringLiteral("mpris:trackid"), QStringLiteral("/org/quillbeam/track/%1").arg(number)},
            {QStringLiteral("xesam:title"), title}, {QStringLiteral("xesam:artist"), QStringLiteral("The Artist")},
            {QStringLiteral("mpris:length"), 200000000.0}};
        if (!artUrl.isEmpty())
            item.insert(QStringLiteral("mpris:artUrl"), artUrl);
        return item;
    }

    QString dataFolder() const { return home() + QStringLiteral("/data/quillbeam/group.com.quillbeam.app/WidgetData"); }
    QJsonObject nowPlaying() const
    {
        QFile file(dataFolder() + QStringLiteral("/nowplaying.json"));
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    }
    bool artworkFileExists() const { return QFile::exists(dataFolder() + QStringLiteral("/nowplaying-artwork.png")); }

    // Pixels of the cover's colour (give or take scaling and edges) in `area`.
    static int coverIn(const QImage &shot, const QRect &area)
    {
        int count = 0;
        const QRect inside = area.intersected(shot.rect());
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            for (int x = inside.left(); x <= inside.right(); ++x) {
                const QColor pixel(shot.pixel(x, y));
                count += qAbs(pixel.red() - kCover.red()) < 30 && qAbs(pixel.green() - kCover.green()) < 30
                        && qAbs(pixel.blue() - kCover.blue()) < 30
                    ? 1
                    : 0;
            }
        }
        return count;
    }

    // The square the music widget paints its cover into, on the screen, once the Nook shows it.
    std::optional<QRect> nookCoverSquare()
    {
        const auto widget = find(views(), QStringLiteral("MusicWidget"));
        if (!widget || widget->height() < 20)
            return std::nullopt;
        const QRect rect = widget->toAlignedRect();
        return QRect(rect.topLeft(), QSize(rect.height(), rect.height()));
    }
};

} // namespace

TEST_F(MusicArtworkProgram, ANewTrackWithoutArtShowsNoOldCoverInThePeekTheNookOrTheWidgetFiles)
{
    ASSERT_TRUE(scratch.isValid());
    QImage cover(64, 64, QImage::Format_RGB32);
    cover.fill(kCover);
    const QString coverPath = scratch.filePath(QStringLiteral("cover.png"));
    ASSERT_TRUE(cover.save(coverPath));
    ASSERT_TRUE(bus.isRunning());
    FakeMprisPlayer player(bus.address(), QStringLiteral("org.mpris.MediaPlayer2.fake"));
    ASSERT_TRUE(player.start());
    ASSERT_TRUE(player.apply({{QStringLiteral("status"), QStringLiteral("Playing")},
        {QStringLiteral("metadata"),
            metadata(1, QStringLiteral("First Song"), QUrl::fromLocalFile(coverPath).toString())}}));
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(pointTo({kCentreX, 600}));

    // The cover shows: in the widget files, and in the opened Nook's music widget.
    ASSERT_TRUE(waitUntil(
        [&] {
            const QJsonObject file = nowPlaying();
            return file.value(QStringLiteral("title")).toString() == QStringLiteral("First Song")
                && file.value(QStringLiteral("hasArtwork")).toBool() && artworkFileExists();
        },
        RunningProgram::kWaitMs))
        << program.log().toStdString();
    // The first track's own peek goes first, so the Nook is not opened over it.
    ASSERT_TRUE(waitUntil([&] { return !blackAcross(screenshot(), kBelowClosedY, 40); }, RunningProgram::kWaitMs));
    program.forgetLog();
    send(QStringLiteral("open-nook"));
    ASSERT_TRUE(program.logged("opened (nook)")) << program.log().toStdString();
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto square = nookCoverSquare();
            return square && coverIn(screenshot(), *square) > square->width() * square->height() / 4;
        },
        RunningProgram::kWaitMs))
        << (keep(screenshot(), QStringLiteral("music-artwork-nook-missing-cover")), "the cover in the Nook");
    keep(screenshot(), QStringLiteral("music-artwork-nook-with-cover"));
    program.forgetLog();
    send(QStringLiteral("close"));
    ASSERT_TRUE(program.logged("closed")) << program.log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return !blackAcross(screenshot(), kBelowClosedY, 40); }, RunningProgram::kWaitMs));

    // The player moves on to a track without art.
    ASSERT_TRUE(player.setMetadata(metadata(2, QStringLiteral("Second Song"))));
    ASSERT_TRUE(waitUntil(
        [&] { return nowPlaying().value(QStringLiteral("title")).toString() == QStringLiteral("Second Song"); },
        RunningProgram::kWaitMs))
        << program.log().toStdString();
    const QJsonObject file = nowPlaying();
    EXPECT_FALSE(file.value(QStringLiteral("hasArtwork")).toBool()) << "the widget file drops its picture";
    EXPECT_FALSE(artworkFileExists()) << "and no old picture is left beside it";

    // Its peek: the title grown in, white, and no old cover at the left end.
    QImage peek;
    ASSERT_TRUE(waitUntil(
        [&] {
            peek = screenshot();
            return blackAcross(peek, kBelowClosedY, 180) && whiteInTitleRow(peek) > 20;
        },
        RunningProgram::kWaitMs))
        << program.log().toStdString();
    keep(peek, QStringLiteral("music-artwork-peek-without-cover"));
    EXPECT_EQ(coverIn(peek, kPeekLeftHalf), 0) << "the peek shows the old cover";
    ASSERT_TRUE(waitUntil([&] { return !blackAcross(screenshot(), kBelowClosedY, 40); }, RunningProgram::kWaitMs));

    // The Nook's music widget, once its picture has settled: the empty tile, not the old cover.
    program.forgetLog();
    send(QStringLiteral("open-nook"));
    ASSERT_TRUE(program.logged("opened (nook)")) << program.log().toStdString();
    QImage nook;
    std::optional<QRect> square;
    ASSERT_TRUE(waitUntil(
        [&] {
            square = nookCoverSquare();
            if (!square)
                return false;
            const QImage first = screenshot().copy(*square);
            nook = screenshot();
            // Settled, and something painted there beside the Nook's black.
            return !first.isNull() && first == nook.copy(*square)
                && first.pixel(first.width() / 2, first.height() / 2) != first.pixel(0, 0);
        },
        RunningProgram::kWaitMs))
        << (keep(screenshot(), QStringLiteral("music-artwork-nook-unsettled")), "the Nook's music widget");
    keep(nook, QStringLiteral("music-artwork-nook-without-cover"));
    EXPECT_EQ(coverIn(nook, *square), 0) << "the Nook shows the old cover";
}
