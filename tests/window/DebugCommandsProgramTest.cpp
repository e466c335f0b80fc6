// The real program under a private X server, driven through its debug channel: the tour's
// step commands move the tour forward and back, and each circle-search command puts its
// stage in the notch, as the program's own reports and the screen show.
#include "ProgramDriver.h"

namespace {

class DebugCommandsProgram : public ProgramDriver
{
protected:
    // Sends `command`, then `report`, and waits for a report line holding `expected`.
    bool reports(const QString &command, const QString &report, const QString &expected)
    {
        program.forgetLog();
        send(command);
        const bool seen = waitUntil(
            [&] {
                send(report);
                return program.logged(expected.toUtf8(), 1000);
            },
            RunningProgram::kWaitMs);
        everything += program.log();
        return seen;
    }
    // The opened notch's body, where a circle-search stage is drawn.
    QImage panel()
    {
        const QImage shot = screenshot();
        return shot.isNull() ? QImage() : shot.copy(QRect(kScreenWidth / 2 - 280, 30, 560, 380));
    }

    QByteArray everything; // the log of every command sent
};

} // namespace

TEST_F(DebugCommandsProgram, TheTourStepsForwardAndBackAndTheNotchShowsEachCircleSearchStage)
{
    start();
    const QString tour = QStringLiteral("onboarding-status");
    ASSERT_TRUE(reports(QStringLiteral("onboarding"), tour, QStringLiteral("onboarding step=hello running=YES")))
        << program.log().toStdString();
    EXPECT_TRUE(reports(QStringLiteral("onboarding-next"), tour, QStringLiteral("step=tutorial(0) running=YES")))
        << program.log().toStdString();
    EXPECT_TRUE(reports(QStringLiteral("onboarding-next"), tour, QStringLiteral("step=tutorial(1) running=YES")))
        << program.log().toStdString();
    EXPECT_TRUE(reports(QStringLiteral("onboarding-back"), tour, QStringLiteral("step=tutorial(0) running=YES")))
        << program.log().toStdString();
    // On to the end, where the last step finishes the tour and gives the notch back.
    EXPECT_TRUE(waitUntil([&] {
        return reports(QStringLiteral("onboarding-next"), tour, QStringLiteral("onboarding step="))
            && everything.contains("running=no");
    })) << everything.toStdString();

    const QString search = QStringLiteral("circle-search-status");
    const struct
    {
        const char *command;
        const char *state; // as the program reports it
        bool shown; // the stage is drawn in the opened notch
    } stages[] = {
        {"circle-search-loading", "circle-search state=thinking ", true},
        {"circle-search-searching", "circle-search state=searching(query: \"wharariki beach new zealand\")", true},
        {"circle-search-result", "circle-search state=result(title: \"Wharariki Beach New Zealand\"", true},
        {"circle-search-sources", "arches are only accessible at low tide [2].\", sources: [\"", true},
        {"circle-search-idle", "circle-search state=idle ", false},
    };
    QImage before;
    for (const auto &stage : stages) {
        SCOPED_TRACE(stage.command);
        EXPECT_TRUE(reports(QString::fromLatin1(stage.command), search, QString::fromUtf8(stage.state)))
            << program.log().toStdString();
        if (!stage.shown)
            continue;
        // The opened notch reaches far below the closed one, and each stage draws its own picture.
        QImage now;
        EXPECT_TRUE(waitUntil([&] {
            now = panel();
            return !now.isNull() && (now.pixel(280, 300) & 0xffffff) != kDesktopColour && now != before;
        })) << program.log().toStdString();
        before = now;
        keep(screenshot(), QStringLiteral("debug-%1").arg(QString::fromLatin1(stage.command)));
    }
    EXPECT_FALSE(everything.contains("not built yet")) << everything.toStdString();
}
