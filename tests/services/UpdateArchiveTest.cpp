// The update archive reader on real archives: folders packed with tar as people run it, and
// links judged by where they resolve on disk rather than by their text.
#include "services/update/UpdateArchive.h"
#include "support/UpdateFixtures.h"
#include "support/Wait.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Every path under `root`, sorted, with its kind, permissions and bytes or link text as stored.
QStringList describe(const QString &root)
{
    QStringList lines;
    // Links are listed but not entered, since FollowSymlinks is not given: bin/data yields one
    // line and its target's content is not listed twice. The System filter keeps links whose
    // target does not exist in the listing.
    QDirIterator it(
        root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        // Base 16 gives one digit each to owner, current user, group and others, so a 0755 file of
        // the user running the test shows as 7755. For a link, QFileInfo reports the permissions
        // of what it points to.
        QString line = QDir(root).relativeFilePath(path) + QStringLiteral(" %1 ").arg(int(info.permissions()), 0, 16);
        // The link test has to come first: isFile() follows links, so a link to a file would
        // otherwise be listed with that file's bytes.
        if (info.isSymLink()) {
            char target[4096] = {};
            // readlink gives the text exactly as stored. An absolute, resolved target would differ
            // between the packed tree and the unpacked folder even when both links are the same.
            // The call adds no terminator, so the returned length bounds the string, and a failure
            // (-1) leaves the text empty.
            const ssize_t length = ::readlink(QFile::encodeName(path).constData(), target, sizeof target - 1);
            line += QStringLiteral("-> ") + QString::fromUtf8(target, length < 0 ? 0 : length);
        } else if (info.isFile()) {
            QFile file(path);
            // A file that cannot be opened still gets a line, marked "?", so it shows up in a
            // comparison.
            line += file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("?");
        } else {
            line += QStringLiteral("folder");
        }
        lines << line;
    }
    // A folder's order on disk is arbitrary; sorting lets two trees be compared as plain lists.
    lines.sort();
    return lines;
}

// What one unpack gave. `folder` is set before the reader runs, so it is filled in for a refused
// archive too.
struct Unpacked
{
    bool ok = false;
    QString error;
    QString folder;
};

class UpdateArchiveTest : public ::testing::Test
{
protected:
    // Unpacks `archive` into a fresh folder inside the scratch folder, as the updater does.
    Unpacked unpack(const QByteArray &archive)
    {
        // The counter goes up once here and is reused for the folder below, so archive-1 pairs
        // with unpacked-1 and a test can unpack many archives without one landing on another's
        // files.
        const QString path = scratch.filePath(QStringLiteral("archive-%1.tar.gz").arg(++m_count));
        QFile file(path);
        // Only EXPECT works here: the ASSERT macros return without a value, which a function
        // returning Unpacked does not allow.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(archive);
        // Closing writes out QFile's buffer. The file is opened again by descriptor below, and
        // without this the reader could find fewer bytes than archive.size() promises.
        file.close();
        Unpacked result;
        result.folder = scratch.filePath(QStringLiteral("unpacked-%1").arg(m_count));
        EXPECT_TRUE(QDir().mkpath(result.folder));
        // The descriptor belongs to this helper, which closes it after the reader returns, whether
        // or not the archive was accepted.
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        result.ok = UpdateArchive::unpack(fd, archive.size(), result.folder, nullptr, &result.error);
        ::close(fd);
        return result;
    }

    // A release tree as a person builds one: folders, a program, a link and a hard link.
    QString makeTree()
    {
        // The name is fixed, so call this once per test: a second call would fail at the links,
        // which already exist.
        const QString tree = scratch.filePath(QStringLiteral("tree"));
        EXPECT_TRUE(QDir().mkpath(tree + "/bin") && QDir().mkpath(tree + "/share/quillbeam-resources/icons"));
        const auto write = [&](const QString &name, const QByteArray &data, QFile::Permissions permissions) {
            QFile file(tree + "/" + name);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(data);
            file.close();
            // Modes are set outright, so the umask of the person running the tests does not decide
            // them: 0644 for plain files and 0755 for the program.
            file.setPermissions(permissions);
        };
        const auto readable = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
        write("bin/quillbeam", "#!/bin/sh\n", readable | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
        write("share/quillbeam-resources/VERSION", "2026.0.2\n", readable);
        write("share/quillbeam-resources/icons/notch.svg", "<svg/>", readable);
        // The text is relative to the link's own folder, bin, so it leads to
        // share/quillbeam-resources inside the tree and still does so once the tree is unpacked
        // elsewhere.
        EXPECT_TRUE(QFile::link(QStringLiteral("../share/quillbeam-resources"), tree + "/bin/data"));
        EXPECT_EQ(::link(QFile::encodeName(tree + "/share/quillbeam-resources/VERSION").constData(),
                      QFile::encodeName(tree + "/share/quillbeam-resources/VERSION.copy").constData()),
            0);
        return tree;
    }

    // Deleted with everything in it when the fixture goes. GoogleTest builds a new fixture for
    // each test, so no archive or folder carries over.
    QTemporaryDir scratch;

private:
    int m_count = 0;
};

} // namespace

TEST_F(UpdateArchiveTest, AFolderPackedWithTarAsPeopleRunItUnpacksWhole)
{
    const QString tree = makeTree();
    // GNU tar writes the folder itself as "./", bsdtar as "."; each is the unpack folder.
    QStringList tools {QStringLiteral("tar")};
    // bsdtar is optional: where it is not installed, the test still runs with tar alone.
    if (!QStandardPaths::findExecutable(QStringLiteral("bsdtar")).isEmpty())
        tools << QStringLiteral("bsdtar");
    for (const QString &tool : tools) {
        const QString archive = scratch.filePath(tool + QStringLiteral("-release.tar.gz"));
        QProcess tar;
        tar.start(tool, {QStringLiteral("-C"), tree, QStringLiteral("-czf"), archive, QStringLiteral(".")});
        // This also fails when the tool could not be started, so a missing tar is caught before
        // its exit code is read.
        ASSERT_TRUE(tar.waitForFinished(kFaultWaitMs)) << tool.toStdString();
        ASSERT_EQ(tar.exitCode(), 0) << tool.toStdString() << tar.readAllStandardError().toStdString();
        QFile file(archive);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const Unpacked unpacked = unpack(file.readAll());
        ASSERT_TRUE(unpacked.ok) << tool.toStdString() << ": " << unpacked.error.toStdString();
        // Paths are listed relative to each root, which is why two folders in different places can
        // be equal. Names, modes, bytes and link texts all have to match.
        EXPECT_EQ(describe(unpacked.folder), describe(tree)) << tool.toStdString();
        EXPECT_TRUE(QFileInfo(unpacked.folder + "/bin/quillbeam").isExecutable()) << tool.toStdString();
    }
}

TEST_F(UpdateArchiveTest, LinksAreJudgedByWhereTheyResolveThroughTheTree)
{
    using E = ArchiveEntry;
    // A hard link in a tar archive names its target from the archive's root, while a symbolic
    // link's text starts from the link's own folder.
    const E hard {
        "share/quillbeam-resources/VERSION.copy", "share/quillbeam-resources/VERSION", E::Kind::hardlink, 0644};
    const E linkedHard {"bin/VERSION", "data/VERSION", E::Kind::hardlink, 0644};
    // Judging by text alone would get some cases wrong. "l/.." shortens to ".", but l is the root
    // itself, so ".." from there leaves the tree. Likewise a/b/esc goes up to a, through a/up to
    // the root, then one above it, though its text seems to end in a. In contrast, here/share
    // passes through "here" back to the root and ends in share.
    const struct
    {
        const char *name;
        QList<ArchiveEntry> extra;
        bool installs;
    } cases[] = {
        {"a link to a sibling folder", {E::link("bin/data", "../share/quillbeam-resources")}, true},
        {"a link through a link that stays inside", {E::link("here", "."), E::link("data", "here/share")}, true},
        {"a link to a name that comes later", {E::link("later", "share/later"), E::file("share/later", "x")}, true},
        {"a hard link to a file of the tree", {hard}, true},
        {"a link to the root folder", {E::link("root", "/")}, false},
        {"a link up out of the tree", {E::link("bin/up", "../..")}, false},
        {"a link to the tree, then up through it", {E::link("l", "."), E::link("esc", "l/..")}, false},
        {"the same chain, the escaping link first", {E::link("esc", "l/.."), E::link("l", ".")}, false},
        {"a link climbing through another one", {E::link("a/up", ".."), E::link("a/b/esc", "../up/..")}, false},
        {"a link that loops", {E::link("loop1", "loop2"), E::link("loop2", "loop1")}, false},
        {"a file written through a link", {E::link("bin/data", "../share"), E::file("bin/data/extra", "x")}, false},
        {"a hard link through a link", {E::link("bin/data", "../share/quillbeam-resources"), linkedHard}, false},
        {"a hard link out of the tree", {{"bin/passwd", "../../etc/passwd", E::Kind::hardlink, 0644}}, false},
        {"the root as a file", {E::file(".", "x")}, false},
        {"the same file twice", {E::file("bin/quillbeam", "#again\n", 0755)}, false},
    };
    for (const auto &c : cases) {
        // Each case starts from a new list: the root folder as GNU tar writes it, then the
        // release, then the extra entries. Keeping the extras last makes them the repeat in the
        // duplicate case and lets links meet a tree already listed.
        QList<ArchiveEntry> entries {{"./", {}, E::Kind::folder, 0755}};
        entries << releaseEntries(QStringLiteral("2026.0.2")) << c.extra;
        const Unpacked unpacked = unpack(makeTarGz(entries));
        EXPECT_EQ(unpacked.ok, c.installs) << c.name << ": " << unpacked.error.toStdString();
        // A refusal also has to give a reason, since false with an empty error would leave the
        // caller nothing to show.
        if (!c.installs) {
            EXPECT_FALSE(unpacked.error.isEmpty()) << c.name;
        }
    }
}
