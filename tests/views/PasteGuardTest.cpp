// Pasting into the program's text fields: every kind of field, the Nook's tabs among them, by
// every route (the paste keys, the middle button, the field's menu), reads through the
// pasteboard's own reader and inserts only what arrived; a paste longer than a field takes keeps
// its start and says so.
#include "WidgetTabsFixture.h"

#include "services/NotesController.h"
#include "services/TodoController.h"
#include "support/FakePasteboard.h"
#include "views/kit/KitLabel.h"
#include "views/kit/PasteGuard.h"
#include "views/widgets/NotesWidget.h"
#include "views/widgets/TimerWidget.h"
#include "views/widgets/TodoRow.h"
#include "views/widgets/TodoWidget.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTextEdit>
#include <QToolTip>
#include <QVBoxLayout>
#include <functional>

namespace {

constexpr QSize kTab {230, 117};

using Selection = Pasteboard::Selection;

// The text a field shows.
QString textOf(QWidget *field)
{
    if (auto *line = qobject_cast<QLineEdit *>(field))
        return line->text();
    if (auto *plain = qobject_cast<QPlainTextEdit *>(field))
        return plain->toPlainText();
    if (auto *rich = qobject_cast<QTextEdit *>(field))
        return rich->toPlainText();
    if (auto *combo = qobject_cast<QComboBox *>(field))
        return combo->currentText();
    if (auto *spin = qobject_cast<QSpinBox *>(field))
        return spin->text();
    return {};
}

// Where the pointer's events land: an editor's viewport, else the field.
QWidget *pointerTarget(QWidget *field)
{
    if (auto *plain = qobject_cast<QPlainTextEdit *>(field))
        return plain->viewport();
    if (auto *rich = qobject_cast<QTextEdit *>(field))
        return rich->viewport();
    if (auto *combo = qobject_cast<QComboBox *>(field))
        return combo->lineEdit();
    if (auto *spin = qobject_cast<QSpinBox *>(field))
        return PasteGuard::textField(spin);
    return field;
}

// The cursor at the end (a spin box's whole number selected), where the last paste goes.
void toEnd(QWidget *field)
{
    if (auto *plain = qobject_cast<QPlainTextEdit *>(field))
        plain->moveCursor(QTextCursor::End);
    else if (auto *rich = qobject_cast<QTextEdit *>(field))
        rich->moveCursor(QTextCursor::End);
    else if (auto *line = qobject_cast<QLineEdit *>(PasteGuard::textField(field)))
        qobject_cast<QSpinBox *>(field) ? line->selectAll() : line->end(false);
}

struct Route
{
    const char *name;
    Selection reads;
    std::function<void(QWidget *field)> paste;
};

const Route kRoutes[] = {
    {"Ctrl+V", Selection::Clipboard,
        [](QWidget *field) { sendKey(*field, Qt::Key_V, Qt::ControlModifier, 55, QStringLiteral("\x16")); }},
    {"Shift+Insert", Selection::Clipboard,
        [](QWidget *field) { sendKey(*field, Qt::Key_Insert, Qt::ShiftModifier, 118); }},
    {"the middle button", Selection::Primary,
        [](QWidget *field) {
            QWidget *target = pointerTarget(field);
            const QPointF at(4, 4);
            for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                QMouseEvent event(type, at, target->mapToGlobal(at), Qt::MiddleButton,
                    type == QEvent::MouseButtonPress ? Qt::MiddleButton : Qt::NoButton, {});
                QApplication::sendEvent(target, &event);
            }
        }},
    {"the field's menu", Selection::Clipboard,
        [](QWidget *field) {
            QWidget *target = pointerTarget(field);
            QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(4, 4), target->mapToGlobal(QPoint(4, 4)));
            QApplication::sendEvent(target, &event);
            QWidget *edited = PasteGuard::textField(target);
            auto *menu = edited ? edited->findChild<QMenu *>(QStringLiteral("fieldMenu")) : nullptr;
            if (!menu)
                return;
            for (QAction *action : menu->actions()) {
                if (action->text() == QLatin1String("Paste"))
                    action->trigger();
            }
            menu->close();
        }},
};

// Adds a task and opens its row's own editor by a double click, as a user renames it.
TodoRow *renamingANewTask(TodoWidget &todo, const QString &title)
{
    (void)TodoController::shared().add(title);
    TodoRow *row = todo.rows().value(0);
    if (!row)
        return nullptr;
    QMouseEvent doubleClick(QEvent::MouseButtonDblClick, QPointF(40, 10), row->mapToGlobal(QPointF(40, 10)),
        Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(row, &doubleClick);
    return row;
}

class PasteGuardTest : public WidgetTabsFixture
{
protected:
    PasteGuardTest()
    {
        auto board = std::make_unique<FakePasteboard>();
        pasteboard = board.get();
        PasteGuard::install(*board);
        Platform::shared().install<Pasteboard>(std::move(board));
    }
    ~PasteGuardTest() override
    {
        // The guard stays installed for the tests after this one: it reads through a live reader.
        auto fresh = std::make_unique<FakePasteboard>();
        PasteGuard::install(*fresh);
        Platform::shared().install<Pasteboard>(std::move(fresh));
    }

    // Each route once: a reading of the right selection starts, nothing is inserted until it
    // answers, nothing when it answers with nothing; then a text that arrives is inserted.
    void expectEveryRouteReadsFirst(QWidget *field, const QString &arrived, const QString &after)
    {
        ASSERT_TRUE(field);
        const QString before = textOf(field);
        for (const Route &route : kRoutes) {
            SCOPED_TRACE(route.name);
            route.paste(field);
            ASSERT_EQ(pasteboard->readings.size(), 1u) << "the paste reads through the pasteboard";
            EXPECT_TRUE(pasteboard->readings.front().which == route.reads);
            EXPECT_EQ(textOf(field), before) << "nothing is pasted before the text arrives";
            ASSERT_TRUE(pasteboard->answerReading(std::nullopt));
            EXPECT_EQ(textOf(field), before) << "nothing is pasted when nothing arrived";
        }
        toEnd(field);
        kRoutes[0].paste(field);
        ASSERT_TRUE(pasteboard->answerReading(arrived));
        EXPECT_EQ(textOf(field), after);
    }

    FakePasteboard *pasteboard = nullptr;
};

} // namespace

TEST_F(PasteGuardTest, EveryKindOfFieldReadsThroughThePasteboardByEveryRoute)
{
    QDialog dialog;
    auto *layout = new QVBoxLayout(&dialog);
    auto *line = new QLineEdit;
    auto *plain = new QPlainTextEdit;
    auto *rich = new QTextEdit;
    auto *combo = new QComboBox;
    combo->setEditable(true);
    auto *spin = new QSpinBox;
    for (QWidget *field : std::initializer_list<QWidget *> {line, plain, rich, combo, spin})
        layout->addWidget(field);
    dialog.resize(300, 400);
    showOffscreen(dialog);
    const struct
    {
        const char *name;
        QWidget *field;
        QString arrived;
        QString after;
    } cases[] = {
        {"a line field", line, QStringLiteral("pasted"), QStringLiteral("pasted")},
        {"a plain editor", plain, QStringLiteral("two\nlines"), QStringLiteral("two\nlines")},
        {"a rich editor, as plain text", rich, QStringLiteral("<b>bold</b>"), QStringLiteral("<b>bold</b>")},
        {"an editable pop-up", combo, QStringLiteral("picked"), QStringLiteral("picked")},
        {"a spin box", spin, QStringLiteral("42"), QStringLiteral("42")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        expectEveryRouteReadsFirst(c.field, c.arrived, c.after);
    }

    // A field that takes no text starts no reading, and Qt's own paste does nothing there either.
    line->setReadOnly(true);
    for (const Route &route : kRoutes) {
        SCOPED_TRACE(route.name);
        route.paste(line);
        EXPECT_TRUE(pasteboard->readings.empty());
    }
}

TEST_F(PasteGuardTest, TheNooksFieldsReadThroughThePasteboardByEveryRoute)
{
    auto notes = make<NotesWidget>(kTab);
    {
        SCOPED_TRACE("the note");
        expectEveryRouteReadsFirst(notes->editor(), QStringLiteral("jotted"), QStringLiteral("jotted"));
        EXPECT_EQ(NotesController::shared().text(), "jotted");
    }
    auto todo = make<TodoWidget>(kTab);
    {
        SCOPED_TRACE("the new task");
        expectEveryRouteReadsFirst(todo->field(), QStringLiteral("water plants"), QStringLiteral("water plants"));
    }
    TodoRow *row = renamingANewTask(*todo, QStringLiteral("first"));
    ASSERT_TRUE(row);
    {
        SCOPED_TRACE("a task being renamed");
        ASSERT_TRUE(row->editor());
        expectEveryRouteReadsFirst(row->editor(), QStringLiteral(" now"), QStringLiteral("first now"));
    }
    auto timer = make<TimerWidget>(kTab);
    {
        SCOPED_TRACE("the timer's minutes");
        expectEveryRouteReadsFirst(timer->field(), QStringLiteral("25"), QStringLiteral("25"));
    }
}

TEST_F(PasteGuardTest, AFieldGoneBeforeTheTextArrivesTakesNothingAndNothingBreaks)
{
    auto field = std::make_unique<QLineEdit>();
    showOffscreen(*field);
    kRoutes[0].paste(field.get());
    ASSERT_EQ(pasteboard->readings.size(), 1u);
    field.reset();
    EXPECT_TRUE(pasteboard->answerReading(QStringLiteral("late")));
}

TEST_F(PasteGuardTest, APasteLongerThanTheFieldTakesKeepsItsStartAndSaysSo)
{
    auto notes = make<NotesWidget>(kTab);
    auto todo = make<TodoWidget>(kTab);
    NotesController::shared().setText(QStringLiteral("kept"));
    const struct
    {
        const char *name;
        QWidget *field;
        qsizetype takes;
    } cases[] = {
        {"the note", notes->editor(), NotesController::kMaxLength - 4},
        {"the new task", todo->field(), TodoController::kMaxEntryLength},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.field);
        const QString before = textOf(c.field);
        toEnd(c.field);
        kRoutes[0].paste(c.field);
        // A flag at the end, a cut that would split it, and the rest far beyond.
        const QString arrived
            = QString(c.takes - 1, u'a') + QStringLiteral("\U0001F1E9\U0001F1EA") + QString(5000, u'b');
        ASSERT_TRUE(pasteboard->answerReading(arrived));
        const QString after = textOf(c.field);
        EXPECT_EQ(after.size(), before.size() + c.takes - 1) << "the start that fits, never half a character";
        EXPECT_TRUE(after.endsWith(u'a'));
        EXPECT_TRUE(QToolTip::isVisible());
        EXPECT_EQ(QToolTip::text(), "Only part of the paste fits here; the rest was left out.");
        QToolTip::hideText();
    }
    EXPECT_EQ(NotesController::shared().text().size(), NotesController::kMaxLength - 1);
}

TEST_F(PasteGuardTest, ACopyThatCouldNotBeReadWholeOrAtAllIsToldWhereThePasteWent)
{
    auto notes = make<NotesWidget>(kTab);
    QWidget *field = notes->editor();
    ASSERT_TRUE(field);
    const struct
    {
        const char *name;
        std::optional<QString> text;
        Pasteboard::Reading reading;
        QString inserted;
        QString told;
    } cases[] = {
        // First: a tool tip an earlier case showed stays visible while it fades out.
        {"no text on offer", std::nullopt, Pasteboard::Reading::Whole, QString(), QString()},
        {"the owner never handed it over", std::nullopt, Pasteboard::Reading::Unreadable, QString(),
            QStringLiteral("The copy could not be read: the program it came from did not hand it over.")},
        {"only its start was read", QStringLiteral("start"), Pasteboard::Reading::Start, QStringLiteral("start"),
            QStringLiteral("The copy is too large to paste whole; only its start was pasted.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QToolTip::hideText();
        const QString before = textOf(field);
        toEnd(field);
        kRoutes[0].paste(field);
        ASSERT_TRUE(pasteboard->answerReading(c.text, c.reading));
        EXPECT_EQ(textOf(field), before + c.inserted);
        EXPECT_EQ(QToolTip::isVisible(), !c.told.isEmpty());
        if (!c.told.isEmpty()) {
            EXPECT_EQ(QToolTip::text(), c.told);
        }
    }
    QToolTip::hideText();
}

TEST_F(PasteGuardTest, KeysTypedWhileAPasteIsReadActAfterItLandsOrIsGivenUpInEveryField)
{
    auto notes = make<NotesWidget>(kTab);
    auto todo = make<TodoWidget>(kTab);
    auto timer = make<TimerWidget>(kTab);
    TodoRow *row = renamingANewTask(*todo, QStringLiteral("first"));
    ASSERT_TRUE(row);
    ASSERT_TRUE(row->editor());
    QDialog settings;
    auto *spin = new QSpinBox(&settings);
    spin->setRange(0, 1000);
    showOffscreen(settings);

    const auto type = [](QWidget *field, const QString &keys) {
        for (const QChar key : keys) {
            if (key == u'\n')
                sendKey(*field, Qt::Key_Return, {}, 36, QStringLiteral("\r"));
            else if (key == u'^')
                kRoutes[0].paste(field);
            else
                sendKey(*field, key.toUpper().unicode(), {}, 0, QString(key));
        }
    };
    const auto titles = [] {
        QStringList all;
        for (const TodoItem &item : TodoController::shared().items())
            all << item.title;
        all.sort();
        return all;
    };
    const struct
    {
        const char *name;
        QWidget *field;
        QString keys; // ^ is Ctrl+V, \n Return
        QString whileRead; // the field while the paste is read
        QString arrived;
        QString after;
        QStringList tasks;
    } cases[] = {
        {"a task being renamed", row->editor(), QStringLiteral(" ^\n"), QStringLiteral("first "), QStringLiteral("now"),
            QString(), {QStringLiteral("first now")}},
        {"the note", notes->editor(), QStringLiteral("ab^cd"), QStringLiteral("ab"), QStringLiteral("XY"),
            QStringLiteral("abXYcd"), {QStringLiteral("first now")}},
        {"the new task", todo->field(), QStringLiteral("milk ^\n"), QStringLiteral("milk "), QStringLiteral("bread"),
            QString(), {QStringLiteral("first now"), QStringLiteral("milk bread")}},
        {"the timer's field", timer->field(), QStringLiteral("1^5"), QStringLiteral("1"), QStringLiteral("0"),
            QStringLiteral("105"), {QStringLiteral("first now"), QStringLiteral("milk bread")}},
        {"a number field of the settings", spin, QStringLiteral("1^3"), QStringLiteral("1"), QStringLiteral("2"),
            QStringLiteral("123"), {QStringLiteral("first now"), QStringLiteral("milk bread")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.field);
        c.field->setFocus();
        if (c.field == spin)
            qobject_cast<QLineEdit *>(PasteGuard::textField(spin))->clear();
        toEnd(c.field);
        const QPointer<QWidget> field(c.field);
        type(c.field, c.keys);
        ASSERT_EQ(pasteboard->readings.size(), 1u);
        EXPECT_EQ(textOf(c.field), c.whileRead) << "the keys after the paste wait for it";
        ASSERT_TRUE(pasteboard->answerReading(c.arrived));
        if (!c.after.isNull() && field) {
            EXPECT_EQ(textOf(field), c.after);
        }
        EXPECT_EQ(titles(), c.tasks);
    }

    {
        SCOPED_TRACE("a paste given up: the keys act on the field as it was, and it says so");
        QWidget *field = notes->editor();
        QToolTip::hideText();
        toEnd(field);
        type(field, QStringLiteral("^gh"));
        EXPECT_EQ(textOf(field), QStringLiteral("abXYcd"));
        ASSERT_TRUE(pasteboard->answerReading(std::nullopt, Pasteboard::Reading::Unreadable));
        EXPECT_EQ(textOf(field), QStringLiteral("abXYcdgh"));
        EXPECT_TRUE(QToolTip::isVisible());
        EXPECT_EQ(QToolTip::text(), "The copy could not be read: the program it came from did not hand it over.");
    }
    {
        SCOPED_TRACE("a paste among the held keys is read after the one before it landed");
        QWidget *field = todo->field();
        type(field, QStringLiteral("a^b^c"));
        EXPECT_EQ(textOf(field), QStringLiteral("a"));
        ASSERT_TRUE(pasteboard->answerReading(QStringLiteral("X")));
        EXPECT_EQ(textOf(field), QStringLiteral("aXb"));
        ASSERT_TRUE(pasteboard->answerReading(QStringLiteral("Y")));
        EXPECT_EQ(textOf(field), QStringLiteral("aXbYc"));
        EXPECT_TRUE(pasteboard->readings.empty());
    }
    {
        SCOPED_TRACE("keys for another field are not held");
        type(todo->field(), QStringLiteral("^"));
        type(timer->field(), QStringLiteral("7"));
        EXPECT_EQ(textOf(timer->field()), QStringLiteral("1057"));
        ASSERT_TRUE(pasteboard->answerReading(QStringLiteral("Z")));
    }
}
