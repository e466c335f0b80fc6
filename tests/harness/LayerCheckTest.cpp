// The include-layer check that every test run makes, on the real tree and on a small bad one.
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct CheckRun
{
    int exitCode = -1;
    QString output;
};

// Runs the script on one source tree and waits for it. Both output channels are merged, so a test
// finds a message whichever one the script wrote it to.
CheckRun runCheck(const QString &sourceDir)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(QB_SOURCE_DIR "/scripts/check-layers"), {sourceDir});
    process.waitForFinished(kFaultWaitMs);
    return {process.exitCode(), QString::fromUtf8(process.readAll())};
}

// Creates the missing parent folders first, since opening a file does not. It returns void because
// ASSERT_TRUE leaves by a plain return; a failure marks the test as failed but does not stop the
// caller.
void writeFile(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

} // namespace

TEST(LayerCheck, TheProgramsSourcesIncludeOnlyDownwards)
{
    const CheckRun run = runCheck(QStringLiteral(QB_SOURCE_DIR "/src"));
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}

TEST(LayerCheck, AnUpwardIncludeFailsNamingTheFileTheLineAndTheRule)
{
    QTemporaryDir src;
    ASSERT_TRUE(src.isValid());
    writeFile(src.filePath("core/Clock.h"), "#pragma once\n");
    // An include of services from model points downwards. The same pair the other way round, in
    // Media.cpp below, is the one violation in this tree.
    writeFile(src.filePath("model/NotchViewModel.h"), "#pragma once\n#include \"services/Media.h\"\n");
    writeFile(src.filePath("services/Media.cpp"),
              "#include \"core/Clock.h\"\n#include \"platform/X.h\"\n#include \"model/NotchViewModel.h\"\n");
    writeFile(src.filePath("views/Tab.cpp"), "#include <QWidget>\n#include \"model/NotchViewModel.h\"\n");

    const CheckRun run = runCheck(src.path());
    EXPECT_NE(run.exitCode, 0);
    // The upward include is the third line of Media.cpp, so the report has to carry the file's
    // full path followed by :3:.
    EXPECT_TRUE(run.output.contains(src.filePath("services/Media.cpp") + QStringLiteral(":3:")))
        << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("'services' may not include 'model'"))) << run.output.toStdString();
    // Downward includes, and widgets from views up, are fine.
    EXPECT_FALSE(run.output.contains(QStringLiteral("Media.cpp:1:")));
    // platform/X.h does not exist in this tree, and its include must still pass without a report.
    EXPECT_FALSE(run.output.contains(QStringLiteral("Media.cpp:2:")));
    EXPECT_FALSE(run.output.contains(QStringLiteral("views/Tab.cpp")));
    EXPECT_FALSE(run.output.contains(QStringLiteral("NotchViewModel.h:2:")));
}

TEST(LayerCheck, AWidgetHeaderBelowTheViewsFails)
{
    QTemporaryDir src;
    ASSERT_TRUE(src.isValid());
    writeFile(src.filePath("services/Tray.cpp"), "#include <QtCore/QObject>\n#include <QWidget>\n");

    const CheckRun run = runCheck(src.path());
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.output.contains(src.filePath("services/Tray.cpp") + QStringLiteral(":2:"))) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("widget header")));
}
