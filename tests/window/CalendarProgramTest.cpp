// The real program under a private X server with a calendar folder holding today's events: opened with xdotool, the
// Nook's calendar tab lists today's events, and a click on "Join" hands the meeting link to xdg-open (a recording
// stand-in first on PATH).
#include "support/ProgramHome.h"
#include "support/RenderToPng.h"
#include "support/RunningProgram.h"
#include "support/Wait.h"
#include "support/XvfbSession.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

constexpr int kWaitMs = 15000;

// The Join capsule's green (sRGB 0.16, 0.72, 0.40).
bool isJoinGreen(QRgb pixel)
{
    return qAbs(qRed(pixel) - 41) <= 6 && qAbs(qGreen(pixel) - 184) <= 6 && qAbs(qBlue(pixel) - 102) <= 6;
}

class CalendarProgram : public ::testing::Test
{
protected:
    bool startProgram(const QByteArray &another = {})
    {
        const QString home = m_scratch.filePath(QStringLiteral("home"));
        QProcessEnvironment base = xvfb.environment();
        base.insert(QStringLiteral("QUILLBEAM_DEBUG"), QStringLiteral("1"));
        base.insert(QStringLiteral("PATH"), bin() + QLatin1Char(':') + base.value(QStringLiteral("PATH")));
        const auto environment = programHome(home, base);
        if (!environment)
            return false;
        // The fixture calendars hold dates of their own; this folder holds today's.
        const QString calendars = home + QStringLiteral("/data/quillbeam/calendars");
        QDir().mkpath(calendars);
        writeToday(calendars + QStringLiteral("/today.ics"));
        if (!another.isEmpty()) {
            QFile file(calendars + QStringLiteral("/flood.ics"));
            if (!file.open(QIODevice::WriteOnly) || file.write(another) != another.size())
                return false;
        }
        return m_program.start(QStringLiteral(QB_BIN_DIR "/quillbeam"), {}, *environment)
            && m_program.logged("notch windows built on 1 screen(s)") && m_program.logged("Quillbeam: started\n");
    }

    QString bin() const { return m_scratch.filePath(QStringLiteral("bin")); }
    QString opened() const { return m_scratch.filePath(QStringLiteral("opened.txt")); }

    bool writeRecorder() const { return writeXdgOpenRecorder(bin(), opened()); }

    // A meeting running now (it starts this minute, so it is today's whatever the hour) and an
    // all-day event today.
    static void writeToday(const QString &path)
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QDateTime start = now.addSecs(-now.time().second());
        auto stamp
            = [](const QDateTime &t) { return t.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toUtf8(); };
        const QDate today = QDateTime::currentDateTime().date();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nX-WR-CALNAME:Today\r\n"
                   "BEGIN:VEVENT\r\nUID:sync@quillbeam.test\r\nSUMMARY:Design sync\r\nDTSTART:"
            + stamp(start) + "\r\nDTEND:" + stamp(start.addSecs(3600))
            + "\r\nURL:https://zoom.us/j/4242\r\nEND:VEVENT\r\n"
              "BEGIN:VEVENT\r\nUID:release@quillbeam.test\r\nSUMMARY:Release day\r\nDTSTART;VALUE=DATE:"
            + today.toString(QStringLiteral("yyyyMMdd")).toUtf8() + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    }

    bool xdotool(const QStringList &arguments) { return xvfb.run(QStringLiteral("xdotool"), arguments) == 0; }

    QImage screenshot()
    {
        return xvfb.grab();
    }

    // The centre of the green Join capsule, when enough of it shows.
    static std::optional<QPoint> joinButton(const QImage &image)
    {
        qint64 x = 0, y = 0, count = 0;
        for (int row = 0; row < qMin(image.height(), 400); ++row) {
            for (int column = 0; column < image.width(); ++column) {
                if (isJoinGreen(image.pixel(column, row))) {
                    x += column;
                    y += row;
                    ++count;
                }
            }
        }
        if (count < 40)
            return std::nullopt;
        return QPoint(int(x / count), int(y / count));
    }

    XvfbSession xvfb;
    QTemporaryDir m_scratch;
    // Last, so it ends before its home and X server go.
    RunningProgram m_program;
};

} // namespace

TEST_F(CalendarProgram, TheOpenedNotchListsTodaysEventsAndJoinHandsTheLinkToXdgOpen)
{
    ASSERT_TRUE(xvfb.isRunning());
    ASSERT_TRUE(paintDesktop(xvfb.display(), 0x3366aa));
    ASSERT_TRUE(writeRecorder());
    ASSERT_TRUE(startProgram()) << m_program.log().toStdString();

    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("720"), QStringLiteral("10")}));
    ASSERT_TRUE(m_program.logged("opened (nook)")) << m_program.log().toStdString();
    // Today's two events: the all-day one and the meeting with its Join button.
    EXPECT_TRUE(m_program.logged("calendar agenda: 2 rows")) << m_program.log().toStdString();
    QImage shot;
    std::optional<QPoint> join;
    ASSERT_TRUE(waitUntil([&] { return (join = joinButton(shot = screenshot())).has_value(); }, kWaitMs));
    ASSERT_TRUE(QDir().mkpath(picturesDir()));
    EXPECT_TRUE(shot.save(picturesDir() + QStringLiteral("/calendar-e2e.png")));

    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(join->x()), QString::number(join->y()),
        QStringLiteral("click"), QStringLiteral("1")}));
    QByteArray recorded;
    EXPECT_TRUE(waitUntil(
        [&] {
            QFile file(opened());
            recorded = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            return !recorded.isEmpty();
        },
        kWaitMs));
    EXPECT_EQ(recorded, "https://zoom.us/j/4242\n");
}

TEST_F(CalendarProgram, AFileOfPerSecondRulesSinceNineteenSeventyIsSkippedAndTheRestShows)
{
    QByteArray flood = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
    for (int event = 0; event < 10; ++event) {
        flood += "BEGIN:VEVENT\r\nUID:flood" + QByteArray::number(event)
            + "\r\nSUMMARY:Flood\r\nDTSTART:19700101T000000Z\r\n";
        for (int rule = 0; rule < 10; ++rule)
            flood += "RRULE:FREQ=SECONDLY;BYSECOND=" + QByteArray::number(rule) + "\r\n";
        flood += "END:VEVENT\r\n";
    }
    flood += "END:VCALENDAR\r\n";
    ASSERT_TRUE(xvfb.isRunning());
    ASSERT_TRUE(startProgram(flood)) << m_program.log().toStdString();
    ASSERT_TRUE(m_program.logged("flood.ics was skipped")) << m_program.log().toStdString();

    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("720"), QStringLiteral("10")}));
    ASSERT_TRUE(m_program.logged("opened (nook)")) << m_program.log().toStdString();
    EXPECT_TRUE(m_program.logged("calendar agenda: 2 rows")) << m_program.log().toStdString();
    // Starting, reading the calendars and opening the notch, all told.
    const auto cpu = m_program.cpuSeconds();
    ASSERT_TRUE(cpu);
    EXPECT_LT(*cpu, 2.0);
    EXPECT_EQ(m_program.log().count("flood.ics was skipped"), 1) << m_program.log().toStdString();
}
