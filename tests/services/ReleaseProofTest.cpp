// The self-check a new release must pass before it is installed, on virtual time for its limit.
#include "services/update/ReleaseProof.h"
#include "support/UpdateFixtures.h"
#include "support/VirtualScheduler.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// Puts the script at bin/quillbeam under the tree and makes it executable. A failed ASSERT leaves
// only this helper: the test is marked as failed, but the caller goes on.
void writeProgram(const QString &tree, const QByteArray &script)
{
    ASSERT_TRUE(QDir().mkpath(tree + "/bin"));
    QFile file(tree + "/bin/quillbeam");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(script);
    // Closed before anyone runs it, as Linux refuses to execute a file that is still open for
    // writing.
    file.close();
    file.setPermissions(file.permissions() | QFile::ExeOwner);
}

// Ended: no such process, or one that only waits to be reaped.
bool ended(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (::kill(pid, 0) != 0 || !stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    // The state letter follows the program's name, which stands in brackets and may itself hold
    // brackets or spaces, hence the search from the end. In "12 (sleep) Z 1" the letter is two
    // places after the last bracket.
    return text.mid(text.lastIndexOf(')') + 2, 1) == "Z";
}

} // namespace

TEST(ReleaseProofLimit, AProgramThatNeverAnswersIsStoppedWithWhatItStartedAtTheLimit)
{
    ScopedVirtualScheduler scheduler;
    QTemporaryDir tree;
    const QString pidFile = tree.filePath(QStringLiteral("child.pid"));
    // It starts a child of its own and waits for it: the whole group has to go.
    writeProgram(tree.path(), "#!/bin/sh\nsleep 600 &\necho $! > '" + pidFile.toUtf8() + "'\nwait\n");
    ReleaseProof proof;
    // The outer optional tells whether the callback ran; the inner one is its answer, where
    // nullopt means a pass.
    std::optional<std::optional<QString>> outcome;
    proof.start(tree.path(), [&](const std::optional<QString> &whyNot) { outcome = whyNot; });
    // The script is a real process while the limit runs on virtual time, so its child must exist
    // before the clock moves.
    ASSERT_TRUE(waitUntil([&] { return QFile(pidFile).size() > 0; }));
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const pid_t child = pid_t(file.readAll().trimmed().toInt());
    ASSERT_GT(child, 0);

    scheduler->advance(ReleaseProof::kTimeLimitMs - 1);
    EXPECT_FALSE(outcome.has_value());
    scheduler->advance(1);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(*outcome, QStringLiteral("The new version's self-check timed out."));
    EXPECT_TRUE(waitUntil([&] { return ended(child); })) << "the program's own child lives on";
}

TEST(ReleaseProofLimit, AnAnswerBeforeTheLimitIsAPassAndNothingComesLater)
{
    ScopedVirtualScheduler scheduler;
    QTemporaryDir tree;
    writeProgram(tree.path(), kAnsweringProgram);
    ReleaseProof proof;
    int calls = 0;
    // Starts with a text, so that nullopt can only have come from the callback.
    std::optional<QString> whyNot = QStringLiteral("not yet");
    proof.start(tree.path(), [&](const std::optional<QString> &outcome) {
        ++calls;
        whyNot = outcome;
    });
    ASSERT_TRUE(waitUntil([&] { return calls > 0; }));
    EXPECT_EQ(whyNot, std::nullopt);
    // Well past the limit: a timeout still armed after the answer would make a second call.
    scheduler->advance(ReleaseProof::kTimeLimitMs * 2);
    EXPECT_EQ(calls, 1);
}
