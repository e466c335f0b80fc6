// The instrument that counts replacements of a file, with inotify and as it falls back on a
// desktop whose programs hold every inotify instance the user may have.
#include "support/FileReplacements.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

// As the program writes its files: a whole new file renamed over the old one.
bool replace(const QString &path, const QByteArray &bytes)
{
    const QString temporary = path + QStringLiteral(".writing");
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    return ::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) == 0;
}

bool appendInPlace(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::Append) && file.write("more") == 4;
}

} // namespace

TEST(FileReplacements, CountsRenamesOverTheFileAndNothingElseWithOrWithoutInotify)
{
    for (const bool inotify : {true, false}) {
        const char *name = inotify ? "with inotify" : "without an inotify instance";
        ScopedEnvironment environment;
        if (inotify)
            environment.unset("QB_TEST_NO_INOTIFY");
        else
            environment.set("QB_TEST_NO_INOTIFY", "1");
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("prefs.json"));
        const QString other = folder.filePath(QStringLiteral("other.json"));
        FileReplacements replacements(path);
        ASSERT_TRUE(replacements.isWatching()) << name;
        EXPECT_EQ(replacements.countsEach(), inotify) << name;
        EXPECT_EQ(replacements.count(), 0) << name;

        ASSERT_TRUE(replace(path, "{}"));
        EXPECT_EQ(replacements.count(), 1) << name << ": the first file put there";
        ASSERT_TRUE(appendInPlace(path));
        ASSERT_TRUE(replace(other, "{}"));
        EXPECT_EQ(replacements.count(), 1) << name << ": a write in place, another file";
        ASSERT_TRUE(replace(path, "{\"a\":1}"));
        EXPECT_EQ(replacements.count(), 2) << name;
        EXPECT_EQ(replacements.count(), 2) << name << ": counted once";
        ASSERT_TRUE(replace(path, "{\"a\":2}"));
        EXPECT_EQ(replacements.count(), 3) << name;
    }
}
