// The real program under a private X server: another program's file dragged onto the notch
// (xdotool button down, moves, up) lands in the tray folder and as a chip; a double click on
// the chip reaches xdg-open (a recording stand-in first on PATH); dragging the chip out to
// the other program hands it the stored file and leaves it in the tray, every time of several,
// though the Nook closes as each drag ends. A drag whose source never hands its data over holds
// up neither the program nor the next drag.
#include "DebugAnswer.h"
#include "support/AnswerWatch.h"
#include "support/FileDragSource.h"
#include "support/ProgramHome.h"
#include "support/RenderToPng.h"
#include "support/RunningProgram.h"
#include "support/SilentDragSource.h"
#include "support/Wait.h"
#include "support/XvfbSession.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

constexpr int kWaitMs = 15000;
// The other program's window, away from the notch.
constexpr int kSourceX = 100, kSourceY = 500, kSourceSide = 200;
const QPoint kInSource(kSourceX + kSourceSide / 2, kSourceY + kSourceSide / 2);
constexpr quint32 kDesktop = 0x3366aa;
// Longer than the Nook takes to close and let go of its views after a drag out ends.
constexpr int kLateReadMs = 1000;

class TrayProgram : public ::testing::Test
{
protected:
    bool startProgram()
    {
        QProcessEnvironment base = xvfb.environment();
        base.insert(QStringLiteral("QUILLBEAM_DEBUG"), QStringLiteral("1"));
        base.insert(QStringLiteral("PATH"), bin() + QLatin1Char(':') + base.value(QStringLiteral("PATH")));
        const auto environment = programHome(home(), base);
        if (!environment)
            return false;
        return m_program.start(QStringLiteral(QB_BIN_DIR "/quillbeam"), {}, *environment)
            && m_program.logged("notch windows built on 1 screen(s)") && m_program.logged("Quillbeam: started\n");
    }

    // `dropDelayMs`: how long the other program waits before it reads a drop.
    bool startSource(const QString &file, int dropDelayMs = 0)
    {
        return m_source.start(
            xvfb.environment(), file, QRect(kSourceX, kSourceY, kSourceSide, kSourceSide), dropDelayMs);
    }

    // The program on a painted desktop, and the other program offering the file `name` with
    // `content` (its path in `dropped`).
    bool startWithSource(const QString &name, const QByteArray &content, QString *dropped, int dropDelayMs = 0)
    {
        *dropped = m_scratch.filePath(name);
        QFile file(*dropped);
        if (!xvfb.isRunning() || !paintDesktop(xvfb.display(), kDesktop) || !file.open(QIODevice::WriteOnly)
            || file.write(content) != content.size())
            return false;
        file.close();
        return startProgram() && startSource(*dropped, dropDelayMs);
    }

    QString home() const { return m_scratch.filePath(QStringLiteral("home")); }
    QString trayFolder() const { return home() + QStringLiteral("/data/quillbeam/Tray"); }
    QString bin() const { return m_scratch.filePath(QStringLiteral("bin")); }
    QString opened() const { return m_scratch.filePath(QStringLiteral("opened.txt")); }

    bool writeRecorder() const { return writeXdgOpenRecorder(bin(), opened()); }

    bool xdotool(const QStringList &arguments) { return xvfb.run(QStringLiteral("xdotool"), arguments) == 0; }
    bool moveTo(int x, int y) { return xdotool({QStringLiteral("mousemove"), QString::number(x), QString::number(y)}); }
    bool button(bool down) { return xdotool({down ? QStringLiteral("mousedown") : QStringLiteral("mouseup"), "1"}); }
    // A drag the way a hand makes it: several small moves, each seen by the drag's owner.
    bool glide(QPoint from, QPoint to) { return ::glide(xvfb, from, to); }

    QImage screenshot()
    {
        return xvfb.grab();
    }

    // Presses in the other window, carries its file up onto the closed notch, which opens on
    // the tray, and lets go over the opened panel at `at`; true once the other program saw it
    // taken.
    bool dropOnNotch(QPoint at = QPoint(720, 60))
    {
        if (!moveTo(kInSource.x(), kInSource.y()) || !button(true) || !m_source.said("drag started")
            || !glide(kInSource, QPoint(720, 12)) || !m_program.logged("opened (tray)"))
            return false;
        // Let go only over the opened panel (black below the closed notch's band).
        const bool opened = waitUntil(
            [&] {
                const QImage image = screenshot();
                return !image.isNull() && (image.pixel(720, 60) & 0xffffff) != kDesktop;
            },
            kWaitMs);
        return opened && glide(QPoint(720, 12), at) && button(false) && m_source.said("drag ended 1");
    }

    // A point inside the chip's picture: below the middle of the first run of light pixels (the
    // picture's white top edge) under the notch's header. Pictures are at least 34 pt.
    static std::optional<QPoint> chipPicture(const QImage &image)
    {
        constexpr int kMinRun = 16;
        for (int y = 40; y < qMin(image.height(), 300); ++y) {
            int run = 0;
            for (int x = 150; x < qMin(image.width(), 1290); ++x) {
                run = qGray(image.pixel(x, y)) > 140 ? run + 1 : 0;
                if (run == kMinRun)
                    return QPoint(x - run / 2, y + 17);
            }
        }
        return std::nullopt;
    }

    XvfbSession xvfb;
    QTemporaryDir m_scratch;
    FileDragSource m_source;
    SilentDragSource m_silent;
    // Last, so it ends before its home and X server go.
    RunningProgram m_program;
};

} // namespace

TEST_F(TrayProgram, AFileDraggedOntoTheNotchLandsInTheTrayOpensOnADoubleClickAndDragsOutAgain)
{
    ASSERT_TRUE(writeRecorder());
    QString dropped;
    ASSERT_TRUE(startWithSource(QStringLiteral("Quarterly report.txt"), "figures", &dropped))
        << m_program.log().toStdString() << m_source.errors().toStdString();
    ASSERT_TRUE(dropOnNotch()) << m_program.log().toStdString();
    const QPoint inSource = kInSource;

    const QString stored = trayFolder() + QStringLiteral("/Quarterly report.txt");
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(stored); }, kWaitMs)) << m_program.log().toStdString();
    EXPECT_TRUE(QFile::exists(dropped)) << "the original stays where it was";
    QImage shot;
    std::optional<QPoint> chip;
    const bool chipShows = waitUntil([&] { return (chip = chipPicture(shot = screenshot())).has_value(); }, kWaitMs);
    ASSERT_TRUE(QDir().mkpath(picturesDir()));
    EXPECT_TRUE(shot.save(picturesDir() + QStringLiteral("/tray-e2e-dropped.png")));
    ASSERT_TRUE(chipShows);

    // A double click opens the stored copy with the desktop's opener.
    ASSERT_TRUE(moveTo(chip->x(), chip->y()));
    ASSERT_TRUE(xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
        QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")}));
    QByteArray recorded;
    EXPECT_TRUE(waitUntil(
        [&] {
            QFile file(opened());
            recorded = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            return !recorded.isEmpty();
        },
        kWaitMs));
    EXPECT_TRUE(recorded.contains(QFile::encodeName(stored)) || recorded.contains("Quarterly%20report.txt"))
        << recorded.toStdString();

    // Dragged out onto the other window: it receives the stored file, and the tray keeps it.
    m_program.forgetLog();
    ASSERT_TRUE(moveTo(chip->x(), chip->y()));
    ASSERT_TRUE(button(true));
    ASSERT_TRUE(glide(*chip, *chip + QPoint(12, 12)));
    ASSERT_TRUE(m_program.logged("tray: drag out started")) << m_program.log().toStdString();
    ASSERT_TRUE(glide(*chip + QPoint(12, 12), inSource));
    ASSERT_TRUE(button(false));
    EXPECT_TRUE(m_program.logged("tray: drag out ended")) << m_program.log().toStdString();
    EXPECT_TRUE(m_source.said("dropped " + QUrl::fromLocalFile(stored).toString().toUtf8()))
        << m_source.output().toStdString();
    EXPECT_TRUE(QFile::exists(stored));
}

TEST_F(TrayProgram, AfterADropTheTrayClosesWhenThePointerLeaves)
{
    QString dropped;
    ASSERT_TRUE(startWithSource(QStringLiteral("notes.txt"), "notes", &dropped))
        << m_program.log().toStdString() << m_source.errors().toStdString();

    struct Case
    {
        const char *where;
        QPoint at;
        QString stored;
    };
    // Let go on the opened panel's header (the notch's own drop) and on the tray's zone.
    const QList<Case> cases {
        {"on the header", QPoint(720, 14), QStringLiteral("notes.txt")},
        {"on the zone", QPoint(720, 60), QStringLiteral("notes 2.txt")},
    };
    for (const Case &c : cases) {
        m_source.forgetOutput();
        m_program.forgetLog();
        ASSERT_TRUE(dropOnNotch(c.at)) << c.where << m_program.log().toStdString();
        ASSERT_TRUE(waitUntil([&] { return QFile::exists(trayFolder() + QLatin1Char('/') + c.stored); }, kWaitMs))
            << c.where;

        // The pointer goes away over the desktop, as a hand does after letting go.
        m_program.forgetLog();
        ASSERT_TRUE(glide(c.at, QPoint(720, 700)));
        EXPECT_TRUE(m_program.logged("closed")) << c.where << m_program.log().toStdString();
        QImage shot;
        const bool closed = waitUntil(
            [&] {
                shot = screenshot();
                return !shot.isNull() && (shot.pixel(720, 60) & 0xffffff) == kDesktop;
            },
            kWaitMs);
        ASSERT_TRUE(QDir().mkpath(picturesDir()));
        EXPECT_TRUE(shot.save(picturesDir() + QStringLiteral("/tray-e2e-closed-after-drop.png")));
        EXPECT_TRUE(closed) << c.where << ": the desktop shows again where the opened tray was";
    }
}

TEST_F(TrayProgram, EveryDragOutHandsTheOtherProgramTheFile)
{
    QString dropped;
    // The other program reads each drop a second late, by when the Nook has closed.
    ASSERT_TRUE(startWithSource(QStringLiteral("Site plan.txt"), "plan", &dropped, kLateReadMs))
        << m_program.log().toStdString() << m_source.errors().toStdString();
    ASSERT_TRUE(dropOnNotch()) << m_program.log().toStdString();
    const QString stored = trayFolder() + QStringLiteral("/Site plan.txt");
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(stored); }, kWaitMs)) << m_program.log().toStdString();
    const QByteArray wanted = "dropped " + QUrl::fromLocalFile(stored).toString().toUtf8();
    // Away over the desktop, so the tray closes before the first drag out opens it again.
    ASSERT_TRUE(glide(QPoint(720, 60), QPoint(720, 700)));

    constexpr int kTries = 6;
    for (int attempt = 1; attempt <= kTries; ++attempt) {
        SCOPED_TRACE(attempt);
        QImage shot;
        ASSERT_TRUE(waitUntil(
            [&] {
                shot = screenshot();
                return !shot.isNull() && (shot.pixel(720, 60) & 0xffffff) == kDesktop;
            },
            kWaitMs))
            << "the tray did not close after the last drag";
        m_program.forgetLog();
        m_source.forgetOutput();
        ASSERT_TRUE(moveTo(720, 10));
        ASSERT_TRUE(m_program.logged("opened (tray)")) << m_program.log().toStdString();
        // The chip, once it stands still in two shots in a row.
        std::optional<QPoint> chip, before;
        ASSERT_TRUE(waitUntil(
            [&] {
                before = chip;
                chip = chipPicture(screenshot());
                return chip && chip == before;
            },
            kWaitMs));
        ASSERT_TRUE(moveTo(chip->x(), chip->y()));
        ASSERT_TRUE(button(true));
        ASSERT_TRUE(glide(*chip, *chip + QPoint(12, 12)));
        ASSERT_TRUE(m_program.logged("tray: drag out started")) << m_program.log().toStdString();
        ASSERT_TRUE(glide(*chip + QPoint(12, 12), kInSource));
        ASSERT_TRUE(button(false));
        EXPECT_TRUE(m_source.said(wanted)) << m_source.output().toStdString();
        // Off the other window, where nothing more is dropped.
        ASSERT_TRUE(glide(kInSource, QPoint(720, 700)));
    }
    EXPECT_TRUE(QFile::exists(stored));
}

TEST_F(TrayProgram, ADragWhoseSourceNeverHandsItsDataOverHoldsUpNeitherTheProgramNorTheNextDrag)
{
    QString dropped;
    ASSERT_TRUE(startWithSource(QStringLiteral("Minutes.txt"), "minutes", &dropped))
        << m_program.log().toStdString() << m_source.errors().toStdString();
    ASSERT_TRUE(m_silent.start(xvfb.environment())) << m_silent.errors().toStdString();
    AnswerWatch watch(xvfb.display());
    watch.watchWorkOf(m_program.processId());
    ASSERT_TRUE(watch.waitForFreshAnswer()) << watch.longestText().toStdString();
    watch.reset();

    struct Case
    {
        const char *where;
        QPoint onPanel;
        QString stored; // what the ordinary drag after it leaves in the tray
    };
    // The opened panel's header (the notch's own drop) and the tray's zone.
    const QList<Case> cases {
        {"on the header", QPoint(720, 14), QStringLiteral("Minutes.txt")},
        {"on the zone", QPoint(720, 60), QStringLiteral("Minutes 2.txt")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.where);
        // The silent program's drag, made as a hand makes one: the button held down on the desktop,
        // carried up onto the closed notch, which opens on the tray, and on over the opened panel.
        const QPoint onDesktop(1100, 600), onNotch(720, 12), drawn(720, 60);
        const QPoint onPanel = c.onPanel;
        const QStringList before = QDir(trayFolder()).entryList(QDir::Files);
        ASSERT_TRUE(moveTo(onDesktop.x(), onDesktop.y()));
        ASSERT_EQ(m_silent.says("grab"), "grabbed");
        ASSERT_TRUE(button(true));
        m_program.forgetLog();
        ASSERT_TRUE(glide(onDesktop, onNotch));
        ASSERT_TRUE(m_program.logged("opened (tray)")) << m_program.log().toStdString();
        ASSERT_TRUE(glide(onNotch, onPanel));
        // What opening the tray costs a loaded machine is not the drag's: the watch counts from the
        // opened panel on, where the drag's messages come.
        ASSERT_TRUE(waitUntil(
            [&] {
                const QImage image = screenshot();
                return !image.isNull() && (image.pixel(drawn.x(), drawn.y()) & 0xffffff) != kDesktop;
            },
            kWaitMs));
        ASSERT_TRUE(watch.waitForFreshAnswer()) << watch.longestText().toStdString();
        watch.reset();
        watch.setPhase(QStringLiteral("the silent drag over the opened panel ") + QLatin1String(c.where));
        const QByteArray over = "over " + QByteArray::number(onPanel.x()) + ' ' + QByteArray::number(onPanel.y());
        // The panel takes the drag once the notch's poll has seen the held button arrive.
        QByteArray status;
        ASSERT_TRUE(waitUntil([&] { return (status = m_silent.says(over)) != "no target"; }, kWaitMs));
        EXPECT_EQ(status, "status 1") << "a drag offering a file is taken on its offered types";
        EXPECT_EQ(m_silent.says(over), "status 1") << "and again as it moves on the spot";

        // Let go: the drop ends at once, and the reading of its data gives up later, off the main thread.
        watch.setPhase(QStringLiteral("dropping the silent drag ") + QLatin1String(c.where));
        ASSERT_TRUE(button(false));
        EXPECT_EQ(m_silent.says("drop"), "finished");
        watch.setPhase(QStringLiteral("waiting for the silent drag's data"));
        EXPECT_TRUE(m_program.logged("drop: the source handed nothing over")) << m_program.log().toStdString();
        ASSERT_TRUE(watch.waitForFreshAnswer()) << watch.longestText().toStdString();
        DebugAnswer::expectPromptWork(watch);
        watch.reset();
        EXPECT_EQ(QDir(trayFolder()).entryList(QDir::Files), before) << "nothing was handed over, so nothing lands";

        // Away over the desktop, so the tray closes; then another program's ordinary drag lands there.
        m_program.forgetLog();
        ASSERT_TRUE(glide(onPanel, QPoint(720, 700)));
        ASSERT_TRUE(m_program.logged("closed")) << m_program.log().toStdString();
        m_program.forgetLog();
        m_source.forgetOutput();
        ASSERT_TRUE(dropOnNotch(onPanel)) << m_program.log().toStdString();
        EXPECT_TRUE(waitUntil([&] { return QFile::exists(trayFolder() + QLatin1Char('/') + c.stored); }, kWaitMs))
            << m_program.log().toStdString();
        ASSERT_TRUE(glide(onPanel, QPoint(720, 700)));
        ASSERT_TRUE(waitUntil(
            [&] {
                const QImage image = screenshot();
                return !image.isNull() && (image.pixel(drawn.x(), drawn.y()) & 0xffffff) == kDesktop;
            },
            kWaitMs))
            << "the tray did not close after the ordinary drag";
    }
}
