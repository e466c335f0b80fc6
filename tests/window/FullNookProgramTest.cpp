// The real program under a private X server with every section of the Nook on at once, the
// cards at their narrowest: the shortcuts tab's button stays inside its tab with its text
// whole.
#include "ProgramDriver.h"

namespace {

class FullNookProgram : public ProgramDriver
{
};

} // namespace

TEST_F(FullNookProgram, TheShortcutsButtonStaysWholeInsideItsNarrowTab)
{
    ASSERT_NO_FATAL_FAILURE(start(R"(,"showMusic":true,"showCalendar":true,"showShortcuts":true,"showMirror":true,)"
                                  R"("showTodo":true,"showNotes":true,"showTimer":true,"showAI":true,)"
                                  R"("showMeeting":true,"showSports":true,"showStocks":true,"showClipboard":true,)"
                                  R"("showWeather":true,"showBluetooth":true)"));
    program.forgetLog();
    ASSERT_TRUE(pointTo(QPoint(kScreenWidth / 2, 10)));
    ASSERT_TRUE(program.logged("opened (nook)")) << program.log().toStdString();

    // The tab and, first among what it holds, its button.
    std::optional<QRectF> tab, button;
    ASSERT_TRUE(waitUntil(
        [&] {
            const QList<Placed> placed = views();
            tab.reset();
            button.reset();
            for (const Placed &view : placed) {
                if (view.name == QLatin1String("ShortcutsWidget"))
                    tab = view.rect;
                else if (tab && view.name == QLatin1String("StyledButton") && tab->contains(view.rect.center())) {
                    button = view.rect;
                    break;
                }
            }
            return tab && button && tab->width() > 0;
        },
        RunningProgram::kWaitMs))
        << program.log().toStdString();
    EXPECT_GE(button->left(), tab->left() - 0.5) << "the button's left end is cut";
    EXPECT_LE(button->right(), tab->right() + 0.5) << "the button's right end is cut";
    // On the screen: the opened Nook down past the button.
    QImage shot;
    EXPECT_TRUE(waitUntil(
        [&] {
            shot = screenshot();
            const QPoint below(int(button->center().x()), int(button->bottom()) + 2);
            return shot.rect().contains(below) && (shot.pixel(below) & 0xffffff) != kDesktopColour;
        },
        RunningProgram::kWaitMs));
    keep(shot.copy(QRect(0, 0, kScreenWidth, 260)), QStringLiteral("full-nook-program"));
    // Its white text is drawn, and keeps clear of the button's ends: cut text would run into them.
    const QRect pixels = button->toAlignedRect().intersected(shot.rect());
    int text = 0, atTheEnds = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            if (qGray(shot.pixel(x, y)) < 200)
                continue;
            ++text;
            atTheEnds += x <= pixels.left() + 2 || x >= pixels.right() - 2 ? 1 : 0;
        }
    }
    EXPECT_GT(text, 20);
    EXPECT_EQ(atTheEnds, 0) << "the button's text is cut at its ends";
}
