// The one table of stored keys and their limits, walked key by key: a value at its limit, one
// past it and ten times past it is stored, the program is started over it and made to write
// it back, and nothing the value held is lost without a whole copy the user is told of.
#include "NookControllersFixture.h"

#include "core/JsonWriter.h"
#include "core/KeptCopy.h"
#include "core/StoredJson.h"
#include "services/ClipboardController.h"
#include "services/StoredKeys.h"
#include "support/FakePasteboard.h"
#include "support/Wait.h"

#include <QDir>
#include <QJsonArray>
#include <QSet>

namespace {

class StoredKeysTest : public NookControllersFixture
{
protected:
    StoredKeysTest()
    {
        Platform::shared().install<Pasteboard>(std::make_unique<FakePasteboard>());
        ClipboardController::resetSharedForTesting();
    }
    ~StoredKeysTest() override { ClipboardController::resetSharedForTesting(); }

    // A quit and a new start of everything that reads the file.
    static void restart()
    {
        resetControllers();
        ClipboardController::resetSharedForTesting();
        Defaults::resetStandardForTesting();
    }
    static QStringList keptFiles() { return QDir(KeptCopy::folder()).entryList(QDir::Files); }
    static QString keptText(const QString &name)
    {
        QFile file(KeptCopy::folder() + QLatin1Char('/') + name);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // `text` of `length` code units, one character each, every line numbered, so a cut anywhere shows.
    static QString numbered(qsizetype length)
    {
        QString text;
        text.reserve(length + 16);
        for (int line = 0; text.size() < length; ++line)
            text += QStringLiteral("%1 lorem ipsum dolor\n").arg(line, 6, 10, QLatin1Char('0'));
        text.truncate(length);
        return text;
    }

    static QByteArray todoList(const QString &title)
    {
        TodoItem item;
        item.id = QUuid::createUuid();
        item.title = title;
        item.createdAt = local(2026, 12, 1, 9);
        JsonWriter writer;
        writer.beginArray();
        item.write(writer);
        writer.endArray();
        return writer.text();
    }
    static QByteArray clipboardList(const QString &text)
    {
        JsonWriter writer;
        writer.beginArray();
        ClipboardEntry {QUuid::createUuid(), text, local(2026, 12, 1, 9), true}.write(writer);
        writer.endArray();
        return writer.text();
    }

    // Starts the owner of a key that limits its texts over `text` and has it write the value
    // back; the text it holds now, and what it tells the user.
    struct Outcome
    {
        QString held;
        QString notice;
    };
    Outcome startAndWriteBack(const StoredKeys::Limits &row, const QString &text)
    {
        const QString key = row.name();
        if (key == QLatin1String(StoredKeys::kNote.key.data())) {
            store(key, text);
            restart();
            NotesController &notes = NotesController::shared();
            scheduler->advance(NotesController::kSaveDelayMs);
            return {notes.text(), notes.notice()};
        }
        if (key == QLatin1String(StoredKeys::kTodoItems.key.data())) {
            store(key, StoredJson::encode(todoList(text)));
            restart();
            TodoController &todos = TodoController::shared();
            EXPECT_TRUE(todos.add(QStringLiteral("one more")));
            return {todos.items().value(0).title, todos.notice()};
        }
        store(key, StoredJson::encode(clipboardList(text)));
        restart();
        ClipboardController &history = ClipboardController::shared();
        // A long history is read off the main thread.
        EXPECT_TRUE(waitUntil([&] { return !history.isLoading(); }));
        return {history.entries().value(0).text, history.notice()};
    }
};

} // namespace

TEST_F(StoredKeysTest, EveryKeyTheProgramStoresIsInTheTableOnce)
{
    QSet<QString> names;
    for (const StoredKeys::Limits &row : StoredKeys::table())
        EXPECT_FALSE(std::exchange(names, names + QSet<QString> {row.name()}).contains(row.name())) << row.key;
    for (const QString &key : Settings::factoryValues().keys())
        EXPECT_TRUE(StoredKeys::find(key)) << key.toStdString();
    for (const char *key : {NotesController::kKey, TodoController::kKey, ClipboardController::kKey, "helperHeartbeat",
             "localstore.migrated.faceVault"})
        EXPECT_TRUE(StoredKeys::find(QString::fromLatin1(key))) << key;
    EXPECT_FALSE(StoredKeys::find(u"localstore.migrated."));
    EXPECT_FALSE(StoredKeys::find(u"scratchNote.unreadable"));
    // The fields and readers take theirs from it.
    EXPECT_EQ(NotesController::kMaxLength, StoredKeys::kNote.maxUnits);
    EXPECT_EQ(TodoController::kMaxTitleLength, StoredKeys::kTodoItems.maxCharacters);
    EXPECT_EQ(ClipboardEntry::kMaxCharacters, StoredKeys::kClipboardHistory.maxCharacters);
    EXPECT_EQ(ClipboardEntry::kMaxTextLength, StoredKeys::kClipboardHistory.maxUnits);
}

TEST_F(StoredKeysTest, AValueAtItsLimitOnePastAndTenTimesPastLosesNothingUntoldAcrossARestart)
{
    for (const StoredKeys::Limits &row : StoredKeys::table()) {
        SCOPED_TRACE(row.name().toStdString());
        const QString key = row.name();
        if (!row.limitsText()) {
            // Kept whole whatever its length, bounded by the file alone: a text, or a list of one,
            // ten times longer than a line of text reads back as stored.
            if (row.shape != StoredKeys::Shape::Text && row.shape != StoredKeys::Shape::TextList)
                continue;
            const QString text = numbered(10 * StoredKeys::kTodoItems.maxCharacters);
            const QJsonValue value = row.shape == StoredKeys::Shape::Text ? QJsonValue(text) : QJsonArray {text};
            store(key, value);
            restart();
            (void)Settings::shared();
            EXPECT_EQ(Defaults::standard().storedValue(key), value);
            ASSERT_TRUE(Defaults::standard().remove(key));
            continue;
        }
        const qsizetype limit = row.maxCharacters;
        for (const qsizetype length : {limit, limit + 1, 10 * limit}) {
            SCOPED_TRACE(length);
            restart();
            QDir(KeptCopy::folder()).removeRecursively();
            notices->posted.clear();
            const QString text = numbered(length);
            const Outcome outcome = startAndWriteBack(row, text);
            if (length == limit) {
                EXPECT_EQ(outcome.held, text);
                EXPECT_TRUE(keptFiles().isEmpty());
                EXPECT_TRUE(notices->posted.isEmpty());
                continue;
            }
            EXPECT_TRUE(text.startsWith(outcome.held));
            EXPECT_LT(outcome.held.size(), text.size());
            // Kept whole before the shorter value was written, and said where.
            const QStringList kept = keptFiles();
            ASSERT_EQ(kept.size(), 1) << kept.join(u", ").toStdString();
            EXPECT_TRUE(keptText(kept.first())
                            .contains(row.shape == StoredKeys::Shape::Text
                                    ? text
                                    : QString::fromUtf8(JsonWriter().value(QJsonValue(text)).text())));
            EXPECT_TRUE(outcome.notice.contains(kept.first())) << outcome.notice.toStdString();
            ASSERT_EQ(notices->posted.size(), 1);
            EXPECT_TRUE(notices->posted.first().body.contains(kept.first()));
            // The next start finds the shorter value and has nothing more to say.
            restart();
            notices->posted.clear();
            (void)startAndWriteBack(row, outcome.held);
            EXPECT_TRUE(notices->posted.isEmpty());
        }
    }
}

// A list is never written that its reader would refuse: at the reader's limit of values one
// more task is refused where it is added, the list says it is full, and the next start reads
// every task.
TEST_F(StoredKeysTest, AToDoListAtItsReadersLimitRefusesMoreAndSaysItIsFull)
{
    QList<TodoItem> items;
    for (int i = 0; i < 9089; ++i) {
        TodoItem item;
        item.id = QUuid::createUuid();
        item.title = QStringLiteral("task %1").arg(i);
        item.createdAt = local(2026, 12, 1, 9);
        items << item;
    }
    ASSERT_TRUE(TodoController::shared().setItems(items));
    restart();
    TodoController &todos = TodoController::shared();
    ASSERT_EQ(todos.items().size(), 9089);
    qsizetype added = 0;
    for (int i = 0; i < 5; ++i)
        added += todos.add(QStringLiteral("new %1").arg(i)) ? 1 : 0;
    EXPECT_LT(added, 5);
    EXPECT_TRUE(todos.isFull());
    EXPECT_TRUE(todos.notice().startsWith(QLatin1String("To-do list full"))) << todos.notice().toStdString();
    EXPECT_EQ(todos.items().size(), 9089 + added);
    // Making room takes the notice away.
    todos.remove(todos.items().first());
    EXPECT_FALSE(todos.isFull());

    restart();
    EXPECT_EQ(TodoController::shared().items().size(), 9089 + added - 1);
    EXPECT_FALSE(preferences().contains(QStringLiteral("todoItems.unreadable")));
    EXPECT_FALSE(log.join(u'\n').contains(QLatin1String("could not be read"))) << log.join(u'\n').toStdString();
}

// A stored list nothing of which can be read (an older version's, or one edited by hand) is not
// only set aside in the preferences at the next change: it is kept whole in a file at once and
// the list says where, in place of an empty list that says nothing.
TEST_F(StoredKeysTest, AStoredListThatCannotBeReadAtAllIsKeptWholeAndSaysWhere)
{
    const QString unreadable = QStringLiteral("[{\"title\":\"no id\"}]");
    store(QString::fromLatin1(TodoController::kKey), unreadable);
    store(QString::fromLatin1(ClipboardController::kKey), unreadable);
    restart();
    TodoController &todos = TodoController::shared();
    ClipboardController &history = ClipboardController::shared();
    EXPECT_TRUE(todos.items().isEmpty());
    EXPECT_TRUE(history.entries().isEmpty());
    const QStringList kept = keptFiles();
    ASSERT_EQ(kept.size(), 2) << kept.join(u", ").toStdString();
    for (const QString &name : kept)
        EXPECT_EQ(keptText(name), unreadable) << name.toStdString();
    EXPECT_TRUE(todos.notice().contains(QLatin1String("could not be read"))) << todos.notice().toStdString();
    EXPECT_TRUE(history.notice().contains(QLatin1String("could not be read"))) << history.notice().toStdString();
    EXPECT_EQ(notices->posted.size(), 2);
    // Started again with nothing changed: the same copies, not new ones.
    restart();
    (void)TodoController::shared();
    (void)ClipboardController::shared();
    EXPECT_EQ(keptFiles(), kept);
    // A new task starts a new list; the old one stays in its file.
    ASSERT_TRUE(TodoController::shared().add(QStringLiteral("fresh start")));
    EXPECT_EQ(keptFiles().size(), 2);
}
