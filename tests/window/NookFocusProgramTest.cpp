// The real program under a private X server: clicks on the opened Nook's tab chips move between
// the Desk and the Tray and leave no focus ring on either chip (rings are the keyboard's).
#include "ProgramDriver.h"

namespace {

// The focus ring's light accent anywhere in `area`.
bool ringIn(const QImage &shot, const QRectF &area)
{
    const QRect inside = area.toAlignedRect().adjusted(-2, -2, 2, 2).intersected(shot.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb p = shot.pixel(x, y);
            if (qAbs(qRed(p) - 176) < 20 && qAbs(qGreen(p) - 215) < 20 && qBlue(p) > 235)
                return true;
        }
    }
    return false;
}

class NookFocusProgram : public ProgramDriver
{
protected:
    // The Desk and Tray chips on the screen, once the opened header shows both.
    bool readChips()
    {
        return waitUntil(
            [&] {
                const QList<Placed> placed = views();
                desk = find(placed, QStringLiteral("TabChip"), 0);
                tray = find(placed, QStringLiteral("TabChip"), 1);
                return desk && tray && desk->width() > 0 && tray->width() > 0;
            },
            RunningProgram::kWaitMs);
    }
    // A view of this class is in the opened panel.
    bool shows(const char *body)
    {
        return waitUntil([&] { return find(views(), QString::fromLatin1(body)).has_value(); }, RunningProgram::kWaitMs);
    }

    std::optional<QRectF> desk, tray;
};

} // namespace

TEST_F(NookFocusProgram, ClicksOnTheTabChipsDrawNoFocusRing)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(pointTo(QPoint(kScreenWidth / 2, 10)));
    ASSERT_TRUE(program.logged("opened (nook)")) << program.log().toStdString();
    ASSERT_TRUE(readChips()) << program.log().toStdString();

    const struct
    {
        const char *name;
        bool toTray;
        const char *body;
    } steps[] = {{"to the Tray", true, "TrayBody"}, {"back to the Desk", false, nullptr}};
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        ASSERT_TRUE(clickAt((step.toTray ? *tray : *desk).center().toPoint()));
        if (step.body)
            ASSERT_TRUE(shows(step.body)) << program.log().toStdString();
        // Settled: two shots in a row alike, neither chip outlined.
        QImage shot, previous;
        const bool settled = waitUntil(
            [&] {
                previous = shot;
                shot = screenshot();
                return shot == previous;
            },
            RunningProgram::kWaitMs);
        keep(shot.copy(QRect(0, 0, kScreenWidth, 200)),
            QStringLiteral("nook-focus-%1").arg(step.toTray ? "tray" : "desk"));
        EXPECT_TRUE(settled);
        EXPECT_FALSE(ringIn(shot, *desk)) << "the Desk chip shows a focus ring after a click";
        EXPECT_FALSE(ringIn(shot, *tray)) << "the Tray chip shows a focus ring after a click";
    }
}
