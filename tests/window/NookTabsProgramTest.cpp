// The real program under a private X server, driven with xdotool: a to-do typed into the
// opened Nook is stored with its due date and shows on the to-do desktop widget, and a note
// typed just before SIGTERM is kept. Stored values over their limits lose nothing across a
// restart: a stored note too long for the tab, a to-do list at its reader's limit, a note
// replaced when the preferences file is full.
#include "core/ReferenceDate.h"
#include "support/ClipboardOwner.h"
#include "support/FakeNotificationRecorder.h"
#include "support/PanelKeyboard.h"
#include "support/PrivateBus.h"
#include "support/ProgramHome.h"
#include "support/RenderToPng.h"
#include "support/RunningProgram.h"
#include "support/Wait.h"
#include "support/XvfbSession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>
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
        auto environment = programHome(home(), base,
            R"(,"showMusic":false,"showCalendar":false,"showMirror":false,"showTodo":true,"showNotes":true)"
                + extraPreferences);
        if (!environment)
            return false;
        if (bus) {
            environment->insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus->address());
        }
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

    bool clickIntoPanel(QPoint point) { return ::clickIntoPanel(xvfb, point); }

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

    // Quits the program and starts it again in the same home, and opens the Nook again.
    void restart()
    {
        ASSERT_TRUE(m_program.terminate());
        m_program.forgetLog();
        ASSERT_TRUE(m_program.start(QStringLiteral(QB_BIN_DIR "/quillbeam"), {}, m_environment));
        ASSERT_TRUE(m_program.logged("Quillbeam: started\n")) << m_program.log().toStdString();
        ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("720"), QStringLiteral("500")}));
        ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("720"), QStringLiteral("10")}));
        ASSERT_TRUE(m_program.logged("opened (nook)")) << m_program.log().toStdString();
        // A click before the opening has settled lands where the field is not yet.
        const auto settled = settledFields();
        ASSERT_TRUE(settled);
        fields = *settled;
    }

    // A private bus with a notification server of the test's, before the program starts.
    void recordNotifications()
    {
        bus = std::make_unique<PrivateBus>();
        ASSERT_TRUE(bus->isRunning());
        notifications = std::make_unique<FakeNotificationRecorder>(*bus);
        ASSERT_TRUE(notifications->isServing());
    }

    // The path a log line names after `marker`, up to the end of its line.
    static QString pathAfter(const QByteArray &log, const QByteArray &marker)
    {
        const qsizetype at = log.indexOf(marker);
        if (at < 0)
            return {};
        const qsizetype from = at + marker.size();
        return QString::fromUtf8(log.mid(from, log.indexOf('\n', from) - from));
    }
    static QString fileText(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // `text` as a JSON string, quotes included.
    static QByteArray jsonString(const QString &text)
    {
        const QByteArray array = QJsonDocument(QJsonArray {text}).toJson(QJsonDocument::Compact);
        return array.mid(1, array.size() - 2);
    }
    // Numbered lines up to `length` characters: a cut anywhere shows.
    static QString numberedLines(qsizetype length)
    {
        QString text;
        for (int line = 0; text.size() < length; ++line)
            text += QStringLiteral("line %1 of the long stored note\n").arg(line, 5, 10, QLatin1Char('0'));
        text.truncate(length);
        return text;
    }
    QStringList keptFiles() const
    {
        return QDir(home() + QStringLiteral("/data/quillbeam/Kept")).entryList(QDir::Files);
    }

    XvfbSession xvfb;
    QTemporaryDir m_scratch;
    QByteArray extraPreferences;
    std::unique_ptr<PrivateBus> bus;
    std::unique_ptr<FakeNotificationRecorder> notifications;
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

// A note stored by an earlier version, three times longer than the tab keeps: it is kept whole
// in a file before the shorter note is saved over it, the user is told where, and the next
// start finds the shorter note, the copy still there and nothing more to keep.
TEST_F(NookTabsProgram, AStoredNoteLongerThanTheTabKeepsIsKeptWholeBeforeItIsShortened)
{
    ASSERT_NO_FATAL_FAILURE(recordNotifications());
    const QString note = numberedLines(300'000);
    extraPreferences = ",\"scratchNote\":" + jsonString(note);
    ASSERT_NO_FATAL_FAILURE(openNook());

    ASSERT_TRUE(m_program.logged("kept whole as ")) << m_program.log().toStdString();
    const QString kept = pathAfter(m_program.log(), "kept whole as ");
    EXPECT_EQ(fileText(kept), note) << kept.toStdString();
    EXPECT_TRUE(kept.startsWith(home() + QStringLiteral("/data/quillbeam/Kept/Note ")));
    EXPECT_TRUE(waitUntil([&] {
        const QList<FakeNotificationRecorder::Notification> told = notifications->received();
        return std::any_of(told.cbegin(), told.cend(), [&](const FakeNotificationRecorder::Notification &n) {
            return n.body.contains(QFileInfo(kept).fileName());
        });
    }));
    // Saved over only now, shortened.
    ASSERT_TRUE(waitUntil([&] {
        return preferences().value(QLatin1String("scratchNote")).toString().size() == 100'000;
    })) << m_program.log().toStdString();
    EXPECT_TRUE(note.startsWith(preferences().value(QLatin1String("scratchNote")).toString()));

    ASSERT_NO_FATAL_FAILURE(restart());
    // The note's tab is up again (the note read) before anything is looked for in the log.
    ASSERT_TRUE(settledFields());
    EXPECT_FALSE(m_program.log().contains("kept whole")) << m_program.log().toStdString();
    EXPECT_EQ(keptFiles(), QStringList {QFileInfo(kept).fileName()});
    EXPECT_EQ(fileText(kept), note);
    EXPECT_EQ(preferences().value(QLatin1String("scratchNote")).toString(), note.left(100'000));
}

// 9,089 stored tasks and five more typed into the Nook: each task either lands in a list the
// next start reads whole, or is refused where it is typed with the list saying it is full.
TEST_F(NookTabsProgram, TasksBeyondWhatTheNextStartReadsAreRefusedWhereTheyAreTyped)
{
    constexpr int kStored = 9089;
    QByteArray list = "[";
    for (int i = 0; i < kStored; ++i) {
        list += (i ? "," : "")
            + QStringLiteral(R"({"id":"%1","title":"task %2","done":false,"favorite":false,)"
                             R"("createdAt":800000000})")
                  .arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
                  .arg(i)
                  .toUtf8();
    }
    list += "]";
    extraPreferences = ",\"todoItems\":" + jsonString(QString::fromUtf8(list));
    ASSERT_NO_FATAL_FAILURE(openNook());
    ASSERT_TRUE(clickIntoPanel(fields.first + QPoint(60, 10))) << m_program.log().toStdString();
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("added %1").arg(i)}));
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    }
    const auto storedTasks = [&] {
        return QJsonDocument::fromJson(preferences().value(QLatin1String("todoItems")).toString().toUtf8()).array();
    };
    // Each of the five is either stored or refused with the list full.
    ASSERT_TRUE(waitUntil(
        [&] { return storedTasks().size() - kStored + m_program.log().count("to-do list full") >= 5; }, 30000))
        << m_program.log().toStdString();
    const qsizetype added = storedTasks().size() - kStored;
    EXPECT_GE(added, 0);
    if (added < 5) {
        EXPECT_TRUE(m_program.log().contains("to-do list full")) << m_program.log().toStdString();
    }

    ASSERT_NO_FATAL_FAILURE(restart());
    ASSERT_TRUE(clickIntoPanel(fields.first + QPoint(60, 10))) << m_program.log().toStdString();
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("after the restart")}));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    EXPECT_TRUE(waitUntil([&] {
        return m_program.log().contains("to-do list full") || storedTasks().size() > kStored + added;
    })) << m_program.log().toStdString();
    EXPECT_GE(storedTasks().size(), kStored + added);
    EXPECT_FALSE(m_program.log().contains("todoItems:")) << m_program.log().toStdString();
    EXPECT_FALSE(preferences().contains(QLatin1String("todoItems.unreadable")));
}

// A note replaced while the preferences file is a few bytes from its limit: the file cannot take
// it, and neither the notification nor the log promises otherwise; at quit the note is kept
// whole in a file, and the next start has the old note back with that copy beside it.
TEST_F(NookTabsProgram, ANoteTheFullPreferencesFileCannotTakeIsKeptWholeAtQuitAndNothingPromisesMore)
{
    ASSERT_NO_FATAL_FAILURE(recordNotifications());
    constexpr qint64 kFileLimit = 16 * 1024 * 1024;
    // Other values fill the file to within a few thousand bytes of its limit.
    const QByteArray start = ",\"scratchNote\":\"old note\",\"filler\":\"";
    const qint64 others = 2000; // the first-run keys, the fixture's and what the program adds at start
    extraPreferences = start + QByteArray(kFileLimit - others - 4000, 'x') + "\"";
    ASSERT_NO_FATAL_FAILURE(openNook());
    ASSERT_TRUE(clickIntoPanel(fields.second + QPoint(30, 0))) << m_program.log().toStdString();

    const QString replacement = numberedLines(50'000);
    ClipboardOwner owner {xvfb};
    ASSERT_TRUE(owner.own(replacement.toUtf8()));
    m_program.forgetLog();
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("ctrl+v")}));
    ASSERT_TRUE(m_program.logged("note changed: 50000 characters")) << m_program.log().toStdString();
    ASSERT_TRUE(m_program.logged("scratchNote too large to keep")) << m_program.log().toStdString();
    EXPECT_TRUE(waitUntil([&] { return !notifications->received().isEmpty(); }));
    for (const FakeNotificationRecorder::Notification &told : notifications->received())
        EXPECT_FALSE(told.body.contains(QLatin1String("as soon as the file can be written again")))
            << told.body.toStdString();

    ASSERT_TRUE(m_program.terminate());
    owner.release();
    EXPECT_FALSE(m_program.log().contains("note written at quit")) << m_program.log().toStdString();
    const QString kept = pathAfter(m_program.log(), "kept whole as ");
    EXPECT_EQ(fileText(kept), replacement) << m_program.log().toStdString();
    EXPECT_LE(QFileInfo(home() + QStringLiteral("/config/quillbeam/com.quillbeam.app.json")).size(), kFileLimit);

    m_program.forgetLog();
    ASSERT_TRUE(m_program.start(QStringLiteral(QB_BIN_DIR "/quillbeam"), {}, m_environment));
    ASSERT_TRUE(m_program.logged("Quillbeam: started\n")) << m_program.log().toStdString();
    EXPECT_EQ(preferences().value(QLatin1String("scratchNote")).toString(), QStringLiteral("old note"));
    EXPECT_EQ(fileText(kept), replacement);
}
