// The real program under a private X server, pasted into as a person would (xdotool): while an
// X client owns the clipboard and the selection and never answers, every route of a paste into
// the Nook's note, its new task and the settings window's search leaves the program answering
// and pastes nothing; a copy that does arrive is pasted. A note pasted past its limit is cut,
// said so, and kept with every setting and the tasks across a restart. Text dragged onto the
// note and the new task from a program that never hands it over leaves the program answering
// and the field as it was, and the field takes a paste after it; so does one onto the timer's field.
// Keys typed right after a paste act once it has landed, in every field the user types into,
// whether the owner answers at once or after seconds; a paste given up leaves the field as it
// was, and says so.
#include "DebugAnswer.h"
#include "ProgramDriver.h"
#include "services/NotesController.h"
#include "support/AnswerWatch.h"
#include "support/ClipboardOwner.h"
#include "support/SilentDragSource.h"

#include <QJsonArray>
#include <QProcess>
#include <functional>

namespace {

class PasteProgram : public ProgramDriver
{
protected:
    ~PasteProgram() override
    {
        for (QProcess *owner : {&m_silent, &m_late}) {
            owner->kill();
            owner->waitForFinished();
        }
    }

    static constexpr const char *kNook = R"(,"showNotes":true,"showTodo":true,"showMusic":false,)"
                                         R"("showCalendar":false,"showMirror":false,"showShortcuts":false,)"
                                         R"("showTimer":false)";

    bool silentOwner()
    {
        m_silent.setProcessEnvironment(xvfb.environment());
        m_silent.start(QStringLiteral(QB_BUILD_DIR "/tests/silent-clipboard-owner"));
        return waitUntil([&] { return m_silent.canReadLine(); }) && m_silent.readLine() == "owning\n";
    }

    // Each way to paste at `at` (which takes the keyboard on a click), each followed by a
    // probe of the main thread; the slowest answer, none when one never came.
    std::optional<qint64> pasteEveryWay(QPoint at)
    {
        const QString x = QString::number(at.x());
        const QString y = QString::number(at.y());
        const QStringList routes[] = {
            {QStringLiteral("key"), QStringLiteral("ctrl+v")},
            {QStringLiteral("key"), QStringLiteral("shift+Insert")},
            {QStringLiteral("mousemove"), x, y, QStringLiteral("click"), QStringLiteral("2")},
            // The field's menu opens at the pointer; Paste is its first entry that can be chosen.
            {QStringLiteral("mousemove"), x, y, QStringLiteral("click"), QStringLiteral("3"), QStringLiteral("sleep"),
                QStringLiteral("0.3"), QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Return")},
        };
        qint64 slowest = 0;
        for (const QStringList &route : routes) {
            if (!clickAt(at) || !xdotool(route))
                return std::nullopt;
            const std::optional<qint64> ms
                = DebugAnswer::mediaReportMs(program, [&] { send(QStringLiteral("media")); });
            if (!ms)
                return std::nullopt;
            slowest = std::max(slowest, *ms);
        }
        return slowest;
    }

    QString note() { return preferences().value(QStringLiteral("scratchNote")).toString(); }
    QStringList tasks()
    {
        QStringList titles;
        const QByteArray stored = preferences().value(QStringLiteral("todoItems")).toString().toUtf8();
        for (const QJsonValue &task : QJsonDocument::fromJson(stored).array())
            titles << task.toObject().value(QStringLiteral("title")).toString();
        return titles;
    }

    // An owner that answers each request for its targets only after `pauseMs`.
    bool lateOwner(const QString &text, int pauseMs)
    {
        m_late.kill();
        m_late.waitForFinished();
        m_late.setProcessEnvironment(xvfb.environment());
        m_late.start(QStringLiteral(QB_BUILD_DIR "/tests/late-clipboard-owner"), {text, QString::number(pauseMs)});
        return waitUntil([&] { return m_late.canReadLine(); }) && m_late.readLine() == "owning\n";
    }

    QProcess m_silent;
    QProcess m_late;
    ClipboardOwner m_xclip {xvfb};
    SilentDragSource m_silentDrag;
};

} // namespace

TEST_F(PasteProgram, APasteFromAnOwnerThatNeverAnswersLeavesEveryFieldAsItWasAndTheProgramAnswering)
{
    ASSERT_NO_FATAL_FAILURE(start(kNook));
    ASSERT_TRUE(silentOwner()) << m_silent.readAllStandardError().toStdString();

    const std::optional<QRectF> notes = opened("NotesWidget");
    ASSERT_TRUE(notes) << program.log().toStdString();
    const QPoint inNote = notes->center().toPoint();
    // Every route's keys go to the Nook once it holds the keyboard.
    ASSERT_TRUE(clickIntoPanel(inNote));
    const std::optional<qint64> noteMs = pasteEveryWay(inNote);
    ASSERT_TRUE(noteMs) << program.log().toStdString();
    EXPECT_LT(*noteMs, DebugAnswer::kPromptMs) << "the note's pastes held up the main thread";

    const std::optional<QRectF> todo = opened("TodoWidget");
    ASSERT_TRUE(todo);
    const QPoint inField(int(todo->left() + todo->width() / 2), int(todo->top() + 12));
    const std::optional<qint64> taskMs = pasteEveryWay(inField);
    ASSERT_TRUE(taskMs) << program.log().toStdString();
    EXPECT_LT(*taskMs, DebugAnswer::kPromptMs) << "the new task's pastes held up the main thread";
    ASSERT_TRUE(clickAt(inField) && xdotool({QStringLiteral("key"), QStringLiteral("Return")}));

    const QString window = openSettings();
    ASSERT_FALSE(window.isEmpty()) << program.log().toStdString();
    const std::optional<QPoint> origin = clientOrigin(window);
    ASSERT_TRUE(origin);
    const QList<TreeNode> tree = settingsTree(
        [](const QList<TreeNode> &nodes) { return nth(nodes, QStringLiteral("SearchField")).has_value(); });
    const std::optional<QRectF> search = nth(tree, QStringLiteral("SearchField"));
    ASSERT_TRUE(search);
    const std::optional<qint64> searchMs = pasteEveryWay(*origin + search->center().toPoint());
    ASSERT_TRUE(searchMs) << program.log().toStdString();
    EXPECT_LT(*searchMs, DebugAnswer::kPromptMs) << "the search field's pastes held up the main thread";

    // A copy that arrives is pasted: each paste is read in turn, so once this one is in, every
    // earlier one has been answered, with nothing.
    m_silent.kill();
    m_silent.waitForFinished();
    ASSERT_TRUE(m_xclip.own("after the silence"));
    const std::optional<QRectF> again = opened("NotesWidget");
    ASSERT_TRUE(again);
    // The keys go to the Nook once a click there has taken them from the settings window.
    ASSERT_TRUE(clickIntoPanel(again->center().toPoint()));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+v")}));
    ASSERT_TRUE(pointTo(QPoint(kScreenWidth / 2, 600))); // closing the Nook stores the note
    EXPECT_TRUE(waitUntil([&] { return !note().isEmpty(); }, RunningProgram::kWaitMs)) << program.log().toStdString();
    EXPECT_EQ(note(), "after the silence");
    EXPECT_TRUE(tasks().isEmpty()) << tasks().join(u',').toStdString();
}

TEST_F(PasteProgram, ANotePastedPastItsLimitIsCutToldAndKeptWithEverySettingAcrossARestart)
{
    ASSERT_NO_FATAL_FAILURE(start(QByteArray(kNook)
        + R"(,"hoverDelay":0.25,"clipboardHistoryLimit":12,"todoItems":"[{\"id\":\"5E0F1B2C-3D4A-4B5C-8D6E-7F8091A2B3C4\",)"
          R"(\"title\":\"water the plants\",\"done\":false,\"favorite\":true,\"createdAt\":788918400.0}]")"));
    // More than the note keeps (a hundred thousand characters), less than a reading takes.
    const QByteArray pasted = QByteArray("start of a long paste ").repeated(14'000);
    ASSERT_TRUE(m_xclip.own(pasted));
    const std::optional<QRectF> notes = opened("NotesWidget");
    ASSERT_TRUE(notes) << program.log().toStdString();
    ASSERT_TRUE(clickIntoPanel(notes->center().toPoint()));
    const QRect footer = notes->toAlignedRect().adjusted(0, notes->height() - 16, 0, 0);
    const QImage emptyFooter = screenshot().copy(footer);
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+v")}));
    EXPECT_TRUE(program.logged("note full at 100000 characters")) << program.log().toStdString();
    // The footer says so in place of the count (a picture to look at: build/pictures).
    EXPECT_TRUE(waitUntil([&] { return screenshot().copy(footer) != emptyFooter; }, RunningProgram::kWaitMs));
    keep(screenshot().copy(QRect(0, 0, kScreenWidth, 250)), QStringLiteral("paste-note-full"));
    ASSERT_TRUE(pointTo(QPoint(kScreenWidth / 2, 600)));
    ASSERT_TRUE(waitUntil([&] { return note().size() == NotesController::kMaxLength; }, RunningProgram::kWaitMs))
        << note().size() << program.log().toStdString();
    EXPECT_TRUE(QString::fromLatin1(pasted).startsWith(note()));

    ASSERT_TRUE(program.terminate());
    ASSERT_NO_FATAL_FAILURE(restartKeepingPreferences());
    // Read, not reset: the Nook still shows the note and the task, and nothing was set aside.
    const std::optional<QRectF> back = opened("NotesWidget");
    EXPECT_TRUE(back) << program.log().toStdString();
    EXPECT_TRUE(find(views(), QStringLiteral("TodoRow")).has_value());
    EXPECT_FALSE(program.log().contains("unreadable")) << program.log().toStdString();
    const QJsonObject kept = preferences();
    EXPECT_DOUBLE_EQ(kept.value(QStringLiteral("hoverDelay")).toDouble(), 0.25);
    EXPECT_EQ(kept.value(QStringLiteral("clipboardHistoryLimit")).toInt(), 12);
    EXPECT_TRUE(kept.value(QStringLiteral("hasSeenWelcome")).toBool());
    EXPECT_EQ(tasks(), QStringList {QStringLiteral("water the plants")});
    EXPECT_EQ(note().size(), NotesController::kMaxLength);
}

TEST_F(PasteProgram, ACopyLargerThanAReadingTakesStaysWholeForOtherProgramsOnceTheProgramReadAndPastedIt)
{
    ASSERT_NO_FATAL_FAILURE(start(QByteArray(kNook) + R"(,"showClipboard":true)"));
    // Handed over in pieces, and more than a reading keeps: the program takes its start only.
    const QByteArray copied = QByteArray("five megabytes ").repeated(350'000);
    ASSERT_TRUE(m_xclip.own(copied));
    // The history has read it…
    EXPECT_TRUE(waitUntil(
        [&] { return preferences().value(QStringLiteral("clipboardHistory")).toString().contains("five megabytes"); },
        RunningProgram::kWaitMs))
        << program.log().toStdString();
    EXPECT_TRUE(m_xclip.read() == copied) << "after the history's reading";

    // …and so has a paste into the note, which keeps what fits.
    const std::optional<QRectF> notes = opened("NotesWidget");
    ASSERT_TRUE(notes) << program.log().toStdString();
    ASSERT_TRUE(clickIntoPanel(notes->center().toPoint()));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+v")}));
    EXPECT_TRUE(program.logged("note full at 100000 characters")) << program.log().toStdString();
    EXPECT_TRUE(m_xclip.read() == copied) << "after the paste's reading";
}

TEST_F(PasteProgram, TextDraggedOntoAFieldFromAProgramThatNeverHandsItOverLeavesTheFieldAsItWasAndTheProgramAnswering)
{
    ASSERT_NO_FATAL_FAILURE(start(R"(,"showNotes":true,"showTodo":true,"showTimer":true,"showMusic":false,)"
                                  R"("showCalendar":false,"showMirror":false,"showShortcuts":false)"));
    ASSERT_TRUE(m_silentDrag.start(xvfb.environment())) << m_silentDrag.errors().toStdString();
    AnswerWatch watch(xvfb.display(), bus.address());
    watch.watchWorkOf(program.processId());

    const struct
    {
        const char *field;
        const char *widget;
        int fromTop; // where the field is in its widget; the middle when negative
        QByteArray pasted; // what a paste there afterwards brings (none: the field keeps no text)
        bool lineField = false; // the widget's line field, wherever it lies in it
    } cases[] = {
        {"the note", "NotesWidget", -1, "a note after the silent drag"},
        {"the new task", "TodoWidget", 12, "a task after the silent drag"},
        {"the timer's field", "TimerWidget", -1, {}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.field);
        const std::optional<QRectF> widget = opened(c.widget);
        ASSERT_TRUE(widget) << program.log().toStdString();
        QPoint at(
            int(widget->center().x()), c.fromTop < 0 ? int(widget->center().y()) : int(widget->top()) + c.fromTop);
        if (c.lineField) {
            std::optional<QRectF> field;
            const QList<Placed> placed = views();
            for (const Placed &view : placed) {
                if (view.name == QLatin1String("QLineEdit") && widget->contains(view.rect.center()))
                    field = view.rect;
            }
            ASSERT_TRUE(field) << program.log().toStdString();
            at = field->center().toPoint();
        }
        ASSERT_TRUE(pointTo(at));
        ASSERT_TRUE(watch.waitForFreshAnswer()) << watch.longestText().toStdString();
        watch.reset();

        // Over the field, on the spot and dropped: taken on the offered text, and let go at once.
        program.forgetLog();
        watch.setPhase(QStringLiteral("the silent drag over ") + QLatin1String(c.field));
        const QByteArray over = "over " + QByteArray::number(at.x()) + ' ' + QByteArray::number(at.y());
        // The Nook takes drags once its input region is the opened panel's.
        QByteArray status;
        ASSERT_TRUE(
            waitUntil([&] { return (status = m_silentDrag.says(over)) != "no target"; }, RunningProgram::kWaitMs));
        EXPECT_EQ(status, "status 1") << "text offered is taken on its type";
        EXPECT_EQ(m_silentDrag.says(over), "status 1") << "and again as it moves on the spot";
        watch.setPhase(QStringLiteral("dropping the silent drag on ") + QLatin1String(c.field));
        EXPECT_EQ(m_silentDrag.says("drop"), "finished");
        watch.setPhase(QStringLiteral("waiting for the silent drag's text"));
        EXPECT_TRUE(program.logged("drop: the source handed nothing over")) << program.log().toStdString();
        ASSERT_TRUE(watch.waitForFreshAnswer()) << watch.longestText().toStdString();
        DebugAnswer::expectPromptWork(watch);

        // The field takes a paste after it, and nothing else.
        if (c.pasted.isEmpty())
            continue;
        ASSERT_TRUE(m_xclip.own(c.pasted));
        ASSERT_TRUE(clickIntoPanel(at) && xdotool({QStringLiteral("key"), QStringLiteral("ctrl+v")}));
        if (c.fromTop >= 0) {
            ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
        }
    }
    ASSERT_TRUE(pointTo(QPoint(kScreenWidth / 2, 600))); // closing the Nook stores the note
    EXPECT_TRUE(waitUntil([&] { return !note().isEmpty(); }, RunningProgram::kWaitMs)) << program.log().toStdString();
    EXPECT_EQ(note(), "a note after the silent drag");
    EXPECT_EQ(tasks(), QStringList {QStringLiteral("a task after the silent drag")});
}

TEST_F(PasteProgram, KeysTypedRightAfterAPasteActOnceItLandsAndAPasteGivenUpLeavesTheFieldAsItWasWithWords)
{
    ASSERT_NO_FATAL_FAILURE(
        start(R"(,"showNotes":true,"showTodo":true,"showTimer":true,"showMusic":false,)"
              R"("showCalendar":false,"showMirror":false,"showShortcuts":false,)"
              R"("todoItems":"[{\"id\":\"5E0F1B2C-3D4A-4B5C-8D6E-7F8091A2B3C4\",)"
              R"(\"title\":\"water\",\"done\":false,\"favorite\":true,\"createdAt\":788918400.0}]")"));
    QString task = QStringLiteral("water");
    QStringList added;
    QString noted;
    // What a field shows, one of the texts the Nook's or the settings window's layout report lists.
    const auto shows = [&](const QString &section, const QString &text) {
        return waitUntil(
            [&] {
                if (!section.isEmpty())
                    return layoutReport().texts.value(section).split(QStringLiteral(" | ")).contains(text);
                program.forgetLog();
                send(QStringLiteral("settings-layout"));
                if (!program.logged("end of settings layout\n", 5000))
                    return false;
                const QString log = QString::fromUtf8(program.log());
                const qsizetype from = log.lastIndexOf(QLatin1String("\ntexts: ")) + 8;
                return log.mid(from, log.indexOf(QLatin1Char('\n'), from) - from)
                    .split(QStringLiteral(" | "))
                    .contains(text);
            },
            RunningProgram::kWaitMs);
    };
    const auto lineFieldIn = [&](const char *widget) -> std::optional<QPoint> {
        const std::optional<QRectF> around = opened(widget);
        if (!around)
            return std::nullopt;
        for (const Placed &view : views()) {
            if (view.name == QLatin1String("QLineEdit") && around->contains(view.rect.center()))
                return view.rect.center().toPoint();
        }
        return std::nullopt;
    };
    const auto key = [](std::initializer_list<const char *> names) {
        QStringList keys {QStringLiteral("key")};
        for (const char *name : names)
            keys << QLatin1String(name);
        return keys;
    };
    // Each field: how it takes the keyboard, the keys that go before the paste, those typed at
    // once after it, and how it shows that they came after the pasted text.
    const struct
    {
        const char *field;
        std::function<bool()> focus;
        QStringList before;
        QStringList after;
        std::function<bool(const QString &pasted)> holds;
    } fields[] = {
        {"the new task",
            [&] {
                const std::optional<QRectF> todo = opened("TodoWidget");
                return todo && clickIntoPanel(QPoint(int(todo->left() + todo->width() / 2), int(todo->top() + 12)));
            },
            {QStringLiteral("type"), QStringLiteral("milk ")}, key({"Return"}),
            [&](const QString &pasted) {
                added << (QStringLiteral("milk ") + pasted).trimmed();
                return waitUntil([&] { return tasks().contains(added.last()); }, RunningProgram::kWaitMs);
            }},
        {"a task's own editor (the favourite, first)",
            [&] {
                const std::optional<QRectF> row = opened("TodoRow");
                const QPoint on = row ? row->center().toPoint() : QPoint();
                return row
                    && xdotool({QStringLiteral("mousemove"), QString::number(on.x()), QString::number(on.y()),
                        QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("1")});
            },
            key({"End", "space"}), key({"Return"}),
            [&](const QString &pasted) {
                task = (task + QStringLiteral(" ") + pasted).trimmed();
                return waitUntil([&] { return tasks().contains(task); }, RunningProgram::kWaitMs);
            }},
        {"the note",
            [&] {
                const std::optional<QRectF> notes = opened("NotesWidget");
                return notes && clickIntoPanel(notes->center().toPoint());
            },
            key({"ctrl+End"}), key({"space", "t", "a", "i", "l", "space"}),
            [&](const QString &pasted) {
                noted += pasted + QStringLiteral(" tail ");
                return program.logged("note changed: " + QByteArray::number(noted.size()) + " characters");
            }},
        {"the timer's field",
            [&] {
                const std::optional<QPoint> field = lineFieldIn("TimerWidget");
                return field && clickIntoPanel(*field);
            },
            key({"ctrl+a", "BackSpace"}), key({"space", "t", "a", "i", "l"}),
            [&](const QString &pasted) { return shows(QStringLiteral("timer"), pasted + QStringLiteral(" tail")); }},
        {"the settings window's search",
            [&] {
                const QString window = openSettings();
                const std::optional<QPoint> origin = clientOrigin(window);
                const std::optional<QRectF> search = nth(settingsTree([](const QList<TreeNode> &nodes) {
                    return nth(nodes, QStringLiteral("SearchField")).has_value();
                }),
                    QStringLiteral("SearchField"));
                return origin && search && clickAt(*origin + search->center().toPoint());
            },
            key({"ctrl+a", "BackSpace"}), key({"space", "t", "a", "i", "l"}),
            [&](const QString &pasted) { return shows({}, pasted + QStringLiteral(" tail")); }},
    };
    const struct
    {
        const char *owner;
        int pauseMs;
        const char *pasted; // none: the paste is given up
    } owners[] = {
        {"an owner answering after 0.3 s", 300, "soon"},
        {"an owner answering after 1 s", 1000, "later"},
        {"an owner answering after 3 s", 3000, "slowest"},
        // Past the paste's wait: the field keeps what it had, the keys after act, and it says why.
        {"an owner answering after 10 s", 10000, nullptr},
    };
    for (const auto &o : owners) {
        SCOPED_TRACE(o.owner);
        for (const auto &f : fields) {
            SCOPED_TRACE(f.field);
            // A copy of its own for each field, so that each paste waits for the owner.
            ASSERT_TRUE(lateOwner(QString::fromLatin1(o.pasted ? o.pasted : "never in time"), o.pauseMs))
                << m_late.readAllStandardError().toStdString();
            ASSERT_TRUE(f.focus()) << program.log().toStdString();
            ASSERT_TRUE(xdotool(f.before));
            program.forgetLog();
            // xdotool's "type" takes all that follows as text: the keys after the paste are named.
            ASSERT_TRUE(xdotool(key({"ctrl+v"}) + f.after.mid(1)));
            if (!o.pasted) {
                EXPECT_TRUE(program.logged("paste: the copy could not be read")) << program.log().toStdString();
            }
            EXPECT_TRUE(f.holds(QString::fromLatin1(o.pasted))) << program.log().toStdString();
        }
    }
    keep(screenshot().copy(QRect(0, 0, kScreenWidth, 250)), QStringLiteral("paste-given-up"));
    ASSERT_TRUE(pointTo(QPoint(kScreenWidth / 2, 600))); // closing the Nook stores the note
    EXPECT_TRUE(waitUntil([&] { return note() == noted; }, RunningProgram::kWaitMs)) << note().toStdString();
    QStringList expected = added;
    expected << task;
    expected.sort();
    QStringList stored = tasks();
    stored.sort();
    EXPECT_EQ(stored, expected);
}
