// The debug channel: its arming, its command table and the debug log.
#include "AppFixture.h"

#include "core/Debug.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "support/FakeDebugNotifications.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <sys/stat.h>

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int modeOf(const QString &path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

} // namespace

TEST(DebugLog, RecordsAreAppendedAfterWhatIsThereMakingThePrivateFolder)
{
    TemporaryHome home;
    const QString path = AppDelegate::debugLogPath();
    ASSERT_FALSE(QFileInfo::exists(Paths::logsDir()));
    AppDelegate::writeDebugReport(QStringLiteral("first"));
    EXPECT_EQ(modeOf(Paths::logsDir()), 0700);
    EXPECT_EQ(modeOf(path), 0600);
    AppDelegate::writeDebugReport(QStringLiteral("second report"));

    const QStringList lines = QString::fromUtf8(readFile(path)).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines.last(), QString()); // every record ends in a line feed
    const QRegularExpression record(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ  (.*)$"));
    const QStringList texts {QStringLiteral("first"), QStringLiteral("second report")};
    for (int i = 0; i < 2; ++i) {
        const auto match = record.match(lines.at(i));
        ASSERT_TRUE(match.hasMatch()) << lines.at(i).toStdString();
        EXPECT_EQ(match.captured(1), texts.at(i));
    }
}

TEST(DebugLog, AnExistingLogKeepsItsContent)
{
    TemporaryHome home;
    ASSERT_TRUE(Paths::ensurePrivateDir(Paths::logsDir()));
    QFile existing(AppDelegate::debugLogPath());
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("earlier\n");
    existing.close();
    AppDelegate::writeDebugReport(QStringLiteral("a"));
    AppDelegate::writeDebugReport(QStringLiteral("b"));
    const QList<QByteArray> lines = readFile(AppDelegate::debugLogPath()).split('\n');
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines.at(0), "earlier");
    EXPECT_TRUE(lines.at(1).endsWith("Z  a"));
    EXPECT_TRUE(lines.at(2).endsWith("Z  b"));
}
