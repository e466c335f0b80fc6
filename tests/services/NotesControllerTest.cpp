// The scratch note: its delayed and immediate saves, copy and clear, and its summary line.
#include "NookControllersFixture.h"
#include "support/Wait.h"

#include <QClipboard>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <functional>

namespace {

class NotesControllerTest : public NookControllersFixture
{
protected:
    static QJsonValue storedNote() { return preferences().value(QLatin1String(NotesController::kKey)); }
};

} // namespace

TEST_F(NotesControllerTest, ABurstOfChangesIsWrittenOnceWithTheLastTextAfterTheDelay)
{
    store(QString::fromLatin1(NotesController::kKey), QStringLiteral("old"));
    NotesController &notes = NotesController::shared();
    EXPECT_EQ(notes.text(), "old");
    for (const char *text : {"a", "ab", "abc", "abcd", "abcde"}) {
        notes.setText(QString::fromLatin1(text));
        scheduler->advance(300);
    }
    // 300 ms after the last change: the old text is still stored.
    EXPECT_EQ(storedNote(), QJsonValue(QStringLiteral("old")));
    scheduler->advance(99);
    EXPECT_EQ(storedNote(), QJsonValue(QStringLiteral("old")));
    scheduler->advance(1);
    EXPECT_EQ(storedNote(), QJsonValue(QStringLiteral("abcde")));
    EXPECT_FALSE(notes.isSavePending());
}

TEST_F(NotesControllerTest, TheLoadedNoteIsWrittenBackAndAStoredNonStringStartsEmpty)
{
    store(QString::fromLatin1(NotesController::kKey), 42);
    NotesController &notes = NotesController::shared();
    EXPECT_EQ(notes.text(), QString());
    EXPECT_TRUE(notes.isSavePending());
    scheduler->advance(NotesController::kSaveDelayMs);
    EXPECT_EQ(storedNote(), QJsonValue(QString()));
}

TEST_F(NotesControllerTest, FlushWritesAtOnceAndCancelsTheDelayedSave)
{
    NotesController &notes = NotesController::shared();
    notes.setText(QStringLiteral("first"));
    notes.flush();
    EXPECT_EQ(storedNote(), QJsonValue(QStringLiteral("first")));
    EXPECT_FALSE(notes.isSavePending());
    // The cancelled save never writes its older copy over a later direct write.
    store(QString::fromLatin1(NotesController::kKey), QStringLiteral("elsewhere"));
    scheduler->advance(1000);
    EXPECT_EQ(storedNote(), QJsonValue(QStringLiteral("elsewhere")));
}

TEST_F(NotesControllerTest, WhilePersistenceIsSuspendedNothingIsWritten)
{
    Settings::setPersistenceSuspended(true);
    NotesController &notes = NotesController::shared();
    notes.setText(QStringLiteral("kept in memory"));
    scheduler->advance(1000);
    notes.flush();
    notes.clear();
    EXPECT_TRUE(storedNote().isUndefined());
}

TEST_F(NotesControllerTest, ClearAndCopyActOnlyOnANonEmptyNoteAndTapWhileHapticsAreOn)
{
    NotesController &notes = NotesController::shared();
    QClipboard *clipboard = QGuiApplication::clipboard();
    for (const bool haptics : {true, false}) {
        SCOPED_TRACE(haptics ? "haptics on" : "haptics off");
        Settings::shared().setHapticFeedback(haptics);
        notes.setText(QString());
        notes.flush();
        store(QString::fromLatin1(NotesController::kKey), QStringLiteral("untouched"));
        clipboard->setText(QStringLiteral("before"));
        forgetTaps();

        // Empty: nothing written, nothing copied, no tap.
        notes.clear();
        notes.copyAll();
        EXPECT_EQ(storedNote(), QJsonValue(QStringLiteral("untouched")));
        EXPECT_EQ(clipboard->text(), "before");
        EXPECT_EQ(levelTaps() + alignmentTaps(), 0);

        notes.setText(QStringLiteral("line one\nline two"));
        notes.copyAll();
        EXPECT_EQ(clipboard->text(), "line one\nline two");
        EXPECT_EQ(alignmentTaps(), haptics ? 1 : 0);
        notes.clear();
        EXPECT_EQ(notes.text(), QString());
        EXPECT_EQ(storedNote(), QJsonValue(QString())); // at once, not after the delay
        EXPECT_FALSE(notes.isSavePending());
        EXPECT_EQ(levelTaps(), haptics ? 1 : 0);
    }
}

TEST_F(NotesControllerTest, SummaryCountsWordsAndUserPerceivedCharacters)
{
    const struct
    {
        const char *text;
        const char *summary;
    } cases[] = {
        {"", "Empty"},
        {" ", "1 character"},
        {"   ", "3 characters"},
        {" \n\n", "3 characters"},
        {"x", "1 character"},
        {"note", "4 characters"},
        {"two words", "2 words · 9 characters"},
        {"a\tb\nc", "3 words · 5 characters"},
        // One flag and one family: two clusters, many code units.
        {"\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA \xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7",
            "2 words · 3 characters"},
        {"caf\x65\xCC\x81", "4 characters"},
    };
    NotesController &notes = NotesController::shared();
    for (const auto &c : cases) {
        notes.setText(QString::fromUtf8(c.text));
        EXPECT_EQ(notes.summary(), QString::fromUtf8(c.summary)) << c.text;
    }
}

// The note is held to its limit wherever a text comes from: one set longer keeps its start, a
// note at its limit says it is full, and one stored longer (by hand) loads cut.
TEST_F(NotesControllerTest, ATextLongerThanTheNoteKeepsItsStartAndAFullNoteSaysSo)
{
    NotesController &notes = NotesController::shared();
    const qsizetype limit = NotesController::kMaxLength;
    const struct
    {
        const char *name;
        QString text;
        qsizetype kept;
        bool full;
    } cases[] = {
        {"just under the limit", QString(limit - 1, u'a'), limit - 1, false},
        {"at the limit", QString(limit, u'a'), limit, true},
        {"one past it", QString(limit + 1, u'b'), limit, true},
        {"shorter again", QString(limit - 1, u'e'), limit - 1, false},
        {"a flag across the cut", QString(limit - 1, u'f') + QStringLiteral("\U0001F1E9\U0001F1EA"), limit - 1, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        notes.setText(c.text);
        EXPECT_EQ(notes.text().size(), c.kept);
        EXPECT_TRUE(c.text.startsWith(notes.text()));
        EXPECT_EQ(notes.isFull(), c.full);
    }
    EXPECT_EQ(NotesController::fullNotice(), "Note full: 100,000 characters");
    notes.flush();
    EXPECT_EQ(storedNote().toString().size(), limit - 1);

    store(QString::fromLatin1(NotesController::kKey), QString(3 * limit, u'g'));
    NotesController::resetSharedForTesting();
    EXPECT_EQ(NotesController::shared().text(), QString(limit, u'g'));
}

// The file cannot take the note: the notice says so and what makes room. Room made by another
// write (the clipboard history cleared) saves the note with it, and the notice goes at once,
// with no key pressed in the note.
TEST_F(NotesControllerTest, ANoteSavedAlongWithAnotherWriteLosesItsNotSavedNotice)
{
    const QString filler = QStringLiteral("clipboardHistory");
    NotesController &notes = NotesController::shared();
    const struct
    {
        const char *name;
        QChar letter;
        std::function<void()> makeRoom;
    } ways[] = {
        {"the other value removed", u'n', [&] { ASSERT_TRUE(Defaults::standard().remove(filler)); }},
        {"the other value made small", u'm', [&] { store(filler, QStringLiteral("[]")); }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        notes.setText(QString());
        notes.flush();
        store(filler, QString(Defaults::kMaxFileBytes - 60'000, u'c'));
        SignalCount noticeChanges(&notes, &NotesController::noticeChanged);
        notes.setText(QString(NotesController::kMaxLength - 1, way.letter));
        scheduler->advance(NotesController::kSaveDelayMs);
        EXPECT_TRUE(
            notes.notice().startsWith(QStringLiteral("Not saved: the settings file would be larger than 16 MiB")))
            << notes.notice().toStdString();
        EXPECT_EQ(storedNote().toString(), QString());
        way.makeRoom();
        EXPECT_EQ(notes.notice(), QString()) << notes.notice().toStdString();
        EXPECT_EQ(storedNote().toString(), notes.text());
        EXPECT_EQ(noticeChanges.size(), 2) << "told once, then untold";
        EXPECT_FALSE(notes.isSavePending());
    }
}

// The program's store writes a large file off the main thread: a note the file cannot take is
// said not to be saved, in the same words, once that write ends.
TEST_F(NotesControllerTest, ANoteTheFileCannotTakeIsSaidNotSavedOnceAWriteOffTheMainThreadEnds)
{
    Defaults &defaults = Defaults::standard();
    defaults.setWritesLargeFileOffThread(true);
    NotesController &notes = NotesController::shared();
    store(QStringLiteral("clipboardHistory"), QString(Defaults::kMaxFileBytes - 60'000, u'c'));
    notes.setText(QString(NotesController::kMaxLength - 1, u'w'));
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        scheduler->advance(NotesController::kSaveDelayMs);
        loop.quit();
    });
    loop.exec();
    EXPECT_TRUE(defaults.isWritingSoon());
    EXPECT_EQ(notes.notice(), QString()) << "not known before the write ends";
    scheduler->runDue();
    ASSERT_TRUE(waitUntil([&] { return !defaults.isWritingSoon(); }));
    EXPECT_TRUE(notes.notice().startsWith(QStringLiteral("Not saved: the settings file would be larger than 16 MiB")))
        << notes.notice().toStdString();
    EXPECT_EQ(storedNote().toString(), QString());
    EXPECT_TRUE(defaults.isHeldBack(QString::fromLatin1(NotesController::kKey)));
    defaults.setWritesLargeFileOffThread(false);
}
