// The clipboard history against a fake pasteboard on virtual time: what a copy records, the
// skipped markers, re-copies, the trim with pins, copy-back, the stored form and its damage.
#include "NookControllersFixture.h"

#include "core/JsonWriter.h"
#include "core/ReferenceDate.h"
#include "core/Uuid.h"
#include "services/ClipboardController.h"
#include "support/FakePasteboard.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <algorithm>
#include <functional>

namespace {

// Time moves only when a test advances the scheduler, so the number of polls between two steps is
// known. Tests either copy to the fake pasteboard and let a poll find it, or call record()
// directly to pass the pasteboard by.
class ClipboardControllerTest : public NookControllersFixture
{
protected:
    ClipboardControllerTest()
    {
        auto fake = std::make_unique<FakePasteboard>();
        board = fake.get();
        Platform::shared().install<Pasteboard>(std::move(fake));
        // Start-up creates the history before anything is copied.
        ClipboardController::resetSharedForTesting();
        history();
    }
    // Runs before the base fixture is taken down, so the history is gone while the scheduler and
    // the store it uses still stand.
    ~ClipboardControllerTest() override { ClipboardController::resetSharedForTesting(); }

    // After a reset the next call makes a new history, which loads what is stored. Tests use this
    // pair as a restart of the program.
    static ClipboardController &history() { return ClipboardController::shared(); }
    static QString key() { return QString::fromLatin1(ClipboardController::kKey); }
    // Reads what has reached the file. For a long history this lags behind heldText(), as the file
    // is written later.
    static QString storedText() { return preferences().value(key()).toString(); }
    // The value the store holds, written to the file or not yet.
    static QString heldText() { return Defaults::standard().value(key()).toString(); }

    // Turns the section on and lets the poll see the pasteboard once more.
    void enable()
    {
        // What lies on the pasteboard when the section is turned on is not recorded, so a test has
        // to copy after this call for the copy to count.
        Settings::shared().setShowClipboard(true);
        scheduler->runDue();
    }
    // No text means a copy without a plain text form, and extra adds other types to it. The clock
    // moves by one poll interval each time, so two calls in a row are seen as two copies and not
    // as one change.
    void copy(const std::optional<QString> &text, const QHash<QString, QByteArray> &extra = {})
    {
        board->copy(text, extra);
        scheduler->advance(ClipboardController::kPollIntervalMs);
    }
    static QStringList texts(const QList<ClipboardEntry> &entries)
    {
        QStringList list;
        for (const ClipboardEntry &entry : entries)
            list << entry.text;
        return list;
    }
    // Each call makes a new id, so two entries with equal text still differ. The tests therefore
    // compare lists by their texts.
    static ClipboardEntry entry(const QString &text, bool pinned, QDateTime at)
    {
        return {QUuid::createUuid(), text, at, pinned};
    }
    // Stores `entries` as the program would and starts the history over them.
    static void startWith(const QList<ClipboardEntry> &entries)
    {
        JsonWriter writer;
        writer.beginArray();
        for (const ClipboardEntry &e : entries)
            e.write(writer);
        writer.endArray();
        // The list is stored first and the history reset after, because the new history reads the
        // store when history() is next called. Nothing is loaded yet when this returns.
        store(key(), StoredJson::encode(writer.text()));
        ClipboardController::resetSharedForTesting();
    }

    // Borrowed: Platform owns the fake from the constructor on.
    FakePasteboard *board = nullptr;
};

} // namespace

TEST_F(ClipboardControllerTest, ACopyIsRecordedTrimmedAndCutAt8000Characters)
{
    // Tells a count of characters from a count of code units. 8001 of these are 16002 units, and
    // the cut must leave 8000 characters, which are 16000 units.
    const QString accent = QStringLiteral("e\u0301"); // one character, two code units
    struct Case
    {
        const char *name;
        QString copied;
        QStringList recorded;
    };
    // Both limits are met here. In the last case each character takes 1000 code units (a letter
    // and 999 marks), so 40 of them are far below 8000 characters, yet only 32 are kept, which is
    // 32000 units. The cut falls between characters and splits none.
    const Case cases[] = {
        {"padded word", QStringLiteral("  hello \n"), {QStringLiteral("hello")}},
        {"white space only", QStringLiteral(" \n\t \r\n"), {}},
        {"8001 characters", accent.repeated(8001), {accent.repeated(8000)}},
        {"8000 characters", accent.repeated(8000), {accent.repeated(8000)}},
        // One letter with a thousand marks is one character: the code units are bounded too.
        {"characters of many marks each", (QStringLiteral("a") + QString(999, QChar(0x0301))).repeated(40),
            {(QStringLiteral("a") + QString(999, QChar(0x0301))).repeated(32)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ClipboardController::resetSharedForTesting();
        Settings::shared().setClipboardHistoryLimit(30);
        enable();
        // The reset above loads what the case before has stored, so the list must be emptied as
        // well for the result to show this copy alone.
        history().clearIncludingPinned();
        copy(c.copied);
        EXPECT_EQ(texts(history().entries()), c.recorded);
    }
}

TEST_F(ClipboardControllerTest, NoPlainTextRecordsNothingAndConsumesTheChange)
{
    enable();
    copy(std::nullopt, {{QStringLiteral("image/png"), QByteArray("png")}});
    // Three more polls over the same pasteboard must add nothing, whether or not the first one
    // looked at the picture.
    scheduler->advance(3 * ClipboardController::kPollIntervalMs);
    EXPECT_TRUE(history().entries().isEmpty());
}

TEST_F(ClipboardControllerTest, MarkedCopiesAreSkippedAndStaySkipped)
{
    struct Case
    {
        const char *type;
        QByteArray value;
        bool recorded;
    };
    // The first two types count by being there, even with an empty value. The hint counts by its
    // value: "secret" keeps the copy out, another value lets it in.
    const Case cases[] = {
        {ClipboardController::kConcealedType, "", false},
        {ClipboardController::kTransientType, "", false},
        {ClipboardController::kPasswordManagerHintType, "secret", false},
        {ClipboardController::kPasswordManagerHintType, "something else", true},
    };
    enable();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " = " + c.value.toStdString());
        history().clearIncludingPinned();
        // The text is an ordinary word that would be recorded without a marker. It is the same in
        // each case, so the last one also shows that a text skipped before can still be recorded
        // later.
        copy(QStringLiteral("hunter2"), {{QString::fromLatin1(c.type), c.value}});
        // Later ticks see the same change count: it was consumed.
        scheduler->advance(3 * ClipboardController::kPollIntervalMs);
        EXPECT_EQ(history().entries().size(), c.recorded ? 1 : 0);
    }
}

TEST_F(ClipboardControllerTest, LaunchTextAndCopiesWhileOffAreNeverRecorded)
{
    // Put straight on the pasteboard, with no poll after it. The history was already made by the
    // fixture, as it is when the program starts.
    board->copy(QStringLiteral("at launch"));
    Settings::shared().setShowClipboard(false);
    EXPECT_FALSE(history().isPolling());
    scheduler->advance(2000);
    board->copy(QStringLiteral("while off"));
    scheduler->advance(2000);
    // "while off" is still on the pasteboard when the section comes on. Turning it on has to take
    // that change as already seen, or text copied while the user had the history off would appear
    // in it.
    enable();
    EXPECT_TRUE(history().isPolling());
    scheduler->advance(2000);
    EXPECT_TRUE(history().entries().isEmpty());

    copy(QStringLiteral("after"));
    EXPECT_EQ(texts(history().entries()), QStringList {QStringLiteral("after")});
    Settings::shared().setShowClipboard(false);
    EXPECT_FALSE(history().isPolling());
}

TEST_F(ClipboardControllerTest, ARecopyMovesTheTextToTheTopWithANewIdTimeAndItsPin)
{
    enable();
    copy(QStringLiteral(" word \n"));
    copy(QStringLiteral("other"));
    // A copy of the entry and not a reference, since the list changes below and the old id and
    // time are needed for the comparison.
    const ClipboardEntry first = history().entries().last();
    history().togglePin(first);
    scheduler->advance(60'000);
    // The first copy was recorded without its blanks, so this plain "word" equals it. The old
    // entry gives way to a new one at the top, and just the pin is carried over.
    copy(QStringLiteral("word"));

    ASSERT_EQ(texts(history().entries()), (QStringList {QStringLiteral("word"), QStringLiteral("other")}));
    const ClipboardEntry top = history().entries().first();
    EXPECT_NE(top.id, first.id);
    EXPECT_GT(top.copiedAt, first.copiedAt);
    EXPECT_TRUE(top.pinned);
}

TEST_F(ClipboardControllerTest, TheTrimDropsTheOldestUnpinnedEntriesOnly)
{
    const QDateTime t = local(2026, 12, 14, 9, 0);
    struct Case
    {
        const char *name;
        qint64 limit;
        QList<ClipboardEntry> stored; // newest first
        QStringList loaded;
        QStringList after;
    };
    // Pins count towards the limit but are never dropped for it. Three pins under a limit of 3
    // leave no room, so U1 and U2 go, and so does a new copy. Limits of 0 and -5 act like 1: the
    // newest entry stays until "new" takes its place.
    const Case cases[] = {
        {"pins beyond the limit", 3,
            {entry("U1", false, t), entry("P1", true, t), entry("P2", true, t), entry("P3", true, t),
                entry("U2", false, t)},
            {"P1", "P2", "P3"}, {"P1", "P2", "P3"}},
        {"limit 0", 0, {entry("U1", false, t), entry("U2", false, t)}, {"U1"}, {"new"}},
        {"limit -5", -5, {entry("U1", false, t)}, {"U1"}, {"new"}},
        {"limit 1 with one pin", 1, {entry("P1", true, t)}, {"P1"}, {"P1"}},
        {"under the limit", 30, {entry("U1", false, t)}, {"U1"}, {"new", "U1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the history starts, because the list is cut to the limit while it loads.
        Settings::shared().setClipboardHistoryLimit(c.limit);
        startWith(c.stored);
        // A history stored longer than the limit (an older version, a lowered limit) is trimmed
        // as it loads, and the trimmed list is what is kept.
        EXPECT_EQ(texts(history().entries()), c.loaded);
        ClipboardController::resetSharedForTesting();
        EXPECT_EQ(texts(history().entries()), c.loaded);
        // Goes straight to the history. The section need not be on, and the pasteboard plays no
        // part.
        history().record(QStringLiteral("new"));
        EXPECT_EQ(texts(history().entries()), c.after);
    }
}

TEST_F(ClipboardControllerTest, UnpinningBeyondTheLimitTrimsAtOnce)
{
    const QDateTime t = local(2026, 12, 14, 9, 0);
    Settings::shared().setClipboardHistoryLimit(1);
    // Two pins stay in spite of a limit of 1. Once P2 loses its pin it is an unpinned entry beyond
    // the limit, and it goes at once instead of waiting for the next copy.
    startWith({entry("P1", true, t), entry("P2", true, t)});
    history().togglePin(history().entries().last());
    EXPECT_EQ(texts(history().entries()), QStringList {QStringLiteral("P1")});
}

TEST_F(ClipboardControllerTest, CopyBackIsRecordedOnceAndNotAgainByThePoll)
{
    enable();
    copy(QStringLiteral("first"));
    copy(QStringLiteral("second"));
    // Clears the taps counted so far, so that the one expected below belongs to the copy back.
    forgetTaps();
    history().copyBack(history().entries().last());

    EXPECT_EQ(board->string(), QStringLiteral("first"));
    EXPECT_EQ(board->writes, 1);
    ASSERT_EQ(texts(history().entries()), (QStringList {QStringLiteral("first"), QStringLiteral("second")}));
    const QUuid id = history().entries().first().id;
    // The copy back has itself changed the pasteboard. If the polls took that for a new copy, the
    // entry would be replaced and its id would change, which the size alone would not show.
    scheduler->advance(5 * ClipboardController::kPollIntervalMs);
    EXPECT_EQ(history().entries().size(), 2);
    EXPECT_EQ(history().entries().first().id, id);
    EXPECT_EQ(alignmentTaps(), 1);

    // Also while the section is off.
    Settings::shared().setShowClipboard(false);
    // "second" is last by now, as "first" was moved to the top, so this moves it up again with no
    // poll running.
    history().copyBack(history().entries().last());
    EXPECT_EQ(history().entries().first().text, "second");
}

// Three ways to take entries out: by id whether pinned or not, the unpinned ones together, and
// everything. The list keeps its order through each of them.
TEST_F(ClipboardControllerTest, ClearKeepsPinsAndRemoveDropsOneId)
{
    const QDateTime t = local(2026, 12, 14, 9, 0);
    startWith({entry("U1", false, t), entry("P1", true, t), entry("U2", false, t)});
    EXPECT_EQ(history().pinnedCount(), 1);
    history().remove(history().entries().first());
    EXPECT_EQ(texts(history().entries()), (QStringList {QStringLiteral("P1"), QStringLiteral("U2")}));
    history().clear();
    EXPECT_EQ(texts(history().entries()), QStringList {QStringLiteral("P1")});
    EXPECT_FALSE(history().hasUnpinned());
    history().clearIncludingPinned();
    EXPECT_TRUE(history().entries().isEmpty());
}

TEST_F(ClipboardControllerTest, SortedPutsPinsFirstThenTheLatest)
{
    const ClipboardEntry a = entry("10:00", false, local(2026, 12, 14, 10, 0));
    const ClipboardEntry b = entry("10:01", true, local(2026, 12, 14, 10, 1));
    const ClipboardEntry c = entry("10:02", false, local(2026, 12, 14, 10, 2));
    // The texts are the times themselves. The list is stored with the oldest first, so the
    // expected order cannot come from leaving it as it was.
    startWith({a, b, c});
    EXPECT_EQ(texts(history().sorted()), (QStringList {"10:01", "10:02", "10:00"}));
}

TEST_F(ClipboardControllerTest, ShapeTextCountsCharactersOrLines)
{
    // Characters are counted as a reader sees them: the family of three joined figures is one. A
    // carriage return with its line feed is also one character and not a line break here, so
    // "a\r\nb" is 3 characters, while an empty line between two others counts as a line.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("a"), QStringLiteral("1 character")},
        {QStringLiteral("abc"), QStringLiteral("3 characters")},
        {QStringLiteral("a\nb"), QStringLiteral("2 lines")},
        {QStringLiteral("a\n\nb"), QStringLiteral("3 lines")},
        {QString(), QStringLiteral("0 characters")},
        {QStringLiteral("a\r\nb"), QStringLiteral("3 characters")},
        {QStringLiteral("\U0001F469\u200D\U0001F469\u200D\U0001F467"), QStringLiteral("1 character")},
    };
    for (const auto &[text, shape] : cases) {
        ClipboardEntry e;
        e.text = text;
        EXPECT_EQ(e.shapeText(), shape) << text.toStdString();
    }
    ClipboardEntry e;
    e.text = QStringLiteral("  one\n\n two   three\t");
    EXPECT_EQ(e.preview(), "one two three");
    // A row's preview is cut where asked, whatever runs of blanks come first, and never
    // inside a surrogate pair.
    e.text = QStringLiteral("a") + QString(7000, u' ') + QStringLiteral("b\U0001F600c");
    // The 7000 blanks shrink to one, which leaves "a b", the emoji and "c". The limit counts code
    // units: "a b" takes 3 and the emoji 2. A limit of 4 would fall inside the emoji, so it is
    // left out, and 5 takes it in.
    for (const auto &[most, line] : {std::pair {3, "a b"}, {4, "a b"}, {5, "a b\U0001F600"}, {100, "a b\U0001F600c"}})
        EXPECT_EQ(e.preview(most), QString::fromUtf8(line)) << most;
}

TEST_F(ClipboardControllerTest, StoredAsTheCompactJsonStringAndReadBack)
{
    enable();
    copy(QStringLiteral("hello \"you\""));
    const ClipboardEntry kept = history().entries().first();
    // Put together by hand and not by the entry's own writer, so a change in the order of the
    // keys, the escapes or the spacing shows up here. Such a change would affect histories already
    // stored.
    const QString expected
        = QStringLiteral("[{\"id\":\"%1\",\"text\":\"hello \\\"you\\\"\",\"copiedAt\":%2,\"pinned\":false}]")
              .arg(Uuid::text(kept.id))
              .arg(QString::fromUtf8(JsonWriter().value(ReferenceDate::fromDateTime(kept.copiedAt)).text()));
    EXPECT_EQ(storedText().toStdString(), expected.toStdString());
    // Neither the id nor the text has a point in it, so the one found must come from copiedAt: the
    // time is written with a fraction.
    EXPECT_TRUE(expected.contains(QLatin1String(".")));

    ClipboardController::resetSharedForTesting();
    ASSERT_EQ(history().entries().size(), 1);
    // Compares the whole entry, so the time has to come back exactly as it was, with no rounding
    // on the way through the text.
    EXPECT_EQ(history().entries().first(), kept);

    // While suspended, the history in memory is emptied but the store is not touched. The old text
    // is still there after writing is allowed again.
    Settings::setPersistenceSuspended(true);
    history().clearIncludingPinned();
    Settings::setPersistenceSuspended(false);
    EXPECT_EQ(storedText().toStdString(), expected.toStdString());
}

// Entries written before are kept written, so each write stores only the changed ones anew;
// whatever the change, the stored text is the whole history written at once.
TEST_F(ClipboardControllerTest, EveryChangeStoresTheHistoryAsOneWholeWriteWould)
{
    // Writes the present entries from scratch, as the measure for the text that was stored piece
    // by piece.
    const auto whole = [] {
        JsonWriter writer;
        writer.beginArray();
        for (const ClipboardEntry &entry : history().entries())
            entry.write(writer);
        writer.endArray();
        return QString::fromUtf8(writer.text());
    };
    // The steps build on one another, so their order matters. After the third copy the list is
    // three, one (pinned), two. The removal takes "one" from the middle, "three" is then pinned,
    // and the clear leaves it alone.
    const std::vector<std::pair<const char *, std::function<void()>>> changes {
        {"a first copy", [] { history().record(QStringLiteral("one \"quoted\"")); }},
        {"a second copy", [] { history().record(QStringLiteral("two\nlines / \U0001F600")); }},
        {"a pin of the older", [] { history().togglePin(history().entries().last()); }},
        {"a copy again of the older", [] { history().record(QStringLiteral("one \"quoted\"")); }},
        {"a third copy", [] { history().record(QStringLiteral("three")); }},
        {"a removal in the middle", [] { history().remove(history().entries().at(1)); }},
        {"a pin of the newest", [] { history().togglePin(history().entries().first()); }},
        {"a clear", [] { history().clear(); }},
    };
    for (const auto &[change, apply] : changes) {
        apply();
        // Checked after each step and not just at the end, as a later change could cover up a
        // wrong piece kept from an earlier one.
        EXPECT_EQ(storedText().toStdString(), whole().toStdString()) << change;
    }
    ClipboardController::resetSharedForTesting();
    EXPECT_EQ(storedText().toStdString(), whole().toStdString()) << "after loading";
}

TEST_F(ClipboardControllerTest, OneBadElementIsLeftOutAndTheRestKept)
{
    // Has no pinned field, which is read as not pinned. A missing time, as in noTime below, makes
    // the element unreadable instead.
    const QString good = QStringLiteral("{\"id\":\"%1\",\"text\":\"kept\",\"copiedAt\":10.5}").arg(Uuid::newText());
    const QString pinned
        = QStringLiteral("{\"id\":\"%1\",\"text\":\"pin\",\"copiedAt\":11.0,\"pinned\":true}").arg(Uuid::newText());
    const QString noTime = QStringLiteral("{\"id\":\"%1\",\"text\":\"bad\"}").arg(Uuid::newText());
    // The bad element stands in the middle, so the one after it shows that reading goes on past
    // the damage.
    const QString stored = QStringLiteral("[%1,%2,%3]").arg(good, noTime, pinned);
    store(key(), StoredJson::encode(stored.toUtf8()));
    log.clear();
    ClipboardController::resetSharedForTesting();

    EXPECT_EQ(texts(history().entries()), (QStringList {QStringLiteral("kept"), QStringLiteral("pin")}));
    EXPECT_FALSE(history().entries().first().pinned);
    EXPECT_TRUE(history().entries().last().pinned);
    EXPECT_EQ(log.size(), 1);
    // The stored text is set aside in full under a second key, so the entry that was left out is
    // not lost when the history is next written.
    EXPECT_EQ(preferences().value(key() + QStringLiteral(".unreadable")).toString(), stored);
    // "bad" is the text of the damaged entry. What the user copied must not turn up in the log,
    // even when it could not be read.
    for (const QString &line : std::as_const(log))
        EXPECT_FALSE(line.contains(QLatin1String("bad")));
}

TEST_F(ClipboardControllerTest, AStoredLimitOfMillionsStillHoldsTheHistoryToTheMostKept)
{
    Settings::shared().setClipboardHistoryLimit(1000000);
    Settings::setPersistenceSuspended(true); // a hundred writes of the file say nothing more here
    // Five more than the most kept, so the five oldest have to go. The newest text is the number
    // copies - 1, since counting starts at 0.
    const qint64 copies = ClipboardController::kMostEntries + 5;
    for (qint64 i = 0; i < copies; ++i)
        history().record(QString::number(i));
    EXPECT_EQ(history().entries().size(), ClipboardController::kMostEntries);
    EXPECT_EQ(history().entries().first().text, QString::number(copies - 1));
    EXPECT_EQ(Settings::shared().clipboardHistoryLimit(), 1000000) << "the setting itself is kept as given";
}

// A copy that arrived only in part (the owner stopped handing it over, or it was larger than a
// reading takes) is recorded only when its start already reaches past what an entry keeps.
TEST_F(ClipboardControllerTest, ACopyThatArrivedOnlyInPartIsNeverRecordedAsIfWhole)
{
    struct Case
    {
        const char *name;
        QString start;
        QStringList recorded;
    };
    // A start is taken only when it runs well past the 8000 characters kept, so that a broken end
    // lies in the part cut off. 8001 letters are not enough, while 9000 after the blanks are.
    // Blanks do not help to reach the mark: 9000 of them hold no text at all.
    const Case cases[] = {
        {"a few bytes of a slow copy", QStringLiteral("slow co"), {}},
        {"just past the cut, its last character maybe broken", QString(8001, u'x'), {}},
        {"well past the cut", QStringLiteral("  ") + QString(9000, u'y'), {QString(8000, u'y')}},
        {"white space only so far", QString(9000, u' '), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        enable();
        history().clearIncludingPinned();
        // Hands over this text as the beginning of a copy whose rest never came, unlike copy(),
        // whose text is complete.
        board->copyStart(c.start);
        scheduler->advance(ClipboardController::kPollIntervalMs);
        EXPECT_EQ(texts(history().entries()), c.recorded);
    }
}

TEST_F(ClipboardControllerTest, PinningIsRefusedPastTheMostPinnedAndSaysWhy)
{
    // The limit leaves room for all the entries, so none is trimmed and the refusal can come from
    // the number of pins alone.
    Settings::shared().setClipboardHistoryLimit(ClipboardController::kMostPinned + 5);
    // Makes one entry more than may be pinned. The loop below pins the newest ones by their index,
    // which works because a pin does not move an entry in this list, and the oldest is left for
    // the refusal.
    for (int i = 0; i <= ClipboardController::kMostPinned; ++i)
        history().record(QString::number(i));
    QStringList told;
    QObject::connect(&history(), &ClipboardController::pinRefused, [&](const QString &why) { told << why; });
    for (int i = 0; i < ClipboardController::kMostPinned; ++i)
        history().togglePin(history().entries().at(i));
    EXPECT_EQ(history().pinnedCount(), ClipboardController::kMostPinned);
    EXPECT_TRUE(told.isEmpty());
    history().togglePin(history().entries().last());
    EXPECT_EQ(history().pinnedCount(), ClipboardController::kMostPinned);
    EXPECT_EQ(told, QStringList {ClipboardController::pinLimitText()});
    // Unpinning is never refused, and makes room again.
    history().togglePin(history().entries().first());
    history().togglePin(history().entries().last());
    EXPECT_EQ(history().pinnedCount(), ClipboardController::kMostPinned);
    EXPECT_EQ(told.size(), 1);
}

// A long stored history is read off the main thread: nothing shows until it is read, a copy
// made meanwhile goes on top of it then, and one equal to a kept text moves that text up.
TEST_F(ClipboardControllerTest, ALongHistoryIsReadOffTheMainThreadWithCopiesMadeMeanwhileOnTop)
{
    // The stored times lie an hour back, so the copies made in the test are newer than them.
    const QDateTime at = QDateTime::currentDateTimeUtc().addSecs(-3600);
    QList<ClipboardEntry> stored;
    for (int i = 0; i < 20; ++i)
        stored << entry(QString::number(i) + QString(7990, QChar(u'a' + i)), i == 3, at.addSecs(-i));
    // Guards the test itself: were the limit for reading at once raised above these 159800 units,
    // the list would load directly and the checks on loading would mean nothing.
    ASSERT_GT(20 * 7990, ClipboardController::kReadAtOnceUnits);
    struct Case
    {
        const char *name;
        QStringList copies;
        QStringList top;
        qsizetype size;
    };
    // "é" written as e and a combining accent is the same text as the precomposed one.
    const Case cases[] = {
        {"nothing copied", {}, {stored.first().text}, 20},
        {"a new text", {QStringLiteral("new")}, {QStringLiteral("new"), stored.first().text}, 21},
        {"a kept text again", {stored.at(5).text}, {stored.at(5).text, stored.first().text}, 20},
        {"two texts, one canonically equal to the other", {QStringLiteral("caf\u00e9"), QStringLiteral("cafe\u0301")},
            {QStringLiteral("cafe\u0301"), stored.first().text}, 21},
    };
    enable();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        startWith(stored);
        // This first call after the reset is what starts the reading. The event loop has not run
        // since, so the result cannot have arrived when the checks below are made.
        history();
        EXPECT_TRUE(history().isLoading());
        EXPECT_TRUE(history().entries().isEmpty());
        for (const QString &text : c.copies)
            history().record(text);
        EXPECT_TRUE(history().entries().isEmpty()) << "recorded once the history is read";
        ASSERT_TRUE(waitUntil([] { return !history().isLoading(); }));
        const QList<ClipboardEntry> &entries = history().entries();
        ASSERT_EQ(entries.size(), c.size);
        EXPECT_EQ(texts(entries.mid(0, c.top.size())), c.top);
        // The pin of the fourth stored entry has to survive the joining of the stored list with
        // the new copies.
        EXPECT_TRUE(std::any_of(entries.cbegin(), entries.cend(), [](const ClipboardEntry &e) { return e.pinned; }));
        // Stored as one whole write would, once it is put together off the main thread.
        JsonWriter writer;
        writer.beginArray();
        for (const ClipboardEntry &e : entries)
            e.write(writer);
        writer.endArray();
        const QString whole = QString::fromUtf8(writer.text());
        // The held value is waited for first, because the delay before the file is written starts
        // from it. That delay runs on the virtual clock, while the work on the other thread takes
        // real time, so both an advance and a wait are needed.
        ASSERT_TRUE(waitUntil([&] { return heldText() == whole; }));
        scheduler->advance(Defaults::kWriteSoonMs);
        EXPECT_TRUE(waitUntil([&] { return storedText() == whole; }));
    }
}

// A copy into a long history puts the stored form together and writes the file off the main
// thread: a burst of copies is one write of the file, and what waits at quit is written then.
TEST_F(ClipboardControllerTest, CopiesIntoALongHistoryAreWrittenOnceOffTheMainThreadAndAtQuit)
{
    const QDateTime at = QDateTime::currentDateTimeUtc().addSecs(-3600);
    QList<ClipboardEntry> stored;
    for (int i = 0; i < 20; ++i)
        stored << entry(QString::number(i) + QString(7990, QChar(u'a' + i)), false, at.addSecs(-i));
    startWith(stored);
    // Reading must be over before the copies start, or they would be kept aside until then and
    // this would test the loading instead of the saving.
    ASSERT_TRUE(waitUntil([] { return !history().isLoading(); }));
    enable();
    const QString before = storedText();
    ASSERT_TRUE(before.contains(stored.first().text));

    // Each copy is followed by a poll, so the clock moves three intervals in all, and the file
    // must still hold the old text after them.
    for (const char *text : {"first copy", "second copy", "third copy"})
        copy(QString::fromLatin1(text));
    ASSERT_TRUE(waitUntil([] { return heldText().contains(QLatin1String("third copy")); }));
    EXPECT_TRUE(history().isSaving());
    EXPECT_EQ(storedText(), before) << "nothing written while the copies come";
    // The delay has now passed, which starts the writing of the file. It ends off the main thread,
    // hence the wait that follows.
    scheduler->advance(Defaults::kWriteSoonMs);
    ASSERT_TRUE(waitUntil([] { return !history().isSaving(); }));
    const QString written = storedText();
    EXPECT_EQ(written, heldText()) << "one write holds every copy";
    EXPECT_TRUE(written.contains(QLatin1String("first copy")) && written.contains(QLatin1String("second copy")));

    // At quit, a copy still being put together, or waiting to be written, is written there and then.
    const std::vector<std::pair<const char *, std::function<void()>>> quits {
        {"being put together", [] {}},
        {"waiting to be written",
            [] { ASSERT_TRUE(waitUntil([] { return heldText().contains(QLatin1String("waiting to be written")); })); }},
        {"being written",
            [this] {
                ASSERT_TRUE(waitUntil([] { return heldText().contains(QLatin1String("being written")); }));
                scheduler->advance(Defaults::kWriteSoonMs);
            }},
    };
    // Each case stops the saving at another stage before the quit. Its name is also the text
    // copied, so the check looks for a text that no earlier case has stored.
    for (const auto &[name, until] : quits) {
        SCOPED_TRACE(name);
        copy(QString::fromLatin1(name));
        until();
        // Has to finish the saving before it returns, as no event loop runs after a quit: the
        // checks that follow do not wait for anything.
        history().flush();
        EXPECT_FALSE(history().isSaving());
        EXPECT_TRUE(storedText().contains(QString::fromLatin1(name)));
        EXPECT_EQ(storedText(), heldText());
        // What was under way before the quit changes nothing after it.
        QCoreApplication::processEvents();
        EXPECT_FALSE(history().isSaving());
    }
}
