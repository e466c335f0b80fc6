// Reading the CLIPBOARD's owner on a private X server: plain and incremental texts, a
// password manager's marked copy, no owner at all, and an owner that never answers; readings
// given up end no owner's transfer, and a copy is read once; a reading thread lets no reader
// go before its transfers end.
#include "platform/SelectionReaderX11.h"
#include "platform/SelectionReadingThread.h"
#include "support/TestEnvironment.h"
#include "support/Wait.h"
#include "support/XvfbSession.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <future>
#include <gtest/gtest.h>

namespace {

bool marksSecret(const SelectionReaderX11::Contents &contents)
{
    return contents.markers.value(QStringLiteral("x-kde-passwordManagerHint")) == "secret";
}

class SelectionReading : public ::testing::Test
{
protected:
    SelectionReading() { environment.set("DISPLAY", xvfb.display().toLatin1()); }
    ~SelectionReading() override
    {
        owner.kill();
        owner.waitForFinished();
    }

    // Starts an owner of the clipboard and waits until a third program sees it own it.
    bool own(const QString &program, const QStringList &arguments, const QByteArray &input = {})
    {
        owner.kill();
        owner.waitForFinished();
        owner.setProcessEnvironment(xvfb.environment());
        owner.start(program, arguments);
        if (!owner.waitForStarted())
            return false;
        if (!input.isNull()) {
            owner.write(input);
            owner.closeWriteChannel();
        }
        return waitUntil([&] {
            QByteArray out;
            xvfb.run(QStringLiteral("xclip"),
                {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"),
                    QStringLiteral("TARGETS")},
                &out, 2000);
            return !out.isEmpty();
        });
    }
    bool xclip(const QByteArray &text)
    {
        return own(QStringLiteral("xclip"),
            {QStringLiteral("-quiet"), QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-i")},
            text);
    }

    // A reading on the reading thread, which serves the transfers given up in between.
    std::optional<SelectionReaderX11::Contents> readServed(const SelectionReaderX11::Asking &asking = {})
    {
        std::promise<std::optional<SelectionReaderX11::Contents>> done;
        thread.post([&] {
            done.set_value(served->read(SelectionReaderX11::Selection::Clipboard, asking));
            if (served->pump())
                thread.serve(served);
        });
        return done.get_future().get();
    }
    // Every transfer the served reader gave up has ended.
    bool allEnded()
    {
        return waitUntil([&] {
            std::promise<bool> idle;
            thread.post([&] { idle.set_value(!served->pump()); });
            return idle.get_future().get();
        });
    }
    // Takes the clipboard from the owner, which then ends: how often it printed `line`.
    int ownerLinesAtItsEnd(const QByteArray &line)
    {
        QProcess taker;
        taker.setProcessEnvironment(xvfb.environment());
        taker.start(QStringLiteral("xclip"),
            {QStringLiteral("-quiet"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                QStringLiteral("-i")});
        taker.waitForStarted();
        taker.write("taken");
        taker.waitForBytesWritten();
        taker.closeWriteChannel();
        const bool ended = owner.waitForFinished(-1);
        taker.kill();
        taker.waitForFinished();
        return ended ? int(owner.readAllStandardOutput().count(line)) : -1;
    }
    QByteArray thirdProgramReads()
    {
        QByteArray out;
        xvfb.run(QStringLiteral("xclip"),
            {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")}, &out, -1);
        return out;
    }

    XvfbSession xvfb;
    ScopedEnvironment environment;
    QProcess owner;
    SelectionReaderX11 reader {{QStringLiteral("x-kde-passwordManagerHint")}, &marksSecret};
    std::shared_ptr<SelectionReaderX11> served
        = std::make_shared<SelectionReaderX11>(QStringList {QStringLiteral("x-kde-passwordManagerHint")}, &marksSecret);
    SelectionReadingThread thread;
};

} // namespace

TEST_F(SelectionReading, NoOwnerOffersNothing)
{
    ASSERT_TRUE(xvfb.isRunning());
    const auto contents = reader.read();
    ASSERT_TRUE(contents);
    EXPECT_TRUE(contents->types.isEmpty());
    EXPECT_EQ(contents->text, std::nullopt);
}

TEST_F(SelectionReading, TextsArriveWholeAndALongOneUpToItsCap)
{
    ASSERT_TRUE(xvfb.isRunning());
    const struct
    {
        const char *name;
        QByteArray copied;
        QString read;
    } cases[] = {
        {"plain", QByteArray("  hello \n"), QStringLiteral("  hello \n")},
        {"UTF-8", QByteArray("caf\xc3\xa9 \xe2\x9c\x93"), QStringLiteral("café ✓")},
        // Longer than the cap (and than one property holds, so xclip hands it over in pieces).
        {"longer than the cap", "big" + QByteArray(6 * 1024 * 1024, 'y'),
            QString::fromLatin1("big" + QByteArray(SelectionReaderX11::kMaxTextBytes - 3, 'y'))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(xclip(c.copied));
        const auto contents = reader.read();
        ASSERT_TRUE(contents);
        EXPECT_TRUE(contents->types.contains(QStringLiteral("UTF8_STRING")))
            << contents->types.join(u' ').toStdString();
        ASSERT_TRUE(contents->text);
        EXPECT_EQ(contents->text->size(), c.read.size());
        EXPECT_EQ(*contents->text, c.read);
    }
}

TEST_F(SelectionReading, ACopyReadOnlyInPartStaysWholeForEveryOtherProgram)
{
    ASSERT_TRUE(xvfb.isRunning());
    // Handed over in pieces; the reading keeps only its start, yet the owner must finish (or
    // be let go) so that the next program gets all of it.
    const QByteArray copied = "five " + QByteArray(5 * 1000 * 1000, 'z');
    ASSERT_TRUE(xclip(copied));
    for (int reading = 0; reading < 2; ++reading) {
        SCOPED_TRACE(reading);
        const auto contents = readServed();
        ASSERT_TRUE(contents);
        EXPECT_EQ(contents->arrival, SelectionReaderX11::Arrival::Capped);
        ASSERT_TRUE(contents->text);
        EXPECT_EQ(contents->text->size(), SelectionReaderX11::kMaxTextBytes);
        // xclip serves one reader at a time: the rest of ours is taken first.
        ASSERT_TRUE(allEnded());
        const QByteArray third = thirdProgramReads();
        EXPECT_EQ(third.size(), copied.size());
        EXPECT_TRUE(third == copied);
    }
}

TEST_F(SelectionReading, AMarkedCopysTextIsNeverRead)
{
    ASSERT_TRUE(xvfb.isRunning());
    ASSERT_TRUE(own(QStringLiteral(QB_BUILD_DIR "/tests/offer-clipboard"),
        {QStringLiteral("hunter2"), QStringLiteral("x-kde-passwordManagerHint=secret")}));
    const auto contents = reader.read();
    ASSERT_TRUE(contents);
    EXPECT_TRUE(contents->types.contains(QStringLiteral("x-kde-passwordManagerHint")));
    EXPECT_EQ(contents->markers.value(QStringLiteral("x-kde-passwordManagerHint")), "secret");
    EXPECT_EQ(contents->text, std::nullopt);
}

TEST_F(SelectionReading, AnOwnerThatNeverAnswersIsGivenUpAndTheNextOwnerIsRead)
{
    ASSERT_TRUE(xvfb.isRunning());
    owner.setProcessEnvironment(xvfb.environment());
    owner.start(QStringLiteral(QB_BUILD_DIR "/tests/silent-clipboard-owner"));
    ASSERT_TRUE(waitUntil([&] { return owner.canReadLine(); }));
    EXPECT_EQ(reader.read(), std::nullopt);
    // Not asked again while it stays the owner.
    EXPECT_EQ(reader.read(), std::nullopt);

    ASSERT_TRUE(xclip("after the silence"));
    const auto contents = reader.read();
    ASSERT_TRUE(contents);
    EXPECT_EQ(contents->text, QStringLiteral("after the silence"));
}

TEST_F(SelectionReading, AnOwnerThatStopsHandingItsPiecesOverGivesAStartMarkedAsOnlyThat)
{
    ASSERT_TRUE(xvfb.isRunning());
    const struct
    {
        const char *name;
        int pauseMs;
        SelectionReaderX11::Arrival arrival;
    } cases[] = {
        // 400 pieces a byte each: a reading has long given up before the last of them.
        {"a byte every 20 ms", 20, SelectionReaderX11::Arrival::Stopped},
        {"at once", 0, SelectionReaderX11::Arrival::Whole},
    };
    const QByteArray text = QByteArray("slow copy ").repeated(40);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        owner.kill();
        owner.waitForFinished();
        owner.setProcessEnvironment(xvfb.environment());
        owner.start(QStringLiteral(QB_BUILD_DIR "/tests/slow-clipboard-owner"),
            {QString::fromLatin1(text), QString::number(c.pauseMs)});
        ASSERT_TRUE(waitUntil([&] { return owner.canReadLine(); })) << owner.readAllStandardError().toStdString();
        ASSERT_EQ(owner.readLine(), "owning\n");
        const auto contents = reader.read();
        ASSERT_TRUE(contents);
        ASSERT_TRUE(contents->text);
        EXPECT_EQ(contents->arrival, c.arrival);
        EXPECT_TRUE(text.startsWith(contents->text->toUtf8()));
        EXPECT_EQ(contents->text->size() == text.size(), c.arrival == SelectionReaderX11::Arrival::Whole);
    }
}

TEST_F(SelectionReading, ThePrimarySelectionIsReadApartFromTheClipboard)
{
    ASSERT_TRUE(xvfb.isRunning());
    ASSERT_TRUE(xclip("on the clipboard"));
    QProcess primary;
    primary.setProcessEnvironment(xvfb.environment());
    primary.start(QStringLiteral("xclip"),
        {QStringLiteral("-quiet"), QStringLiteral("-selection"), QStringLiteral("primary"), QStringLiteral("-i")});
    ASSERT_TRUE(primary.waitForStarted());
    primary.write("selected");
    primary.closeWriteChannel();
    std::optional<SelectionReaderX11::Contents> selected;
    EXPECT_TRUE(waitUntil([&] {
        selected = reader.read(SelectionReaderX11::Selection::Primary);
        return selected && selected->text == QStringLiteral("selected");
    }));
    const auto copied = reader.read(SelectionReaderX11::Selection::Clipboard);
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->text, QStringLiteral("on the clipboard"));
    primary.kill();
    primary.waitForFinished();
}

TEST_F(SelectionReading, AReadingGivenUpMidwayLetsTheOwnerFinishAndTheCopyIsThenKnownWhole)
{
    ASSERT_TRUE(xvfb.isRunning());
    // 150 pieces a byte each, 20 ms apart: longer than a reading waits.
    const QByteArray text = QByteArray("slow copy ").repeated(15);
    owner.setProcessEnvironment(xvfb.environment());
    owner.start(
        QStringLiteral(QB_BUILD_DIR "/tests/slow-clipboard-owner"), {QString::fromLatin1(text), QStringLiteral("20")});
    ASSERT_TRUE(waitUntil([&] { return owner.canReadLine(); })) << owner.readAllStandardError().toStdString();
    ASSERT_EQ(owner.readLine(), "owning\n");

    SelectionReaderX11::Asking asking;
    asking.copy = 7;
    asking.readingMs = 500;
    const auto first = readServed(asking);
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->text);
    EXPECT_EQ(first->arrival, SelectionReaderX11::Arrival::Stopped);
    EXPECT_TRUE(text.startsWith(first->text->toUtf8()));

    // The owner is served to its transfer's end and lives on; the copy is then known whole,
    // without asking the owner again.
    ASSERT_TRUE(allEnded());
    EXPECT_EQ(owner.state(), QProcess::Running);
    const auto second = readServed(asking);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->arrival, SelectionReaderX11::Arrival::Whole);
    EXPECT_EQ(second->text, QString::fromLatin1(text));
    EXPECT_EQ(ownerLinesAtItsEnd("serving\n"), 1);
}

TEST_F(SelectionReading, AnOwnerSlowToAnswerIsReadByAReadingThatWaitsForItAndOnlyOnce)
{
    ASSERT_TRUE(xvfb.isRunning());
    owner.setProcessEnvironment(xvfb.environment());
    owner.start(QStringLiteral(QB_BUILD_DIR "/tests/late-clipboard-owner"),
        {QStringLiteral("late words"), QStringLiteral("1500")});
    ASSERT_TRUE(waitUntil([&] { return owner.canReadLine(); })) << owner.readAllStandardError().toStdString();
    ASSERT_EQ(owner.readLine(), "owning\n");

    const struct
    {
        const char *name;
        quint64 copy;
        int answerMs;
        std::optional<QString> text; // none: given up
    } cases[] = {
        {"a short wait gives it up", 3, 200, std::nullopt},
        {"the same short wait does not ask again", 3, 200, std::nullopt},
        // It waits for the late answer to the first request, then asks afresh.
        {"a longer wait reads it", 3, 6000, QStringLiteral("late words")},
        {"the copy read is not asked for again", 3, 200, QStringLiteral("late words")},
        {"a new copy of the same owner is", 4, 6000, QStringLiteral("late words")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SelectionReaderX11::Asking asking;
        asking.copy = c.copy;
        asking.answerMs = c.answerMs;
        asking.readingMs = c.answerMs * 2;
        const auto contents = readServed(asking);
        EXPECT_EQ(contents.has_value(), c.text.has_value());
        if (contents && c.text) {
            EXPECT_EQ(contents->text, c.text);
        }
    }
    EXPECT_EQ(owner.state(), QProcess::Running);
    // Asked once by the first, the third and the last reading.
    EXPECT_EQ(ownerLinesAtItsEnd("asked\n"), 3);
}

TEST_F(SelectionReading, EveryReaderGivenToAReadingThreadIsServedUntilItsTransfersEndHoweverMany)
{
    ASSERT_TRUE(xvfb.isRunning());
    // Each request answered 1.5 s after it came, one after the other: every reading below gives
    // up and leaves a window the owner writes its answer to later.
    owner.setProcessEnvironment(xvfb.environment());
    owner.start(
        QStringLiteral(QB_BUILD_DIR "/tests/late-clipboard-owner"), {QStringLiteral("late"), QStringLiteral("1500")});
    ASSERT_TRUE(waitUntil([&] { return owner.canReadLine(); })) << owner.readAllStandardError().toStdString();
    ASSERT_EQ(owner.readLine(), "owning\n");

    std::atomic<int> ended {0};
    SelectionReadingThread serving([&] { ++ended; });
    SelectionReaderX11::Asking asking;
    asking.answerMs = 50;
    // More readers than drops may hold at once: none is let go before the owner has answered
    // it, the oldest neither (its windows would go with it).
    std::vector<std::shared_ptr<SelectionReaderX11>> readers;
    for (int i = 0; i < 9; ++i) {
        readers.push_back(std::make_shared<SelectionReaderX11>(QStringList {}, nullptr));
        std::promise<bool> givenUp;
        serving.post([&, reader = readers.back()] {
            givenUp.set_value(!reader->read(SelectionReaderX11::Selection::Clipboard, asking));
            if (reader->pump())
                serving.serve(reader);
        });
        ASSERT_TRUE(givenUp.get_future().get());
    }
    EXPECT_TRUE(waitUntil([&] { return ended == 9; }, kFaultWaitMs)) << ended;
    EXPECT_EQ(owner.state(), QProcess::Running);
}
