// The real program under a private X server with the real media bridge and the fake MPRIS
// player: a cover drawn as a heavy SVG is stopped past its budget and the placeholder shows,
// while the debug channel keeps answering promptly; a plain SVG cover shows.
#include "DebugAnswer.h"
#include "MusicCoverProgram.h"
#include "support/DrawnBombs.h"
#include "support/FakeMprisPlayer.h"

#include <QUrl>

namespace {

using MusicSvgCoverProgram = MusicCoverProgram;

} // namespace

TEST_F(MusicSvgCoverProgram, AHeavySvgCoverShowsThePlaceholderWhileTheProgramKeepsAnswering)
{
    ASSERT_TRUE(scratch.isValid());
    // 2.6 MB of translucent circles, each as large as the picture: within the bridge's cap.
    const QString heavy = writeCover(QStringLiteral("heavy.svg"), DrawnBombs::svg(40000));
    FakeMprisPlayer player(bus.address(), QStringLiteral("org.mpris.MediaPlayer2.fake"));
    ASSERT_TRUE(player.start());
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(player.apply({{QStringLiteral("status"), QStringLiteral("Playing")},
        {QStringLiteral("metadata"), metadata(1, QStringLiteral("Heavy"), heavy)}}));
    ASSERT_TRUE(reportFor(QStringLiteral("Heavy")).contains("art=no"));

    const QByteArray stopped = "artwork: a drawn picture was stopped past its budget";
    const std::optional<qint64> slowest = DebugAnswer::slowestWhile(
        program, [&] { send(QStringLiteral("media")); }, [&] { return !program.wholeLog().contains(stopped); });
    ASSERT_TRUE(slowest) << "the debug channel stopped answering";
    EXPECT_LT(*slowest, DebugAnswer::kPromptWhileDrawingMs);
    ASSERT_TRUE(waitUntil([&] { return program.wholeLog().contains(stopped); }, 60000));
    EXPECT_TRUE(reportFor(QStringLiteral("Heavy")).contains("art=no")) << "the placeholder, not a cover";

    // A plain SVG cover is drawn and shown.
    const QString plain = writeCover(QStringLiteral("plain.svg"), DrawnBombs::plainSvg(300));
    ASSERT_TRUE(player.setMetadata(metadata(2, QStringLiteral("Plain"), plain)));
    ASSERT_TRUE(
        waitUntil([&] { return reportFor(QStringLiteral("Plain")).contains("art=yes"); }, RunningProgram::kWaitMs))
        << program.log().toStdString();
}
