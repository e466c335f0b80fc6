/*
 * Checks that DiagLog::write() sends each message two ways: to a file, behind a time, and to the
 * Log sink, behind a "Quillbeam/unlock: " prefix. The fixture supplies a temporary home, collects
 * sink lines in a list and reads the file's text and permission bits back.
 */
#include "services/DiagLog.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

class DiagLogTest : public ::testing::Test
{
public:
    DiagLogTest()
    {
        Log::setSink([this](Log::Level, const QString &line) { systemLog << line; });
    }
    // The sink's lambda holds this, so it is replaced before systemLog is destroyed; a later log
    // line would otherwise append to a dead list.
    ~DiagLogTest() override { Log::setSink({}); }

    QString fileText() const
    {
        QFile file(DiagLog::path());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    static mode_t modeOf(const QString &path)
    {
        struct stat st = {};
        // A failed stat gives 0, which matches neither 0600 nor 0700, so a missing file fails the
        // mode checks.
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
    }

    TemporaryHome home;
    QStringList systemLog;
};

} // namespace

TEST_F(DiagLogTest, EachWriteAppendsOneTimedLineToAPrivateFile)
{
    EXPECT_EQ(DiagLog::path(), Paths::logsDir() + "/Quillbeam-unlock.log");
    DiagLog::write("screen LOCKED");
    DiagLog::write("  attempt 1 — shape 0.0271/0.045 · look 0.0874/0.120");

    const QStringList lines = fileText().split('\n');
    // Two lines, each ended by a line feed, split into three parts with the last one empty.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[2], "") << "every line ends with a line feed";
    const QRegularExpression timed(R"(^\d\d:\d\d:\d\d\.\d{3}  )");
    EXPECT_TRUE(timed.match(lines[0]).hasMatch()) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith("  screen LOCKED"));
    EXPECT_TRUE(timed.match(lines[1]).hasMatch()) << lines[1].toStdString();
    // Four spaces: two separate the time from the message and two are the message's own.
    EXPECT_TRUE(lines[1].endsWith("    attempt 1 — shape 0.0271/0.045 · look 0.0874/0.120"));
    QFile file(DiagLog::path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("\xe2\x80\x94 shape 0.0271/0.045 \xc2\xb7 look")) << "UTF-8";
    EXPECT_EQ(modeOf(DiagLog::path()), 0600u);
    EXPECT_EQ(modeOf(Paths::logsDir()), 0700u);
    EXPECT_EQ(systemLog,
        (QStringList {"Quillbeam/unlock: screen LOCKED",
            "Quillbeam/unlock:   attempt 1 — shape 0.0271/0.045 · look 0.0874/0.120"}));
}

TEST_F(DiagLogTest, AMessageWithALineFeedIsWrittenUnchanged)
{
    DiagLog::write("first\nsecond");
    const QStringList lines = fileText().split('\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].endsWith("  first"));
    EXPECT_EQ(lines[1], "second") << "only the first line carries a time";
}
