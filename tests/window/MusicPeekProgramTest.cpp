// The real program under a private X server with the real media bridge and the fake MPRIS
// player on a private bus: a new track while playing peeks for the activity duration, then
// the notch closes again.
#include "MusicPeekShot.h"
#include "support/FakeMprisPlayer.h"
#include "support/PainterWarnings.h"
#include "support/PrivateBus.h"
#include "support/ProgramHome.h"
#include "support/RenderToPng.h"
#include "support/RunningProgram.h"
#include "support/Wait.h"
#include "support/XvfbSession.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace MusicPeekShot;
// Closed, the notch is 24 pt tall; the music peek adds 44 below it, with the title centred
// 20 pt under the notch's height, so 64 pt down is the peek's own black, under the text.
constexpr int kBelowClosedY = 64;
constexpr int kWaitMs = 15000;
// The longest "activityDuration" the settings allow: a loaded machine's screenshots still
// find the peek up. The program's own log says when it starts and ends.
constexpr int kActivitySeconds = 8;

class MusicPeekProgram : public ::testing::Test
{
    void TearDown() override { expectNoPainterWarnings(m_program); }

protected:
    std::unique_ptr<FakeMprisPlayer> startPlayer()
    {
        auto player = std::make_unique<FakeMprisPlayer>(bus.address(), QStringLiteral("org.mpris.MediaPlayer2.fake"));
        EXPECT_TRUE(player->start());
        EXPECT_TRUE(player->apply({{QStringLiteral("status"), QStringLiteral("Playing")},
            {QStringLiteral("metadata"), metadata(1, QStringLiteral("First Song"))}}));
        return player;
    }

    static QJsonObject metadata(int number, const QString &title)
    {
        return {{QStringLiteral("mpris:trackid"), QStringLiteral("/org/quillbeam/track/%1").arg(number)},
            {QStringLiteral("xesam:title"), title}, {QStringLiteral("xesam:artist"), QStringLiteral("The Artist")},
            {QStringLiteral("xesam:album"), QStringLiteral("The Album")},
            {QStringLiteral("mpris:length"), 200000000.0}};
    }

    // The real program in a tree of its own (bin/quillbeam, share/quillbeam-resources) with a home of its
    // own, past its first run; no volume-key helper beside it, so none is registered or started.
    bool startProgram()
    {
        const QDir root(m_scratch.path());
        if (!placeBuiltPrograms(root.path(), {QStringLiteral("quillbeam")}))
            return false;
        const QString program = root.filePath(QStringLiteral("bin/quillbeam"));
        QProcessEnvironment base = xvfb.environment();
        base.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        base.insert(QStringLiteral("QUILLBEAM_DEBUG"), QStringLiteral("1"));
        const auto environment = programHome(root.filePath(QStringLiteral("home")), base,
            QByteArrayLiteral(",\"activityDuration\":") + QByteArray::number(kActivitySeconds));
        if (!environment)
            return false;
        // The player watcher is in place once start-up says so.
        return m_program.start(program, {}, *environment) && m_program.logged("notch windows built on 1 screen(s)")
            && m_program.logged("Quillbeam: started\n");
    }

    QImage screenshot()
    {
        return xvfb.grab();
    }

    bool peeking(QImage *shot = nullptr)
    {
        const QImage image = screenshot();
        if (shot)
            *shot = image;
        return blackAcross(image, kBelowClosedY, 180);
    }
    bool closed()
    {
        const QImage image = screenshot();
        return blackAcross(image, 5, 90) && !blackAcross(image, kBelowClosedY, 40);
    }

    PrivateBus bus;
    XvfbSession xvfb;
    QTemporaryDir m_scratch;
    // Last, so it ends before its home, bus and X server go.
    RunningProgram m_program;
};

} // namespace

TEST_F(MusicPeekProgram, ATrackChangeWhilePlayingPeeksForTheActivityDurationThenTheNotchCloses)
{
    ASSERT_TRUE(bus.isRunning());
    ASSERT_TRUE(xvfb.isRunning());
    ASSERT_TRUE(paintDesktop(xvfb.display(), 0x3366aa));
    auto player = startPlayer();
    ASSERT_TRUE(startProgram()) << m_program.log().toStdString();

    // The first track announces itself too; let that peek end.
    const QByteArray shows = "the music peek shows for " + QByteArray::number(kActivitySeconds * 1000) + " ms";
    const QByteArray ends = "the music peek ends after its " + QByteArray::number(kActivitySeconds * 1000) + " ms";
    ASSERT_TRUE(m_program.logged(shows)) << "the first track's peek\n" << m_program.log().toStdString();
    ASSERT_TRUE(m_program.logged(ends, kActivitySeconds * 1000 + kWaitMs)) << m_program.log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return closed(); }, kWaitMs));

    m_program.forgetLog();
    ASSERT_TRUE(player->setMetadata(metadata(2, QStringLiteral("Second Song"))));
    ASSERT_TRUE(m_program.logged(shows)) << m_program.log().toStdString();
    QImage shot;
    ASSERT_TRUE(waitUntil([&] { return peeking(&shot); }, kWaitMs)) << m_program.log().toStdString();
    // Up while the program says it is: a picture taken before its end line was logged.
    const bool endedBeforeTheShot = m_program.log().contains(ends);
    EXPECT_FALSE(endedBeforeTheShot) << "the peek was seen only after it ended";
    // The shape springs out and the content grows in just after it, so a shot may catch either
    // in motion: wait for the settled music peek, the 200 pt notch widened by 232 pt, centred,
    // 24 + 44 tall, with the title sharp and white.
    const auto settled = [](const QImage &image) {
        return blackAcross(image, kBelowClosedY, 200) && !blackAcross(image, kBelowClosedY, 232)
            && !blackAcross(image, 72, 10) && whiteInTitleRow(image) > 20;
    };
    const bool settledShot = settled(shot) || waitUntil([&] { return peeking(&shot) && settled(shot); }, kWaitMs);
    ASSERT_TRUE(QDir().mkpath(picturesDir()));
    EXPECT_TRUE(shot.save(picturesDir() + QStringLiteral("/music-peek-e2e.png")));
    EXPECT_TRUE(settledShot) << "the last shot, in music-peek-e2e.png: 200 pt across " << blackAcross(shot, kBelowClosedY, 200)
                             << ", 232 pt across " << blackAcross(shot, kBelowClosedY, 232) << ", 72 pt down "
                             << blackAcross(shot, 72, 10) << ", title pixels " << whiteInTitleRow(shot);

    // It ends by the activity duration's own rule, not before, and the notch closes.
    ASSERT_TRUE(m_program.logged(ends, kActivitySeconds * 1000 + kWaitMs)) << m_program.log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return closed(); }, kWaitMs));
}
