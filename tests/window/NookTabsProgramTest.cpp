// The real program under a private X server, driven with xdotool: a to-do typed into the
// opened Nook is stored with its due date and shows on the to-do desktop widget, and a note
// typed just before SIGTERM is kept.
#include "core/ReferenceDate.h"
#include "support/ProgramHome.h"
#include "support/RenderToPng.h"
#include "support/RunningProgram.h"
#include "support/Wait.h"
#include "support/XvfbSession.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The tabs' field grey (white level 0.06) as the screen shows it.
constexpr QRgb kFieldGrey = 0x0f0f0f;
constexpr QRgb kFaintGrey = 0x8c8c8c; // white level 0.55: the due badge

class NookTabsProgram : public ::testing::Test
{
protected:
    bool startProgram()
    {
        QProcessEnvironment base = xvfb.environment();
        base.insert(QStringLiteral("QUILLBEAM_DEBUG"), QStringLiteral("1"));
        // Only the to-do and notes tabs, side by side.
        const auto environment = programHome(home(), base,
            R"(,"showMusic":false,"showCalendar":false,"showMirror":false,"showTodo":true,"showNotes":true)");
        if (!environment)
            return false;
        m_environment = *environment;
        return m_program.start(QStringLiteral(QB_BIN_DIR "/quillbeam"), {}, *environment)
            && m_program.logged("notch windows built on 1 screen(s)") && m_program.logged("Quillbeam: started\n");
    }

    QString home() const { return m_scratch.filePath(QStringLiteral("home")); }

    QJsonObject preferences() const
    {
        QFile file(home() + QStringLiteral("/config/quillbeam/com.quillbeam.app.json"));
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    }

    bool xdotool(const QStringList &arguments) { return xvfb.run(QStringLiteral("xdotool"), arguments) == 0; }

    QByteArray active()
    {
        QByteArray id;
        xvfb.run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}, &id);
        return id.trimmed();
    }

    QImage screenshot()
    {
        return xvfb.grab();
    }

    static QRgb colourAt(const QImage &image, int x, int y) { return image.pixel(x, y) & 0xffffff; }

    // The start of the first run of 20 field-grey pixels, scanning rows from the top (a
    // shorter run may be the edge of anti-aliased text).
    static std::optional<QPoint> firstFieldGrey(const QImage &image, int fromX = 0, int fromY = 0)
    {
        for (int y = fromY; y < qMin(image.height(), 300); ++y) {
            int run = 0;
            for (int x = fromX; x < image.width(); ++x) {
                run = colourAt(image, x, y) == kFieldGrey ? run + 1 : 0;
                if (run == 20)
                    return QPoint(x - 19, y);
            }
        }
        return std::nullopt;
    }

    // The to-do field's and the note's top-left corners once the opening has settled (the
    // same in two screenshots in a row); below the to-do field its tab is black, so the next
    // field grey on that row is the note.
    std::optional<std::pair<QPoint, QPoint>> settledFields()
    {
        std::optional<std::pair<QPoint, QPoint>> last;
        std::optional<std::pair<QPoint, QPoint>> settled;
        waitUntil(
            [&] {
                const QImage image = screenshot();
                const std::optional<QPoint> field = firstFieldGrey(image);
                const std::optional<QPoint> note
                    = field ? firstFieldGrey(image, field->x(), field->y() + 40) : std::nullopt;
                std::optional<std::pair<QPoint, QPoint>> now;
                if (note && note->y() == field->y() + 40)
                    now = std::pair(*field, *note);
                if (now && now == last)
                    settled = now;
                last = now;
                return settled.has_value();
            },
            15000);
        return settled;
    }

    // Clicks at `point` until the panel holds the keyboard (a starved machine may not have
    // grown the notch's clickable outline yet when the first click comes).
    bool clickIntoPanel(QPoint point)
    {
        QByteArray panel;
        if (xvfb.run(QStringLiteral("xdotool"),
                {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("Quillbeam notch")}, &panel)
            != 0)
            return false;
        return waitUntil(
            [&] {
                xdotool({QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()),
                    QStringLiteral("click"), QStringLiteral("1")});
                return waitUntil([&] { return active() == panel.trimmed(); }, 2000);
            },
            20000);
    }

    // Starts the program on a desktop of its own and opens the Nook with the pointer; the
    // to-do field's and the note's corners land in `fields` once the opening has settled.
    void openNook()
    {
        ASSERT_TRUE(xvfb.isRunning());
        ASSERT_TRUE(xvfb.startWindowManager());
        ASSERT_TRUE(paintDesktop(xvfb.display(), 0x3366aa));
        ASSERT_TRUE(startProgram()) << m_program.log().toStdString();

        ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("720"), QStringLiteral("10")}));
        ASSERT_TRUE(m_program.logged("opened (nook)")) << m_program.log().toStdString();
        const auto settled = settledFields();
        ASSERT_TRUE(settled);
        fields = *settled;
    }

    XvfbSession xvfb;
    QTemporaryDir m_scratch;
    std::pair<QPoint, QPoint> fields;
    QProcessEnvironment m_environment; // the program's, once started
    // Last, so it ends before its home and X server go.
    RunningProgram m_program;
};

} // namespace

TEST_F(NookTabsProgram, ATaskTypedIntoTheOpenedNookIsShownAndStoredWithItsDueDate)
{
    ASSERT_NO_FATAL_FAILURE(openNook());
    const QPoint field = fields.first;
    const QPoint inField = field + QPoint(60, 10);
    ASSERT_TRUE(clickIntoPanel(inField)) << m_program.log().toStdString();

    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("buy milk tomorrow")}));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    QJsonArray list;
    ASSERT_TRUE(waitUntil(
        [&] {
            list = QJsonDocument::fromJson(preferences().value(QLatin1String("todoItems")).toString().toUtf8()).array();
            return !list.isEmpty();
        },
        10000));
    ASSERT_EQ(list.size(), 1);
    const QJsonObject task = list.first().toObject();
    EXPECT_EQ(task.value(QLatin1String("title")).toString(), QStringLiteral("buy milk"));
    const QDateTime tomorrowMorning(QDate::currentDate().addDays(1), QTime(9, 0), Qt::LocalTime);
    EXPECT_EQ(task.value(QLatin1String("dueDate")).toDouble(), ReferenceDate::fromDateTime(tomorrowMorning));

    // The row under the field: its white title at the left, the grey "Tomorrow" at the right.
    const QRect row(field.x(), field.y() + 30, 230, 22);
    auto countIn = [](const QImage &image, const QRect &rect, QRgb colour) {
        int count = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            for (int x = rect.left(); x <= rect.right(); ++x)
                count += colourAt(image, x, y) == colour ? 1 : 0;
        }
        return count;
    };
    QImage shot;
    EXPECT_TRUE(waitUntil(
        [&] {
            shot = screenshot();
            return countIn(shot, row.adjusted(20, 0, -120, 0), 0xffffff) > 10
                && countIn(shot, row.adjusted(140, 0, 0, 0), kFaintGrey) > 10;
        },
        10000));
    QDir().mkpath(picturesDir());
    shot.copy(QRect(field.x() - 40, 0, 560, 200)).save(picturesDir() + QStringLiteral("/nook-todo-added.png"));
}

TEST_F(NookTabsProgram, ANoteTypedJustBeforeSigtermIsKept)
{
    ASSERT_NO_FATAL_FAILURE(openNook());
    ASSERT_TRUE(clickIntoPanel(fields.second + QPoint(30, 0))) << m_program.log().toStdString();

    const QString text = QStringLiteral("parcel at six");
    m_program.forgetLog();
    ASSERT_TRUE(xdotool({QStringLiteral("type"), text}));
    // The program has the whole note once it says so; then the signal, whatever its save waits.
    ASSERT_TRUE(m_program.logged("note changed: " + QByteArray::number(text.size()) + " characters"))
        << m_program.log().toStdString();
    ASSERT_TRUE(m_program.terminate());
    EXPECT_TRUE(m_program.log().contains("note written at quit: " + QByteArray::number(text.size()) + " characters"))
        << m_program.log().toStdString();
    EXPECT_EQ(preferences().value(QLatin1String("scratchNote")), QJsonValue(text));
}

TEST_F(NookTabsProgram, ATaskAddedInTheNookShowsOnTheToDoDesktopWidget)
{
    ASSERT_NO_FATAL_FAILURE(openNook());
    // The desktop widgets in the same home, the to-do card low on the screen, clear of the Nook.
    const QRect card(40, 600, 364, 170);
    QFile placements(home() + QStringLiteral("/config/quillbeam/widgets.json"));
    ASSERT_TRUE(placements.open(QIODevice::WriteOnly));
    placements.write(R"({"NowPlayingWidget":{"family":"small","x":600,"y":600},)"
                     R"("TodoWidget":{"family":"medium","x":40,"y":600}})");
    placements.close();
    RunningProgram widgets;
    ASSERT_TRUE(widgets.start(QStringLiteral(QB_BIN_DIR "/quillbeam-widgets"), {}, m_environment));

    // White title pixels on the card's first row: none while the list is empty.
    const QRect firstRow(card.x() + 30, card.y() + 34, 150, 24);
    auto whiteIn = [](const QImage &image, const QRect &rect) {
        int count = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            for (int x = rect.left(); x <= rect.right(); ++x)
                count += colourAt(image, x, y) == 0xffffff ? 1 : 0;
        }
        return count;
    };
    QImage before;
    // The card is up once its header's white "To-dos" shows.
    ASSERT_TRUE(waitUntil(
        [&] {
            before = screenshot();
            return whiteIn(before, QRect(card.x() + 10, card.y() + 10, 60, 24)) > 10;
        },
        15000))
        << widgets.log().toStdString();
    EXPECT_LT(whiteIn(before, firstRow), 5) << "nothing on the list yet";

    ASSERT_TRUE(clickIntoPanel(fields.first + QPoint(60, 10))) << m_program.log().toStdString();
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("water the plants")}));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    QImage after;
    EXPECT_TRUE(waitUntil(
        [&] {
            after = screenshot();
            return whiteIn(after, firstRow) > 10;
        },
        10000))
        << widgets.log().toStdString();
    QDir().mkpath(picturesDir());
    before.copy(card).save(picturesDir() + QStringLiteral("/desktop-widget-todo-e2e-before.png"));
    after.copy(card).save(picturesDir() + QStringLiteral("/desktop-widget-todo-e2e-after.png"));
}
