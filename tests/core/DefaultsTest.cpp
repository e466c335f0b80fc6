#include "core/Defaults.h"
#include "ForkedChild.h"
#include "core/Paths.h"
#include "support/FileReplacements.h"
#include "support/TestEnvironment.h"
#include "support/VirtualScheduler.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <optional>
#include <pwd.h>
#include <sys/file.h>
#include <sys/resource.h>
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
        // Texts naming numbers that are not finite are no numbers: no reader hands out NaN.
        {QJsonValue("NaN"), false, 0, 0.0, QString("NaN")},
        {QJsonValue(" inf"), false, 0, 0.0, QString(" inf")},
        {QJsonValue("-Infinity"), false, 0, 0.0, QString("-Infinity")},
        {QJsonValue("1e999"), false, 0, 0.0, QString("1e999")},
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

TEST_F(DefaultsTest, ATextNamingANumberThatIsNotFiniteIsToldApart)
{
    struct Case
    {
        QJsonValue stored;
        bool nonFinite;
    };
    const Case cases[] = {
        {"NaN", true},
        {"nan", true},
        {"inf", true},
        {"-inf", true},
        {"Infinity", true},
        {"1e999", true},
        {"-1e999", true},
        {"1e300", false},
        {"12", false},
        {"hello", false},
        {0.5, false},
        {QJsonArray {"NaN"}, false},
    };
    for (const Case &c : cases) {
        Defaults defaults(path);
        ASSERT_TRUE(defaults.setValue("key", c.stored));
        EXPECT_EQ(defaults.holdsNonFiniteNumber("key"), c.nonFinite) << c.stored.toString().toStdString();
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

// Only the writer's own temporaries go: the user's copies beside the file stay, whatever their
// name looks like.
// A writer makes its temporary only while it holds the file's lock: with the lock free at
// start, every temporary is a killed writer's, however new; while another process holds it,
// only one over a minute old is.
TEST_F(DefaultsTest, TemporariesOfKilledWritersAreRemovedAtStartUnlessAWriterMayBeAtThem)
{
    ASSERT_TRUE(Paths::ensurePrivateDir(QFileInfo(path).absolutePath()));
    struct Row
    {
        const char *suffix;
        bool old;
        bool removedWhileFree;
        bool removedWhileHeld;
    };
    const Row rows[] = {
        {".quillbeam-temp-a1B2c3", true, true, true},
        {".quillbeam-temp-Zz9Yy8", false, true, false}, // with the lock held, a writer may be at it now
        {".quillbeam-temp-a1B2c3d", true, false, false},
        {".before", true, false, false},
        {".backup", true, false, false},
        {".bak", true, false, false},
        {".orig", true, false, false},
        {".a1B2c3", true, false, false},
        {".unreadable-1700000000", true, false, false},
    };
    const QDateTime longAgo = QDateTime::currentDateTime().addSecs(-120);
    for (const bool held : {true, false}) {
        SCOPED_TRACE(held ? "lock held elsewhere" : "lock free");
        for (const Row &row : rows) {
            QFile file(path + QString::fromLatin1(row.suffix));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_TRUE(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
            if (row.old) {
                ASSERT_TRUE(file.setFileTime(longAgo, QFileDevice::FileModificationTime));
            }
        }
        // Another process's writer: its own descriptor on the lock file.
        const int other = ::open(QFile::encodeName(path + ".lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(other, 0);
        if (held) {
            ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
        }
        Defaults::resetStandardForTesting();
        Defaults::standard();
        ::close(other);
        for (const Row &row : rows) {
            EXPECT_EQ(QFileInfo::exists(path + QString::fromLatin1(row.suffix)),
                !(held ? row.removedWhileHeld : row.removedWhileFree))
                << row.suffix;
        }
        EXPECT_TRUE(QFileInfo::exists(path + ".lock"));
        Defaults::resetStandardForTesting();
    }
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
        gid_t group; // the user's own private group unless set
        bool written;
    };
    const gid_t own = ::getegid();
    // Group write is safe when the group is the user's alone (umask 002 makes 0775 folders);
    // another group (here gid 1, when root can hand the folder to it) may hold other users.
    const Row rows[] = {
        {0755, own, true}, {0700, own, true}, {0775, own, true}, {0775, own == 1 ? 2u : 1u, false}, {0777, own, false}};
    const passwd *user = ::getpwuid(::geteuid());
    const group *ownGroup = ::getgrgid(own);
    const bool privateGroup = user && ownGroup && std::strcmp(user->pw_name, ownGroup->gr_name) == 0;
    for (const Row row : rows) {
        if ((row.group != own && ::geteuid() != 0) || (row.mode == 0775 && row.group == own && !privateGroup))
            continue;
        ASSERT_EQ(::chown(QFile::encodeName(real).constData(), uid_t(-1), row.group), 0);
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

// Whatever sits where the file should be, reading never waits, never reads more than the
// limit, and leaves the factory values in use; the thing is moved aside as an unreadable
// file is. Each case runs in a child, so that a read that waits for ever fails the test
// instead of hanging it.
TEST_F(DefaultsTest, ANonRegularOrOversizedFileIsSetAsideWithoutWaitingOrFillingMemory)
{
    ASSERT_TRUE(Paths::ensurePrivateDir(QFileInfo(path).absolutePath()));
    const QByteArray native = QFile::encodeName(path);
    struct Case
    {
        const char *name;
        std::function<bool()> make;
        mode_t kind; // what is kept aside
    };
    const Case cases[] = {
        {"a FIFO", [&] { return ::mkfifo(native.constData(), 0600) == 0; }, S_IFIFO},
        {"a link to /dev/zero", [&] { return ::symlink("/dev/zero", native.constData()) == 0; }, S_IFLNK},
        {"a file past the size limit",
            [&] {
                QFile file(path);
                return file.open(QIODevice::WriteOnly) && file.write("{\"hoverDelay\":0.1}") > 0
                    && file.resize(Defaults::kMaxFileBytes + 1);
            },
            S_IFREG},
        {"no JSON object",
            [&] {
                QFile file(path);
                return file.open(QIODevice::WriteOnly) && file.write("[0.1]") > 0;
            },
            S_IFREG},
        // Small in bytes, yet each value would cost far more memory than its two bytes.
        {"more values than the limit",
            [&] {
                QFile file(path);
                QByteArray many = "{\"hoverDelay\":0.1,\"timerPresets\":[";
                for (qint64 i = 0; i < Defaults::kMaxValues; ++i)
                    many += "0,";
                many += "0]}";
                return file.open(QIODevice::WriteOnly) && file.write(many) == many.size();
            },
            S_IFREG},
        {"nesting deeper than the limit",
            [&] {
                QFile file(path);
                const QByteArray deep = "{\"hoverDelay\":0.1,\"a\":" + QByteArray(Defaults::kMaxDepth, '[')
                    + QByteArray(Defaults::kMaxDepth, ']') + "}";
                return file.open(QIODevice::WriteOnly) && file.write(deep) == deep.size();
            },
            S_IFREG},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QDir folder(QFileInfo(path).absolutePath());
        for (const QString &old :
            folder.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot))
            ::unlink(QFile::encodeName(folder.filePath(old)).constData());
        ASSERT_TRUE(c.make());
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            Defaults defaults(path);
            defaults.registerDefaults({{"hoverDelay", 0.3}});
            QString told;
            QObject::connect(&defaults, &Defaults::fileSetAside, [&](const QString &keptAs) { told = keptAs; });
            if (!defaults.isUnreadable() || defaults.doubleValue("hoverDelay") != 0.3)
                ::_exit(2);
            const std::optional<QString> aside = defaults.setAsideIfUnreadable();
            struct stat st
            {
            };
            if (!aside || told != *aside || ::lstat(QFile::encodeName(*aside).constData(), &st) != 0
                || (st.st_mode & S_IFMT) != c.kind)
                ::_exit(3);
            if (!defaults.setValue("hoverDelay", 0.5) || ::lstat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode))
                ::_exit(4);
            ::_exit(readFileObject(path) == QJsonObject {{"hoverDelay", 0.5}} ? 0 : 5);
        }
        const std::optional<int> status = waitForForkedChild(child);
        ASSERT_TRUE(status) << "reading waited for ever";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "step " << WEXITSTATUS(*status);
    }
}

TEST_F(DefaultsTest, AFailedWriteAndASetAsideFileAreSignalled)
{
    // A file where the folder should be: no write can succeed, whoever runs the test.
    const QString blocked = home.file(QStringLiteral("blocked"));
    {
        QFile file(blocked);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    Defaults defaults(blocked + QStringLiteral("/prefs.json"));
    QStringList failures;
    QObject::connect(&defaults, &Defaults::writeFailed, [&](const QString &why) { failures << why; });
    EXPECT_FALSE(defaults.setValue("a", 1));
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures.first(), defaults.lastError());

    ASSERT_TRUE(Paths::ensureDir(QFileInfo(path).absolutePath()));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{ not json");
    }
    Defaults unreadable(path);
    QStringList keptAs;
    QObject::connect(&unreadable, &Defaults::fileSetAside, [&](const QString &aside) { keptAs << aside; });
    ASSERT_TRUE(unreadable.setValue("a", 1));
    ASSERT_EQ(keptAs.size(), 1);
    EXPECT_TRUE(keptAs.first().startsWith(path + QStringLiteral(".unreadable-")));
    QFile aside(keptAs.first());
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), QByteArray("{ not json"));
}

// A link is followed, for reading as for writing, only when it is the user's own and leads to a
// file of the user's, and so is every link after it in the chain: another user's file is neither
// read nor written, and the user's link to it is moved aside as an unreadable file is, so that
// the user's own file takes its place. Another user's link is not touched at all.
TEST_F(DefaultsTest, ALinkedFileIsReadAndWrittenOnlyWhenItIsTheUsersOwn)
{
    const QString real = home.file(QStringLiteral("dotfiles/prefs.json"));
    const QString middle = home.file(QStringLiteral("links/prefs.json"));
    ASSERT_TRUE(Paths::ensurePrivateDir(QFileInfo(real).absolutePath()));
    ASSERT_TRUE(Paths::ensurePrivateDir(QFileInfo(middle).absolutePath()));
    ASSERT_TRUE(Paths::ensurePrivateDir(QFileInfo(path).absolutePath()));
    struct Case
    {
        const char *name;
        bool link;
        uid_t linkOwner; // 0: the user's own
        uid_t fileOwner;
        bool own;
        // The link leads to a second link (of this owner), which leads to the file.
        std::optional<uid_t> middleOwner = std::nullopt;
        // The folder that holds the file (or the link) belongs to this owner.
        uid_t folderOwner = 0;
    };
    const uid_t other = ::geteuid() == 0 ? 1 : 0;
    const Case cases[] = {
        {"the user's link to the user's file", true, 0, 0, true},
        {"a link to another user's file", true, 0, other, false},
        {"another user's link", true, other, 0, false},
        {"another user's file in the file's place", false, 0, other, false},
        {"the user's links one after the other", true, 0, 0, true, 0},
        {"another user's link in the middle of the user's", true, 0, 0, false, other},
        {"the user's file in another user's folder", false, 0, 0, false, std::nullopt, other},
        {"the user's link in another user's folder", true, 0, 0, false, std::nullopt, other},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if ((c.linkOwner || c.fileOwner || c.middleOwner.value_or(0) || c.folderOwner) && ::geteuid() != 0)
            continue; // only root can hand a file to another user
        const QDir folder(QFileInfo(path).absolutePath());
        for (const QString &old : folder.entryList(QDir::Files | QDir::System | QDir::Hidden))
            ::unlink(QFile::encodeName(folder.filePath(old)).constData());
        ::unlink(QFile::encodeName(middle).constData());
        const QString file = c.link ? real : path;
        {
            QFile written(file);
            ASSERT_TRUE(written.open(QIODevice::WriteOnly | QIODevice::Truncate));
            written.write(R"({"kept":true,"aiGatewayURL":"https://gateway.invalid/"})");
        }
        if (c.middleOwner) {
            ASSERT_TRUE(QFile::link(real, middle));
            ASSERT_TRUE(QFile::link(middle, path));
            ASSERT_EQ(::lchown(QFile::encodeName(middle).constData(), *c.middleOwner ? *c.middleOwner : ::geteuid(),
                          gid_t(-1)),
                0);
        } else if (c.link) {
            ASSERT_TRUE(QFile::link(real, path));
        }
        if (c.fileOwner) {
            ASSERT_EQ(::chown(QFile::encodeName(file).constData(), c.fileOwner, gid_t(-1)), 0);
        }
        if (c.linkOwner) {
            ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), c.linkOwner, gid_t(-1)), 0);
        }
        if (c.folderOwner) {
            ASSERT_EQ(::chown(QFile::encodeName(folder.path()).constData(), c.folderOwner, gid_t(-1)), 0);
        }
        Defaults defaults(path);
        EXPECT_EQ(defaults.boolValue("kept"), c.own) << "read only when the user's own";
        EXPECT_EQ(defaults.hasStoredValue("aiGatewayURL"), c.own);
        EXPECT_EQ(defaults.isUnreadable(), !c.own);
        // Another user's link or folder on the way is left alone: nothing renamed, locked or
        // written there.
        if (c.linkOwner || c.middleOwner.value_or(0) || c.folderOwner) {
            EXPECT_FALSE(defaults.setValue("a", 1));
            EXPECT_EQ(defaults.integerValue("a"), 1) << "held in memory";
            EXPECT_FALSE(defaults.setAsideIfUnreadable());
            EXPECT_EQ(QFileInfo(path).isSymLink(), c.link);
            EXPECT_TRUE(QFileInfo::exists(path));
            EXPECT_FALSE(QFileInfo::exists(path + ".lock"));
            EXPECT_TRUE(
                folder.entryList({QFileInfo(path).fileName() + ".unreadable-*"}, QDir::Files | QDir::System).isEmpty());
            EXPECT_FALSE(readFileObject(file).contains("a"));
            EXPECT_TRUE(readFileObject(file).contains("kept"));
            ::lchown(QFile::encodeName(path).constData(), ::geteuid(), gid_t(-1));
            ::chown(QFile::encodeName(folder.path()).constData(), ::geteuid(), gid_t(-1));
            continue;
        }
        EXPECT_TRUE(defaults.setValue("a", 1));
        EXPECT_EQ(QFileInfo(path).isSymLink(), c.own && c.link) << "the user's link stays a link";
        if (c.link) {
            EXPECT_EQ(readFileObject(real).contains("a"), c.own) << "another user's file is not written";
        }
        EXPECT_EQ(readFileObject(path).value("a").toInt(), 1);
        EXPECT_EQ(readFileObject(path).contains("aiGatewayURL"), c.own);
        if (!c.own) {
            const QStringList aside = folder.entryList(
                {QFileInfo(path).fileName() + ".unreadable-*"}, QDir::Files | QDir::System | QDir::Hidden);
            ASSERT_EQ(aside.size(), 1) << "kept aside";
            EXPECT_FALSE(readFileObject(folder.filePath(aside.first())).contains("a")) << "and not written";
        }
        ::lchown(QFile::encodeName(path).constData(), ::geteuid(), gid_t(-1));
        ASSERT_EQ(::chown(QFile::encodeName(file).constData(), ::geteuid(), gid_t(-1)), 0);
    }
}

TEST_F(DefaultsTest, AWatchedStoreTakesInAnotherProcessesEditAsItHappens)
{
    Defaults program(path);
    ASSERT_TRUE(program.setValue("showClipboard", true));
    program.watchForChanges();
    QStringList told;
    QObject::connect(&program, &Defaults::changedOnDisk, [&](const QStringList &keys) { told += keys; });
    struct Edit
    {
        const char *name;
        std::function<void()> apply;
        bool expected;
    };
    const Edit edits[] = {
        {"a replacement by rename", [&] { ASSERT_TRUE(Defaults(path).setValue("showClipboard", false)); }, false},
        {"an edit in place",
            [&] {
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                file.write("{\"showClipboard\": true, \"hoverDelay\": 0.5}");
            },
            true},
        {"a second replacement", [&] { ASSERT_TRUE(Defaults(path).setValue("showClipboard", false)); }, false},
    };
    for (const Edit &edit : edits) {
        SCOPED_TRACE(edit.name);
        told.clear();
        edit.apply();
        // Nothing here reads the store: only the watch can bring the change in.
        EXPECT_TRUE(waitUntil([&] { return told.contains(QStringLiteral("showClipboard")); }));
        EXPECT_EQ(program.storedValue("showClipboard").toBool(), edit.expected);
    }
}

TEST_F(DefaultsTest, EachDisplaysHelperStatusIsKeptApart)
{
    ScopedEnvironment environment;
    environment.set("DISPLAY", ":1");
    Defaults first(path);
    environment.set("DISPLAY", ":2.0");
    Defaults second(path);
    environment.unset("DISPLAY");
    Defaults learning(path);
    const QString folder = Paths::temporaryDir() + QLatin1Char('/');
    EXPECT_EQ(first.statusFilePath(), folder + "com.quillbeam.app.status.:1.json");
    EXPECT_EQ(second.statusFilePath(), folder + "com.quillbeam.app.status.:2.0.json");
    EXPECT_EQ(learning.statusFilePath(), folder + "com.quillbeam.app.status.json");

    ASSERT_TRUE(first.setValue("helperTrusted", true));
    ASSERT_TRUE(second.setValue("helperTrusted", false));
    for (int read = 0; read < 3; ++read) {
        EXPECT_TRUE(first.boolValue("helperTrusted"));
        EXPECT_FALSE(second.boolValue("helperTrusted"));
    }
    // A helper started without a display reports where the program on the display it learnt reads.
    learning.setStatusDisplay(":1");
    EXPECT_EQ(learning.statusFilePath(), first.statusFilePath());
    EXPECT_TRUE(learning.boolValue("helperTrusted"));
}

TEST_F(DefaultsTest, UnderAnOpenUmaskWhatIsWrittenStaysPrivate)
{
    const mode_t previous = ::umask(0);
    const QString nested = home.file(QStringLiteral("made/by/us"));
    const bool made = Paths::ensureDir(nested);
    Defaults defaults(path);
    const bool written = defaults.setValue("a", 1);
    ::umask(previous);
    ASSERT_TRUE(made);
    ASSERT_TRUE(written);
    const auto mode = [](const QString &at) {
        struct stat st
        {
        };
        return ::stat(QFile::encodeName(at).constData(), &st) == 0 ? st.st_mode & 0777 : 0;
    };
    for (const QString &folder : {home.file("made"), home.file("made/by"), nested, QFileInfo(path).absolutePath()})
        EXPECT_EQ(mode(folder), 0700u) << folder.toStdString();
    EXPECT_EQ(mode(path), 0600u);
}

// flock belongs to the open file: a descriptor of this test's own stands for another process.
TEST_F(DefaultsTest, AWriteGivesUpOnALockHeldByAStuckProcessAndSaysSo)
{
    ASSERT_TRUE(Paths::ensurePrivateDir(QFileInfo(path).absolutePath()));
    const int held = ::open(QFile::encodeName(path + ".lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    Defaults defaults(path);
    QStringList failures;
    QObject::connect(&defaults, &Defaults::writeFailed, [&](const QString &why) { failures << why; });
    EXPECT_FALSE(defaults.setValue("a", 1));
    EXPECT_EQ(defaults.integerValue("a"), 1) << "kept in memory";
    EXPECT_EQ(failures, QStringList {"cannot lock the file: another process keeps it locked"});
    ::close(held);
    EXPECT_TRUE(defaults.setValue("a", 2));
    EXPECT_EQ(readFileObject(path).value("a").toInt(), 2);
}

// On a thread that runs its event loop (the program's main thread) a write never waits for a
// lock another process holds: the changes hold in memory at once and reach the file, merged
// key by key with what that process wrote meanwhile, as soon as it lets go.
TEST_F(DefaultsTest, ALockHeldElsewhereIsWaitedForOffAThreadThatRunsItsEventLoop)
{
    ASSERT_TRUE(Paths::ensurePrivateDir(QFileInfo(path).absolutePath()));
    Defaults defaults(path);
    ASSERT_TRUE(defaults.apply({{"before", 1}, {"gone", true}}));
    QStringList failures;
    QObject::connect(&defaults, &Defaults::writeFailed, [&](const QString &why) { failures << why; });
    // flock belongs to the open file: a descriptor of this test's own stands for another process.
    const int held = ::open(QFile::encodeName(path + ".lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    QEventLoop loop;
    bool answered = false;
    QTimer::singleShot(0, &loop, [&] {
        answered = defaults.setValue("a", 1) && defaults.apply({{"b", 2}, {"gone", std::nullopt}});
        loop.quit();
    });
    loop.exec();
    // Had the writes waited, they would have failed after the lock's time (nothing lets go of it).
    EXPECT_TRUE(answered);
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'|').toStdString();
    EXPECT_TRUE(defaults.isWaitingForLock());
    EXPECT_EQ(defaults.integerValue("a"), 1) << "in memory at once";
    EXPECT_FALSE(defaults.hasStoredValue("gone"));
    EXPECT_EQ(readFileObject(path), (QJsonObject {{"before", 1}, {"gone", true}})) << "not written under the lock";

    // The process holding the lock writes a key of its own, then lets go.
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(R"({"before":1,"gone":true,"other":3})");
    }
    ::close(held);
    EXPECT_TRUE(waitUntil([&] { return !defaults.isWaitingForLock(); }));
    EXPECT_EQ(readFileObject(path), (QJsonObject {{"a", 1}, {"b", 2}, {"before", 1}, {"other", 3}}));
    EXPECT_FALSE(defaults.hasUnsavedChanges());
    EXPECT_EQ(defaults.integerValue("other"), 3);
}

// The writer never leaves a file its reader refuses: a value that would make the file too large
// (in bytes or in values) stays in memory, unsaved and reported, and the rest is written.
TEST_F(DefaultsTest, AValueTooLargeForTheFileIsKeptInMemoryAndTheRestWritten)
{
    Defaults defaults(path);
    ASSERT_TRUE(defaults.setValue("kept", 1));
    QStringList failures;
    QObject::connect(&defaults, &Defaults::writeFailed, [&](const QString &why) { failures << why; });
    QJsonArray many;
    for (qint64 i = 0; i < Defaults::kMaxValues; ++i)
        many.append(0);
    const struct
    {
        const char *name;
        QJsonValue value;
    } cases[] = {
        // Each quote is written as two bytes.
        {"too many bytes", QString(int(Defaults::kMaxFileBytes / 2), u'"')},
        {"too many values", many},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        failures.clear();
        EXPECT_FALSE(defaults.apply({{"large", c.value}, {"small", c.name}}));
        ASSERT_EQ(failures.size(), 1);
        EXPECT_TRUE(failures.first().startsWith("large too large to keep in the preferences file"))
            << failures.first().toStdString();
        EXPECT_EQ(defaults.value("large"), c.value) << "in memory";
        EXPECT_EQ(defaults.unsavedKeys(), QStringList {"large"});
        const Defaults reread(path);
        EXPECT_FALSE(reread.isUnreadable());
        EXPECT_EQ(reread.integerValue("kept"), 1);
        EXPECT_EQ(reread.stringValue("small"), QString::fromLatin1(c.name));
        EXPECT_NE(reread.value("large"), c.value) << "the file keeps what it held";
        // Once it is small again it is written with the next change.
        ASSERT_TRUE(defaults.apply({{"large", "small now"}}));
        EXPECT_FALSE(defaults.hasUnsavedChanges());
        EXPECT_EQ(readFileObject(path).value("large").toString(), "small now");
    }
}

// Valid JSON that Qt's parser refuses: a bare number beyond a double's range. That key reads
// as no value (its registered one), the rest of the file as written.
TEST_F(DefaultsTest, ABareNumberOutOfRangeReadsAsNoValueAndTheRestOfTheFileStays)
{
    ASSERT_TRUE(Paths::ensurePrivateDir(QFileInfo(path).absolutePath()));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"hoverDelay": 1e999, "low": -1E+400, "tiny": 1e-999, "kept": 2,)"
                   R"( "list": [1, 0.5e400, 3], "text": "1e999 stays text", "big": 1.5e308})");
    }
    Defaults defaults(path);
    defaults.registerDefaults({{"hoverDelay", 0.3}, {"low", 7}});
    EXPECT_FALSE(defaults.isUnreadable());
    EXPECT_DOUBLE_EQ(defaults.doubleValue("hoverDelay"), 0.3);
    EXPECT_EQ(defaults.integerValue("low"), 7);
    EXPECT_TRUE(defaults.hasStoredValue("tiny"));
    EXPECT_DOUBLE_EQ(defaults.doubleValue("tiny"), 0);
    EXPECT_EQ(defaults.integerValue("kept"), 2);
    EXPECT_EQ(defaults.arrayValue("list"), (QJsonArray {1, QJsonValue::Null, 3}));
    EXPECT_EQ(defaults.stringValue("text"), QString("1e999 stays text"));
    EXPECT_DOUBLE_EQ(defaults.doubleValue("big"), 1.5e308);
    // A write keeps the other keys and leaves no number the parser refuses.
    ASSERT_TRUE(defaults.setValue("hoverDelay", 0.5));
    EXPECT_EQ(readFileObject(path).value("kept").toInt(), 2);
    EXPECT_DOUBLE_EQ(readFileObject(path).value("hoverDelay").toDouble(), 0.5);
}

// Each way a save can fail, then a save that works: the changes made meanwhile (values and a
// removal, of any key) are written with it, and a read of the file meanwhile keeps them.
TEST_F(DefaultsTest, ChangesThatCouldNotBeSavedAreWrittenByTheNextSaveThatWorks)
{
    const QString folder = QFileInfo(path).absolutePath();
    struct Case
    {
        const char *name;
        // Makes saving fail; returns what makes it work again.
        std::function<std::function<void()>()> block;
    };
    int held = -1;
    const Case cases[] = {
        {"a refused folder",
            [&]() -> std::function<void()> {
                // A file in the folder's place: no write can succeed, whoever runs the test.
                QDir(folder).removeRecursively();
                QFile file(folder);
                EXPECT_TRUE(file.open(QIODevice::WriteOnly));
                return [&] { EXPECT_TRUE(QFile::remove(folder)); };
            }},
        {"a lock another process holds",
            [&]() -> std::function<void()> {
                // flock belongs to the open file: a descriptor of the test's own stands for it.
                held = ::open(QFile::encodeName(path + ".lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
                EXPECT_EQ(::flock(held, LOCK_EX), 0);
                return [&] { ::close(held); };
            }},
        {"a full disk",
            [&]() -> std::function<void()> {
                // Past this size no file of the process grows (EFBIG, as ENOSPC would stop it).
                ::signal(SIGXFSZ, SIG_IGN);
                rlimit limit {};
                ::getrlimit(RLIMIT_FSIZE, &limit);
                const rlimit before = limit;
                limit.rlim_cur = 8;
                EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
                return [before] { ::setrlimit(RLIMIT_FSIZE, &before); };
            }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // In a child: the file-size limit and the lock stay with it.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            QDir(folder).removeRecursively();
            if (!Paths::ensurePrivateDir(folder) || !Defaults(path).setValue("gone", true))
                ::_exit(2);
            Defaults defaults(path);
            QStringList written;
            QObject::connect(
                &defaults, &Defaults::unsavedChangesWritten, [&](const QStringList &keys) { written = keys; });
            const std::function<void()> unblock = c.block();
            // Two failed writes, each with changes of its own.
            if (defaults.setValue("hoverDelay", 0.5) || defaults.apply({{"gone", std::nullopt}, {"note", "a b c"}}))
                ::_exit(3);
            if (defaults.unsavedKeys() != QStringList {"gone", "hoverDelay", "note"} || !defaults.hasUnsavedChanges())
                ::_exit(4);
            unblock();
            // Another process writes first; reading its file keeps what is held back.
            if (!Defaults(path).setValue("other", 1) || defaults.integerValue("other") != 1
                || defaults.doubleValue("hoverDelay") != 0.5 || defaults.hasStoredValue("gone"))
                ::_exit(5);
            if (!defaults.setValue("showClipboard", true) || defaults.hasUnsavedChanges())
                ::_exit(6);
            const QJsonObject expected {{"hoverDelay", 0.5}, {"note", "a b c"}, {"other", 1}, {"showClipboard", true}};
            if (readFileObject(path) != expected)
                ::_exit(7);
            ::_exit(written == QStringList {"gone", "hoverDelay", "note"} ? 0 : 8);
        }
        const std::optional<int> status = waitForForkedChild(child, 20000);
        ASSERT_TRUE(status);
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "step " << WEXITSTATUS(*status);
    }
}

// A reader that needs one key keeps only it, however large the rest of the file; what it
// writes joins the other keys on disk.
TEST_F(DefaultsTest, AStoreForAFewKeysKeepsOnlyThoseAndWritesBesideTheRest)
{
    Defaults program(path);
    ASSERT_TRUE(program.apply({{"hideSystemHUD", true}, {"scratchNote", QString(100000, u'x')}, {"hoverDelay", 0.4}}));
    Defaults helper(path, {"hideSystemHUD"});
    EXPECT_TRUE(helper.boolValue("hideSystemHUD"));
    EXPECT_FALSE(helper.hasStoredValue("scratchNote"));
    EXPECT_EQ(helper.storedKeys(), QStringList {"hideSystemHUD"});
    ASSERT_TRUE(program.setValue("hideSystemHUD", false));
    EXPECT_FALSE(helper.boolValue("hideSystemHUD"));
    ASSERT_TRUE(helper.setValue("hideSystemHUD", true));
    EXPECT_EQ(helper.storedKeys(), QStringList {"hideSystemHUD"});
    const QJsonObject onDisk = readFileObject(path);
    EXPECT_EQ(onDisk.value("scratchNote").toString().size(), 100000);
    EXPECT_TRUE(onDisk.value("hideSystemHUD").toBool());
    EXPECT_DOUBLE_EQ(onDisk.value("hoverDelay").toDouble(), 0.4);
}

// Changes asked to be written soon hold in memory at once and reach the file in one write, made
// off this thread once kWriteSoonMs has passed; a change made while it runs goes with the next.
TEST_F(DefaultsTest, ABurstOfChangesAskedSoonIsOneWriteOffThisThread)
{
    ScopedVirtualScheduler scheduler;
    Defaults defaults(path);
    ASSERT_TRUE(defaults.setValue("kept", 1));
    QStringList failures;
    QObject::connect(&defaults, &Defaults::writeFailed, [&](const QString &why) { failures << why; });
    for (int i = 1; i <= 5; ++i)
        defaults.applySoon({{"history", QString::number(i)}, {"count", i}});
    EXPECT_EQ(defaults.stringValue("history"), QStringLiteral("5")) << "in memory at once";
    EXPECT_TRUE(defaults.isWritingSoon());
    EXPECT_EQ(readFileObject(path), (QJsonObject {{"kept", 1}})) << "nothing written during the burst";
    scheduler->advance(Defaults::kWriteSoonMs - 1);
    EXPECT_EQ(readFileObject(path), (QJsonObject {{"kept", 1}}));

    scheduler->advance(1);
    // Changed again while the first write runs.
    defaults.applySoon({{"history", "6"}});
    ASSERT_TRUE(waitUntil([&] { return readFileObject(path).contains("history") && scheduler->hasPending(); }));
    EXPECT_EQ(readFileObject(path), (QJsonObject {{"kept", 1}, {"history", "5"}, {"count", 5}}));
    EXPECT_EQ(defaults.stringValue("history"), QStringLiteral("6"));
    EXPECT_EQ(defaults.unsavedKeys(), QStringList {"history"});

    scheduler->advance(Defaults::kWriteSoonMs);
    ASSERT_TRUE(waitUntil([&] { return !defaults.isWritingSoon(); }));
    EXPECT_EQ(readFileObject(path), (QJsonObject {{"kept", 1}, {"history", "6"}, {"count", 5}}));
    EXPECT_FALSE(defaults.hasUnsavedChanges());
    EXPECT_FALSE(scheduler->hasPending()) << "nothing more to write";
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'|').toStdString();
    const Defaults reread(path);
    EXPECT_EQ(reread.stringValue("history"), QStringLiteral("6"));
}

// Whenever the program quits, or a write of its own comes, what waits to be written soon is
// written then, merged with the keys another process wrote meanwhile; nothing is lost.
TEST_F(DefaultsTest, WhatWaitsToBeWrittenSoonIsWrittenAtQuitOrWithTheNextWrite)
{
    const struct
    {
        const char *name;
        bool started;
        std::function<bool(Defaults &)> then;
    } cases[] = {
        {"quit while it waits", false, [](Defaults &d) { return d.saveUnsavedChanges(); }},
        {"quit while it is written", true, [](Defaults &d) { return d.saveUnsavedChanges(); }},
        {"a write of another key while it is written", true, [](Defaults &d) { return d.setValue("note", "n"); }},
        {"a write of another key while it waits", false, [](Defaults &d) { return d.setValue("note", "n"); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path);
        ScopedVirtualScheduler scheduler;
        Defaults defaults(path);
        ASSERT_TRUE(defaults.setValue("note", "n"));
        // Another process adds a key of its own.
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(R"({"note":"n","other":3})");
        }
        defaults.applySoon({{"history", "long"}});
        if (c.started)
            scheduler->advance(Defaults::kWriteSoonMs);
        EXPECT_TRUE(c.then(defaults));
        EXPECT_FALSE(defaults.isWritingSoon());
        EXPECT_FALSE(defaults.hasUnsavedChanges());
        const QJsonObject whole {{"history", "long"}, {"note", "n"}, {"other", 3}};
        EXPECT_EQ(readFileObject(path), whole);
        // What ran before changes nothing once it ends.
        QCoreApplication::processEvents();
        scheduler->advance(Defaults::kWriteSoonMs);
        QCoreApplication::processEvents();
        EXPECT_EQ(readFileObject(path), whole);
        EXPECT_EQ(defaults.integerValue("other"), 3);
        EXPECT_EQ(defaults.stringValue("history"), QStringLiteral("long"));
    }
}

// The file's limit holds as for any write: a value written soon that would make it too large
// stays in memory, is reported, and the rest is written.
TEST_F(DefaultsTest, AValueWrittenSoonTooLargeForTheFileIsKeptInMemoryAndSaid)
{
    ScopedVirtualScheduler scheduler;
    Defaults defaults(path);
    ASSERT_TRUE(defaults.setValue("kept", 1));
    QStringList failures;
    QObject::connect(&defaults, &Defaults::writeFailed, [&](const QString &why) { failures << why; });
    const QString large(int(Defaults::kMaxFileBytes / 2), u'"');
    defaults.applySoon({{"large", large}, {"small", "s"}});
    scheduler->advance(Defaults::kWriteSoonMs);
    ASSERT_TRUE(waitUntil([&] { return !defaults.isWritingSoon(); }));
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.first().startsWith("large too large to keep in the preferences file"))
        << failures.first().toStdString();
    EXPECT_TRUE(defaults.isHeldBack("large"));
    EXPECT_EQ(defaults.value("large").toString(), large) << "in memory";
    EXPECT_EQ(defaults.unsavedKeys(), QStringList {"large"});
    EXPECT_EQ(readFileObject(path), (QJsonObject {{"kept", 1}, {"small", "s"}}));
}

// The program's store, once its file is large (a long clipboard history), writes a change made
// while the event loop runs off this thread at the loop's next turn: the change reads back at
// once, the file holds it after, the file's limit and its failure hold as for any write, and a
// write outside the loop (at quit) or of a small file is on disk before it answers.
TEST_F(DefaultsTest, WhileTheLoopRunsALargeFileIsWrittenOffThisThread)
{
    const QString history(int(Defaults::kWriteHereBytes), u'h');
    const QString tooLarge(int(Defaults::kMaxFileBytes / 2), u'"');
    const struct
    {
        const char *name;
        QString stored;
        bool inLoop;
        std::vector<Defaults::Change> changes;
        bool offThread;
        QJsonObject written;
        QStringList heldBack;
    } cases[] = {
        {"a setting beside a long history", history, true, {{"glass", true}}, true,
            {{"history", history}, {"glass", true}}, {}},
        {"a removal and a setting at once", history, true, {{"history", std::nullopt}, {"glass", false}}, true,
            {{"glass", false}}, {}},
        {"a value past the file's limit", history, true, {{"large", tooLarge}, {"glass", true}}, true,
            {{"history", history}, {"glass", true}}, {"large"}},
        {"at quit, outside the loop", history, false, {{"glass", true}}, false, {{"history", history}, {"glass", true}},
            {}},
        {"a small file", "short", true, {{"glass", true}}, false, {{"history", "short"}, {"glass", true}}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path);
        ScopedVirtualScheduler scheduler;
        Defaults defaults(path);
        defaults.setWritesLargeFileOffThread(true);
        ASSERT_TRUE(defaults.setValue("history", c.stored));
        QStringList failures;
        QObject::connect(&defaults, &Defaults::writeFailed, [&](const QString &why) { failures << why; });
        const QJsonObject before = readFileObject(path);
        bool answered = false;
        QJsonObject onDiskAtAnswer;
        std::map<QString, QJsonValue> readBack;
        const auto change = [&] {
            answered = defaults.apply(c.changes);
            onDiskAtAnswer = readFileObject(path);
            for (const Defaults::Change &one : c.changes)
                readBack[one.key] = defaults.storedValue(one.key);
        };
        if (c.inLoop) {
            QEventLoop loop;
            QTimer::singleShot(0, &loop, [&] {
                change();
                loop.quit();
            });
            loop.exec();
        } else {
            change();
        }
        EXPECT_EQ(answered, c.heldBack.isEmpty() || c.offThread);
        for (const Defaults::Change &one : c.changes)
            EXPECT_EQ(readBack[one.key], one.value.value_or(QJsonValue(QJsonValue::Undefined))) << "read back at once";
        EXPECT_EQ(onDiskAtAnswer, c.offThread ? before : c.written);
        EXPECT_EQ(defaults.isWritingSoon(), c.offThread);

        scheduler->runDue();
        ASSERT_TRUE(waitUntil([&] { return !defaults.isWritingSoon(); }));
        EXPECT_EQ(readFileObject(path), c.written);
        EXPECT_EQ(defaults.unsavedKeys(), c.heldBack);
        for (const QString &key : c.heldBack)
            EXPECT_TRUE(defaults.isHeldBack(key));
        EXPECT_EQ(failures.size(), c.heldBack.size()) << failures.join(u'|').toStdString();
        const Defaults reread(path);
        EXPECT_EQ(reread.value("glass"), c.written.value("glass"));
    }
}

// A long text in the file (a list stored as text) is taken in unparsed, read as the parser reads
// it, and written back as it was while it is not read; one the parser refuses leaves the file
// unreadable, as any fault in it does, and set aside at the next write.
TEST_F(DefaultsTest, ALongStoredTextIsParsedWhenReadAndWrittenBackAsItWas)
{
    const QByteArray letters(100000, 'a');
    const QByteArray text = "\"" + letters + " caf\\u00e9 \xf0\x9f\x98\x80 \\\"quoted\\\" \\ud83d\\ude00\"";
    const struct
    {
        const char *what;
        QByteArray file;
        bool readable;
        // A key named twice is left to the parser, which builds the text at once.
        bool unparsed;
    } cases[] = {
        {"a long text beside a setting", "{\"glass\":true,\n \"history\": " + text + "}", true, true},
        {"a long text named twice", "{\"glass\":true,\"history\":\"short\",\"history\":" + text + "}", true, false},
        {"a long text cut short", "{\"glass\":true,\"history\":" + text.left(50000), false, false},
        {"a long text cut before the object ends", "{\"glass\":true,\"history\":" + text, false, false},
        {"a long text holding a broken character", "{\"glass\":true,\"history\":\"" + letters + "\xc0\xaf\"}", false,
            false},
        {"a long text followed by another object", "{\"glass\":true,\"history\":" + text + "}{}", false, false},
    };
    ASSERT_TRUE(Paths::ensurePrivateDir(QFileInfo(path).absolutePath()));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(path);
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.file);
        }
        Defaults defaults(path);
        ASSERT_EQ(defaults.isUnreadable(), !c.readable);
        if (!c.readable) {
            EXPECT_FALSE(defaults.hasStoredValue("glass"));
            ASSERT_TRUE(defaults.setValue("glass", false));
            EXPECT_TRUE(defaults.setAsideAs().has_value());
            EXPECT_EQ(readFileObject(path), (QJsonObject {{"glass", false}}));
            continue;
        }
        const QJsonObject parsed = QJsonDocument::fromJson(c.file).object();
        EXPECT_EQ(defaults.storedValueUnparsed("history").isUnparsed(), c.unparsed);
        // A write of another key keeps the text as the file held it.
        ASSERT_TRUE(defaults.setValue("glass", false));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll().contains(":" + text + "}"), c.unparsed);
        EXPECT_EQ(defaults.storedValue("history"), parsed.value("history"));
        EXPECT_EQ(defaults.storedValueUnparsed("history").value(), parsed.value("history"));
        EXPECT_EQ(Defaults(path).storedValue("history"), parsed.value("history"));
        EXPECT_FALSE(defaults.boolValue("glass"));
    }
}
