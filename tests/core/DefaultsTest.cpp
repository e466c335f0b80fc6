#include "core/Defaults.h"
#include "ForkedChild.h"
#include "core/Paths.h"
#include "support/FileReplacements.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QJsonObject readFileObject(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

class DefaultsTest : public ::testing::Test
{
protected:
    TemporaryHome home;
    QString path = Paths::preferencesFile();
};

} // namespace

TEST_F(DefaultsTest, RegisteredValuesAreReadButNeverWritten)
{
    Defaults defaults(path);
    defaults.registerDefaults({{"volume", 0.5}, {"enabled", true}});
    EXPECT_DOUBLE_EQ(defaults.doubleValue("volume"), 0.5);
    EXPECT_TRUE(defaults.boolValue("enabled"));
    EXPECT_FALSE(defaults.hasStoredValue("volume"));
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(DefaultsTest, StoredValueWinsOverRegisteredAndRemovalRestoresIt)
{
    Defaults defaults(path);
    defaults.registerDefaults({{"volume", 0.5}});
    ASSERT_TRUE(defaults.setValue("volume", 0.25));
    EXPECT_DOUBLE_EQ(defaults.doubleValue("volume"), 0.25);
    EXPECT_DOUBLE_EQ(readFileObject(path).value("volume").toDouble(), 0.25);
    ASSERT_TRUE(defaults.remove("volume"));
    EXPECT_DOUBLE_EQ(defaults.doubleValue("volume"), 0.5);
    EXPECT_FALSE(readFileObject(path).contains("volume"));
}

TEST_F(DefaultsTest, TypedReadersCoerceLikeUserDefaults)
{
    struct Case
    {
        QJsonValue stored;
        bool asBool;
        qint64 asInteger;
        double asDouble;
        std::optional<QString> asString;
    };
    const Case cases[] = {
        {QJsonValue(true), true, 1, 1.0, std::nullopt},
        {QJsonValue(false), false, 0, 0.0, std::nullopt},
        {QJsonValue(0), false, 0, 0.0, QString("0")},
        {QJsonValue(2), true, 2, 2.0, QString("2")},
        {QJsonValue(2.75), true, 2, 2.75, QString("2.75")},
        {QJsonValue("12"), true, 12, 12.0, QString("12")},
        {QJsonValue("3.5"), true, 3, 3.5, QString("3.5")},
        {QJsonValue("YES"), true, 0, 0.0, QString("YES")},
        {QJsonValue("true"), true, 0, 0.0, QString("true")},
        {QJsonValue("hello"), false, 0, 0.0, QString("hello")},
        {QJsonValue(QJsonArray {1}), false, 0, 0.0, std::nullopt},
        {QJsonValue(QJsonValue::Undefined), false, 0, 0.0, std::nullopt},
    };
    for (const Case &c : cases) {
        Defaults defaults(path);
        if (!c.stored.isUndefined())
            ASSERT_TRUE(defaults.setValue("key", c.stored));
        else
            ASSERT_TRUE(defaults.remove("key"));
        SCOPED_TRACE(QJsonDocument(QJsonArray {c.stored}).toJson(QJsonDocument::Compact).toStdString());
        EXPECT_EQ(defaults.boolValue("key"), c.asBool);
        EXPECT_EQ(defaults.integerValue("key"), c.asInteger);
        EXPECT_DOUBLE_EQ(defaults.doubleValue("key"), c.asDouble);
        EXPECT_EQ(defaults.stringValue("key"), c.asString);
    }
}

TEST_F(DefaultsTest, TheFileIsCompactJsonWithSortedKeys)
{
    Defaults defaults(path);
    ASSERT_TRUE(defaults.setValue("ratio", 0.5));
    ASSERT_TRUE(defaults.setValue("count", 5));
    ASSERT_TRUE(defaults.setValue("name", "a/b"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("{\"count\":5,\"name\":\"a/b\",\"ratio\":0.5}\n"));
}

TEST_F(DefaultsTest, FileAndFolderArePrivate)
{
    Defaults defaults(path);
    ASSERT_TRUE(defaults.setValue("a", 1));
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(DefaultsTest, AReaderSeesAnotherWritersChangeAndIsTold)
{
    Defaults writer(path);
    Defaults reader(path);
    QStringList told;
    QObject::connect(&reader, &Defaults::changedOnDisk, [&](const QStringList &keys) { told = keys; });
    ASSERT_TRUE(writer.setValue("helperHeartbeat", 100.5));
    EXPECT_DOUBLE_EQ(reader.doubleValue("helperHeartbeat"), 100.5);
    EXPECT_EQ(told, QStringList {"helperHeartbeat"});
}

TEST_F(DefaultsTest, InsideTheEventLoopTheFileIsLookedAtOncePerTurn)
{
    Defaults writer(path);
    Defaults reader(path);
    ASSERT_TRUE(writer.setValue("helperHeartbeat", 1.0));
    QList<double> seen;
    QEventLoop loop;
    QMetaObject::invokeMethod(
        &loop,
        [&] {
            seen << reader.doubleValue("helperHeartbeat");
            ASSERT_TRUE(writer.setValue("helperHeartbeat", 2.0));
            seen << reader.doubleValue("helperHeartbeat"); // the same turn: not looked at again
            QMetaObject::invokeMethod(
                &loop,
                [&] {
                    seen << reader.doubleValue("helperHeartbeat"); // the next turn sees the change
                    loop.quit();
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    loop.exec();
    EXPECT_EQ(seen, (QList<double> {1.0, 1.0, 2.0}));
    // Outside an event loop every read looks.
    ASSERT_TRUE(writer.setValue("helperHeartbeat", 3.0));
    EXPECT_DOUBLE_EQ(reader.doubleValue("helperHeartbeat"), 3.0);
}

TEST_F(DefaultsTest, AWriteThatTakesInAnotherWritersChangesTellsAboutThemOnce)
{
    Defaults program(path);
    ASSERT_TRUE(program.setValue("hideSystemHUD", true));
    ASSERT_TRUE(program.setValue("helperHeartbeat", 1));
    Defaults helper(path);
    ASSERT_TRUE(helper.setValue("helperTrusted", true));
    ASSERT_TRUE(helper.remove("helperHeartbeat"));
    QStringList told;
    QObject::connect(&program, &Defaults::changedOnDisk, [&](const QStringList &keys) { told += keys; });

    // The program writes before it reads again, so its write is what finds the helper's changes.
    ASSERT_TRUE(program.setValue("notchWidth", 190));

    EXPECT_EQ(told, (QStringList {"helperTrusted", "helperHeartbeat"}));
    EXPECT_TRUE(program.boolValue("helperTrusted"));
    EXPECT_FALSE(program.hasStoredValue("helperHeartbeat"));
    EXPECT_EQ(told.size(), 2) << "a later read does not tell again";
}

// A receiver of the notice may write preferences itself, through the same store or another
// one: by then the write that told it must have let go of the file lock, which is taken per
// descriptor. Run in a child, so that a deadlock ends in a failure instead of a hung test.
TEST_F(DefaultsTest, AReceiverThatWritesWhileToldOfChangesDoesNotWaitForever)
{
    Defaults program(path);
    ASSERT_TRUE(program.setValue("notchWidth", 190));
    ASSERT_TRUE(Defaults(path).setValue("writtenElsewhere", true));

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        bool receiverWrote = false;
        QObject::connect(&program, &Defaults::changedOnDisk, [&](const QStringList &) {
            receiverWrote
                = program.setValue("seenByProgram", true) && Defaults(path).setValue("seenByAnotherStore", true);
        });
        const bool written = program.setValue("hideSystemHUD", true);
        ::_exit(written && receiverWrote ? 0 : 1);
    }
    const std::optional<int> status = waitForForkedChild(child);
    ASSERT_TRUE(status) << "the write never returned: its receiver waited for the write's own lock";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    const QJsonObject onDisk = readFileObject(path);
    for (const char *key : {"notchWidth", "writtenElsewhere", "hideSystemHUD", "seenByProgram", "seenByAnotherStore"})
        EXPECT_TRUE(onDisk.contains(key)) << key;
}

TEST_F(DefaultsTest, ABatchOfChangesIsOneReplacementOfTheFileAndKeepsOtherWritersKeys)
{
    Defaults program(path);
    ASSERT_TRUE(program.setValue("gone", 1));
    ASSERT_TRUE(Defaults(path).setValue("writtenElsewhere", true));
    FileReplacements replacements(path);
    ASSERT_TRUE(replacements.isWatching());
    QStringList told;
    QObject::connect(&program, &Defaults::changedOnDisk, [&](const QStringList &keys) { told += keys; });

    ASSERT_TRUE(program.apply({{"a", 1}, {"gone", std::nullopt}, {"b", "x"}, {"a", 2}}));

    EXPECT_EQ(replacements.count(), 1);
    EXPECT_EQ(readFileObject(path), (QJsonObject {{"a", 2}, {"b", "x"}, {"writtenElsewhere", true}}));
    EXPECT_EQ(program.integerValue("a"), 2);
    EXPECT_FALSE(program.hasStoredValue("gone"));
    EXPECT_EQ(told, QStringList {"writtenElsewhere"}) << "only the other writer's key is news";
    ASSERT_TRUE(program.apply({}));
    EXPECT_EQ(replacements.count(), 1) << "nothing to change writes nothing";
}

TEST_F(DefaultsTest, AStoredNullReadsAsNothingStored)
{
    Defaults defaults(path);
    defaults.registerDefaults({{"hoverDelay", 0.3}});
    ASSERT_TRUE(defaults.setValue("hoverDelay", QJsonValue::Null));
    EXPECT_DOUBLE_EQ(defaults.doubleValue("hoverDelay"), 0.3);
}

TEST_F(DefaultsTest, WritingKeepsKeysThatAnotherWriterAdded)
{
    Defaults program(path);
    Defaults helper(path);
    ASSERT_TRUE(program.setValue("hideSystemHUD", true));
    ASSERT_TRUE(helper.setValue("writtenElsewhere", true));
    ASSERT_TRUE(program.setValue("notchWidth", 190));
    const QJsonObject onDisk = readFileObject(path);
    EXPECT_TRUE(onDisk.value("hideSystemHUD").toBool());
    EXPECT_TRUE(onDisk.value("writtenElsewhere").toBool());
    EXPECT_EQ(onDisk.value("notchWidth").toInt(), 190);
}

TEST_F(DefaultsTest, TheHelpersStatusKeysLiveInASmallFileOfTheirOwnInTheRuntimeFolder)
{
    Defaults program(path);
    ASSERT_TRUE(program.setValue("todoItems", QString(50000, QLatin1Char('x'))));
    Defaults helper(path);
    EXPECT_EQ(helper.statusFilePath(), Paths::temporaryDir() + "/com.quillbeam.app.status.json");
    FileReplacements replacements(path);
    ASSERT_TRUE(replacements.isWatching());
    QStringList told;
    QObject::connect(&program, &Defaults::changedOnDisk, [&](const QStringList &keys) { told += keys; });

    ASSERT_TRUE(helper.apply({{"helperTapActive", true}, {"helperTrusted", true}, {"helperHeartbeat", 12.5}}));

    EXPECT_EQ(replacements.count(), 0) << "the large domain file is not rewritten";
    EXPECT_EQ(readFileObject(helper.statusFilePath()),
        (QJsonObject {{"helperHeartbeat", 12.5}, {"helperTapActive", true}, {"helperTrusted", true}}));
    EXPECT_DOUBLE_EQ(program.doubleValue("helperHeartbeat"), 12.5);
    EXPECT_TRUE(program.boolValue("helperTrusted"));
    EXPECT_EQ(told, (QStringList {"helperHeartbeat", "helperTapActive", "helperTrusted"}));
    EXPECT_EQ(program.storedKeys(), (QStringList {"helperHeartbeat", "helperTapActive", "helperTrusted", "todoItems"}));
}

TEST_F(DefaultsTest, AnUnreadableFileIsSetAsideNotOverwrittenSilently)
{
    ASSERT_TRUE(Paths::ensureDir(QFileInfo(path).absolutePath()));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{ not json");
    }
    Defaults defaults(path);
    EXPECT_FALSE(defaults.boolValue("anything"));
    ASSERT_TRUE(defaults.setValue("a", 1));
    EXPECT_EQ(readFileObject(path).value("a").toInt(), 1);
    const QStringList aside = QDir(QFileInfo(path).absolutePath()).entryList({"*.unreadable-*"});
    ASSERT_EQ(aside.size(), 1);
}

TEST_F(DefaultsTest, AFailedWriteKeepsTheValueInMemoryAndSaysWhy)
{
    Defaults defaults(QStringLiteral("/proc/quillbeam-cannot-exist/prefs.json"));
    EXPECT_FALSE(defaults.setValue("a", 7));
    EXPECT_EQ(defaults.integerValue("a"), 7);
    EXPECT_FALSE(defaults.lastError().isEmpty());
}

// Two processes write different keys of one file at the same time, while this one keeps
// reading it: no key may be lost and the file must always parse.
TEST_F(DefaultsTest, TwoProcessesWritingAtOnceNeverLoseAKeyOrTearTheFile)
{
    constexpr int kWritesPerProcess = 150;
    ASSERT_TRUE(Paths::ensurePrivateDir(QFileInfo(path).absolutePath()));
    pid_t children[2];
    for (int child = 0; child < 2; ++child) {
        children[child] = ::fork();
        ASSERT_GE(children[child], 0);
        if (children[child] == 0) {
            Defaults defaults(path);
            const QString prefix = child == 0 ? QStringLiteral("program.") : QStringLiteral("helper.");
            bool ok = true;
            for (int i = 0; i < kWritesPerProcess; ++i) {
                ok = defaults.setValue(prefix + QString::number(i), i) && ok;
                ok = defaults.setValue(prefix + QStringLiteral("counter"), i) && ok;
            }
            ::_exit(ok ? 0 : 1);
        }
    }
    int tornReads = 0;
    int finished = 0;
    int status[2] = {-1, -1};
    while (finished < 2) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            QJsonParseError error {};
            QJsonDocument::fromJson(file.readAll(), &error);
            if (error.error != QJsonParseError::NoError)
                ++tornReads;
        }
        for (int child = 0; child < 2; ++child) {
            if (children[child] > 0 && ::waitpid(children[child], &status[child], WNOHANG) == children[child]) {
                children[child] = -1;
                ++finished;
            }
        }
    }
    EXPECT_EQ(tornReads, 0);
    for (int s : status)
        EXPECT_TRUE(WIFEXITED(s) && WEXITSTATUS(s) == 0);
    const QJsonObject onDisk = readFileObject(path);
    for (int i = 0; i < kWritesPerProcess; ++i) {
        EXPECT_EQ(onDisk.value(QStringLiteral("program.%1").arg(i)).toInt(-1), i);
        EXPECT_EQ(onDisk.value(QStringLiteral("helper.%1").arg(i)).toInt(-1), i);
    }
    EXPECT_EQ(onDisk.value("program.counter").toInt(), kWritesPerProcess - 1);
    EXPECT_EQ(onDisk.value("helper.counter").toInt(), kWritesPerProcess - 1);
}

TEST_F(DefaultsTest, TemporariesOfKilledWritersAreRemovedAtStartOnceAMinuteOld)
{
    ASSERT_TRUE(Paths::ensurePrivateDir(QFileInfo(path).absolutePath()));
    struct Row
    {
        const char *suffix;
        bool old;
        bool removed;
    };
    const Row rows[] = {
        {".a1B2c3", true, true},
        {".Zz9Yy8", false, false}, // a writer may be at it now
        {".lock", true, false},
        {".unreadable-1700000000", true, false},
        {".a1B2c3d", true, false},
    };
    const QDateTime longAgo = QDateTime::currentDateTime().addSecs(-120);
    for (const Row &row : rows) {
        QFile file(path + QString::fromLatin1(row.suffix));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        if (row.old)
            ASSERT_TRUE(file.setFileTime(longAgo, QFileDevice::FileModificationTime));
    }
    Defaults::resetStandardForTesting();
    Defaults::standard();
    for (const Row &row : rows)
        EXPECT_EQ(QFileInfo::exists(path + QString::fromLatin1(row.suffix)), !row.removed) << row.suffix;
    Defaults::resetStandardForTesting();
}

TEST_F(DefaultsTest, ALinkedFolderIsWrittenThroughWhenItIsTheUsersOwnAndPrivate)
{
    const QString folder = QFileInfo(path).absolutePath();
    const QString real = home.file(QStringLiteral("dotfiles/quillbeam"));
    ASSERT_TRUE(QDir().mkpath(real));
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(folder).absolutePath()));
    ASSERT_TRUE(QFile::link(real, folder));

    struct Row
    {
        mode_t mode;
        bool written;
    };
    for (const Row row : {Row {0755, true}, Row {0700, true}, Row {0775, false}, Row {0777, false}}) {
        ASSERT_EQ(::chmod(QFile::encodeName(real).constData(), row.mode), 0);
        Defaults defaults(path);
        EXPECT_EQ(defaults.setValue("a", int(row.mode)), row.written) << std::oct << row.mode;
        if (row.written)
            EXPECT_EQ(readFileObject(real + QStringLiteral("/") + QFileInfo(path).fileName()).value("a").toInt(),
                int(row.mode));
        else
            EXPECT_TRUE(defaults.lastError().contains(QStringLiteral("others can write")))
                << defaults.lastError().toStdString();
    }
    EXPECT_TRUE(QFileInfo(folder).isSymLink()) << "the link stays a link";
}
