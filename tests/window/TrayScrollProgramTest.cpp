// The real program under a private X server with a tray of many files: a plain mouse wheel
// (xdotool buttons 4 and 5) over the chips scrolls the row sideways until the last one shows,
// and the wheel turned on past the end stays with the row: the tray neither closes nor changes.
#include "ProgramDriver.h"

#include "window/SwipeRecognizer.h"

#include <QDateTime>
#include <QThread>

namespace {

constexpr int kNotes = 40;
// The oldest file, so the last chip: a red picture, easy to tell on the screen.
const QString kLastName = QStringLiteral("last.png");

class TrayScrollProgram : public ProgramDriver
{
protected:
    QString trayFolder() const { return home() + QStringLiteral("/data/quillbeam/Tray"); }

    // Files newest first as the tray lists them: the notes, then the red picture.
    void fillTray()
    {
        ASSERT_TRUE(QDir().mkpath(trayFolder()));
        const QDateTime now = QDateTime::currentDateTime();
        for (int i = 0; i <= kNotes; ++i) {
            const bool last = i == kNotes;
            const QString path = trayFolder() + QLatin1Char('/')
                + (last ? kLastName : QStringLiteral("note-%1.txt").arg(i, 2, 10, QLatin1Char('0')));
            if (last) {
                QImage red(200, 200, QImage::Format_RGB32);
                red.fill(QColor(230, 20, 20));
                ASSERT_TRUE(red.save(path));
            }
            QFile file(path);
            ASSERT_TRUE(file.open(last ? QIODevice::ReadWrite : QIODevice::WriteOnly));
            // Written out before the time is set, so closing does not move it again.
            if (!last) {
                ASSERT_TRUE(file.write("a note") > 0 && file.flush());
            }
            ASSERT_TRUE(file.setFileTime(now.addSecs(-60 * (i + 1)), QFileDevice::FileModificationTime));
        }
    }

    // Red pixels of the picture inside `area`.
    static int redIn(const QImage &image, const QRect &area)
    {
        int count = 0;
        for (int y = qMax(0, area.top()); y <= qMin(image.height() - 1, area.bottom()); ++y) {
            for (int x = qMax(0, area.left()); x <= qMin(image.width() - 1, area.right()); ++x) {
                const QColor c = image.pixelColor(x, y);
                count += c.red() > 180 && c.green() < 70 && c.blue() < 70;
            }
        }
        return count;
    }

    bool wheel(int button, int notches)
    {
        return xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(notches),
            QStringLiteral("--delay"), QStringLiteral("15"), QString::number(button)});
    }
};

} // namespace

TEST_F(TrayScrollProgram, APlainWheelOverTheChipsReachesTheLastAndStaysWithTheRowAtItsEnd)
{
    fillTray();
    start();
    // The pointer rests on the notch while the tray is opened, so it stays open.
    ASSERT_TRUE(pointTo(QPoint(kScreenWidth / 2, 10)));
    send(QStringLiteral("open-tray"));
    ASSERT_TRUE(program.logged("opened (")) << program.log().toStdString();
    std::optional<QRectF> zone;
    std::optional<QRectF> firstChip;
    ASSERT_TRUE(waitUntil(
        [&] {
            const QList<Placed> placed = views();
            zone = find(placed, QStringLiteral("FilesTrayZone"));
            firstChip = find(placed, QStringLiteral("TrayChip"));
            return zone && firstChip;
        },
        RunningProgram::kWaitMs))
        << program.log().toStdString();
    const QRect row = zone->toAlignedRect();
    const QPoint overChips = firstChip->center().toPoint();
    ASSERT_TRUE(pointTo(overChips));
    ASSERT_TRUE(waitUntil([&] { return !screenshot().isNull(); }));
    EXPECT_EQ(redIn(screenshot(), row), 0) << "the last chip starts far out of view";

    // Turn the wheel towards the end until the red picture shows.
    program.forgetLog();
    int turned = 0;
    QImage shot;
    const bool reached = waitUntil(
        [&] {
            if (turned < 4 * kNotes && wheel(5, 5))
                turned += 5;
            shot = screenshot();
            return redIn(shot, row) > 400;
        },
        RunningProgram::kWaitMs);
    keep(shot, QStringLiteral("tray-e2e-wheel-last-chip"));
    ASSERT_TRUE(reached) << "after " << turned << " wheel notches";

    // On past the end: the row keeps the wheel, so the tray stays open and unchanged.
    ASSERT_TRUE(wheel(5, 10));
    ASSERT_TRUE(wheel(4, 1));
    ASSERT_TRUE(wheel(5, 1));
    // The program answers the debug channel after the wheel's events and the swipe's pause.
    ASSERT_TRUE(wheel(5, 10));
    QThread::msleep(SwipeRecognizer::kIdleEndMs * 2); // another program's input, not our own time
    send(QStringLiteral("tree"));
    ASSERT_TRUE(program.logged("view tree\n"));
    EXPECT_FALSE(program.log().contains("closed")) << program.log().toStdString();
    EXPECT_FALSE(program.log().contains("opened (")) << program.log().toStdString();
    EXPECT_TRUE(find(views(), QStringLiteral("FilesTrayZone"))) << "still on the tray";
    shot = screenshot();
    keep(shot, QStringLiteral("tray-e2e-wheel-past-the-end"));
    EXPECT_GT(redIn(shot, row), 400);
}
