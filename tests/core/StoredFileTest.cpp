/*
 * Checks how a stored file is read when its place holds something unexpected, such as a pipe, a
 * device link, a directory or too much data. take gives the bytes or nothing and sets aside what
 * it cannot accept; read reports a state and can hand over a marked, shortened start. The
 * dangerous reads run in forked children that answer by exit code, while the plain ones run in the
 * test itself.
 */
#include "core/StoredFile.h"
#include "ForkedChild.h"
#include "core/Log.h"
#include "support/HostileFile.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 kLimit = 4096;

class StoredFileTest : public ::testing::Test
{
protected:
    // The members below are built from this one, so the order of declaration matters.
    TemporaryHome home;
    QString path = home.file(QStringLiteral("state.json"));
    QByteArray native = QFile::encodeName(path);

    // A size of zero or more then resizes the file to that length; -1 leaves it as written. True
    // only if every step succeeded.
    bool write(const QByteArray &bytes, qint64 size = -1) const
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && (size < 0 || file.resize(size));
    }
};

// Whatever sits in a stored file's place is looked at without waiting, never read past the
// limit, moved aside with a log line, and the reader has what it has with no file. Each case
// runs in a child, so a read that waits for ever fails the test instead of hanging it.
TEST_F(StoredFileTest, WhatIsNoRegularFileWithinTheLimitIsSetAsideWithoutWaiting)
{
    struct Case
    {
        const char *name;
        std::function<bool()> make;
        mode_t kept; // what is kept aside
        bool followLinks = true;
    };
    // The maker captures kind by value, because it is called long after this lambda has returned.
    const auto hostile = [&](Hostile kind) {
        return Case {nameOf(kind), [this, kind] { return makeHostile(kind, path, kLimit + 1); }, keptKind(kind)};
    };
    const Case cases[] = {
        hostile(Hostile::Fifo),
        hostile(Hostile::LinkToDevZero),
        hostile(Hostile::Oversized),
        hostile(Hostile::Directory),
        {"a link where links are not followed",
            [&] {
                // Opening creates an empty real.json for the link to lead to; the temporary closes
                // it at once.
                return QFile(home.file("real.json")).open(QIODevice::WriteOnly)
                    && ::symlink(QFile::encodeName(home.file("real.json")).constData(), native.constData()) == 0;
            },
            S_IFLNK, false},
    };
    for (const Case &c : cases) {
        // Clears what the last case left: unlink removes a file, pipe or link, rmdir an empty
        // directory, and the call that does not fit simply fails.
        SCOPED_TRACE(c.name);
        ::unlink(native.constData());
        ::rmdir(native.constData());
        removeSetAside(path);
        ASSERT_TRUE(c.make());
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child leaves only through _exit, which runs no destructors, so it cannot delete the
        // temporary home that the parent still uses. Each exit code names the step that failed.
        if (child == 0) {
            QStringList lines;
            Log::setSink([&](Log::Level, const QString &line) { lines << line; });
            if (StoredFile::take(path, {kLimit, c.followLinks}))
                ::_exit(2);
            if (!setAsideOnceAs(path, c.kept))
                ::_exit(3);
            struct stat st
            {
            };
            // lstat looks at the entry itself, so a link left in place is noticed wherever it
            // leads.
            if (::lstat(native.constData(), &st) == 0)
                ::_exit(4);
            // Exactly one log line is allowed, and it must name both the old path and the new
            // name.
            if (lines.size() != 1 || !lines.first().contains(path)
                || !lines.first().contains(setAsideNames(path).first()))
                ::_exit(5);
            ::_exit(0);
        }
        const std::optional<int> status = waitForForkedChild(child);
        // An empty status means the child did not finish in time.
        ASSERT_TRUE(status) << "reading waited for ever";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "step " << WEXITSTATUS(*status);
    }
    EXPECT_TRUE(QFileInfo::exists(home.file("real.json"))) << "what a link leads to is never moved";
}

TEST_F(StoredFileTest, ARegularFileWithinTheLimitIsReadWholeAndAMissingOneIsNoFault)
{
    QStringList lines;
    // The sink refers to the local list, so it is taken out again below before the list goes away.
    Log::setSink([&](Log::Level, const QString &line) { lines << line; });
    EXPECT_EQ(StoredFile::read(path, {kLimit}).state, StoredFile::Contents::State::Missing);
    EXPECT_FALSE(StoredFile::take(home.file("no/such/folder/state.json"), {kLimit}));

    const QByteArray full(kLimit, 'x');
    // Exactly 4096 bytes, so the limit itself is still accepted.
    ASSERT_TRUE(write(full));
    EXPECT_EQ(StoredFile::take(path, {kLimit}), full);
    // A link the user made to a file of theirs is read where it leads.
    ASSERT_EQ(::symlink(native.constData(), QFile::encodeName(home.file("link.json")).constData()), 0);
    EXPECT_EQ(StoredFile::take(home.file("link.json"), {kLimit}), full);
    Log::setSink({});
    EXPECT_TRUE(lines.isEmpty()) << lines.join('\n').toStdString();
    EXPECT_TRUE(setAsideNames(path).isEmpty());
}

TEST_F(StoredFileTest, AReaderThatTakesTheStartOfALargerFileGetsItMarkedCut)
{
    ASSERT_TRUE(write(QByteArray(kLimit + 10, 'y')));
    // The third option asks for the start of a file that is too large: of 4106 bytes the first
    // 4096 come back, marked as cut.
    const StoredFile::Contents cut = StoredFile::read(path, {kLimit, true, true});
    ASSERT_TRUE(cut.isRead());
    EXPECT_TRUE(cut.cut);
    EXPECT_EQ(cut.bytes, QByteArray(kLimit, 'y'));

    // The boundary from the other side: a file of exactly the limit is whole and must not be
    // marked.
    ASSERT_TRUE(write(QByteArray(kLimit, 'z')));
    const StoredFile::Contents whole = StoredFile::read(path, {kLimit, true, true});
    EXPECT_FALSE(whole.cut);
    EXPECT_EQ(whole.bytes.size(), kLimit);
}

} // namespace
