/*
 * Switches starting at login on and off through a desktop entry in a temporary home, and checks
 * both what is written and what is read back as on. The fixture supplies the entry's path and
 * empty executable files to act as programs; most tests hand both to a login item, then compare
 * its answer with the file on disk. An entry counts as on only if it leads to this very program
 * and is not switched off inside. Enabling has to replace whatever was there, refuse a missing
 * program, and keep the result private to its owner.
 */
#include "platform/LinuxLoginItem.h"
#include "core/Paths.h"
#include "platform/DesktopEntry.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

class LinuxLoginItemTest : public ::testing::Test
{
protected:
    // An executable file standing in for the installed program.
    QString makeProgram(const QString &relative)
    {
        const QString path = home.file(relative);
        // EXPECT rather than ASSERT here and below, since a failed ASSERT returns without a value
        // and cannot be used in a method that returns a QString.
        EXPECT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }

    QString readEntry() const
    {
        QFile file(entry);
        // A missing or unreadable entry reads as empty text, so the checks on its contents fail
        // plainly.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    TemporaryHome home;
    // Members are initialised in the order they are declared, so home has to stay above:
    // configHome() is then asked with the temporary home already in place.
    QString entry = Paths::configHome() + "/autostart/quillbeam.desktop";
};

} // namespace

// Two layers of escaping add up. Inside the quotes a dollar, quote, backtick or backslash gets a
// backslash, and then each backslash is doubled as in any string value of the file. One backslash
// in the path therefore ends as four, and a dollar has two before it. A percent sign is doubled
// because a single one starts a field code.
TEST_F(LinuxLoginItemTest, ExecQuotesThePathAsTheDesktopEntryRulesAsk)
{
    const struct
    {
        QString program;
        // The quotes inside the raw strings belong to the expected value. Empty stands for no
        // value at all: a path with a line break or a tab cannot be written.
        QString exec;
    } cases[] = {
        {"/opt/quillbeam/bin/quillbeam", R"("/opt/quillbeam/bin/quillbeam")"},
        {"/home/a b/bin/quillbeam", R"("/home/a b/bin/quillbeam")"},
        {R"(/x/$HOME"`/q)", R"("/x/\\$HOME\\"\\`/q")"},
        {R"(/x\y/q)", R"("/x\\\\y/q")"},
        {"/x/100%/q", R"("/x/100%%/q")"},
        {"/x/line\nbreak/q", ""},
        {"/x/tab\there/q", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DesktopEntry::execArgument(c.program).value_or(QString()).toStdString(), c.exec.toStdString());
}

TEST_F(LinuxLoginItemTest, EnablingWritesAnAutostartEntryAndDisablingRemovesIt)
{
    // The space in the folder's name makes the quotes in the Exec line necessary.
    const QString program = makeProgram("install dir/bin/quillbeam");
    LinuxLoginItem item(entry, program);
    EXPECT_FALSE(item.isEnabled());

    QString error;
    ASSERT_TRUE(item.setEnabled(true, &error)) << qPrintable(error);
    EXPECT_TRUE(item.isEnabled());
    const QString text = readEntry();
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(text.contains("\nType=Application\n"));
    EXPECT_TRUE(text.contains("\nExec=\"" + program + "\"\n")) << qPrintable(text);
    EXPECT_EQ(QDir(QFileInfo(entry).absolutePath()).entryList(QDir::Files), QStringList {"quillbeam.desktop"})
        << "written through a temporary file that is renamed, none left behind";

    ASSERT_TRUE(item.setEnabled(false, &error));
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_FALSE(item.isEnabled());
    EXPECT_TRUE(item.setEnabled(false, &error)) << "disabling twice is harmless";
}

TEST_F(LinuxLoginItemTest, AMissingProgramIsRefusedRatherThanRegistered)
{
    LinuxLoginItem item(entry, home.file("nowhere/quillbeam"));
    QString error;
    EXPECT_FALSE(item.setEnabled(true, &error));
    EXPECT_TRUE(error.contains("not installed")) << qPrintable(error);
    EXPECT_FALSE(QFile::exists(entry));
}

TEST_F(LinuxLoginItemTest, AHiddenOrSwitchedOffEntryIsNotEnabled)
{
    // Each round writes the whole entry afresh, so the two ways of switching it off are tried one
    // at a time.
    for (const char *line : {"Hidden=true", "X-GNOME-Autostart-enabled=false"}) {
        ASSERT_TRUE(Paths::ensureDir(QFileInfo(entry).absolutePath()));
        QFile file(entry);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("[Desktop Entry]\nType=Application\nExec=quillbeam\n") + line + "\n");
        file.close();
        EXPECT_FALSE(LoginItem::createSystem()->isEnabled()) << line;
    }
}

// An entry left by an older install used to read as on, and switching on then did nothing.
TEST_F(LinuxLoginItemTest, OnlyAnEntryThatStartsThisProgramIsOnAndSwitchingOnRewritesAnyOther)
{
    const QString program = makeProgram("bin/quillbeam");
    // This one exists and is executable too, so its row is off because it is another program, not
    // because it is missing.
    const QString other = makeProgram("old/bin/quillbeam");
    const QString linked = home.file("linked-quillbeam");
    ASSERT_TRUE(QFile::link(program, linked));
    const struct
    {
        QString exec;
        // Whether the entry counts as on before it is switched on. Arguments after the program do
        // not matter, and a link counts as the file it leads to.
        bool on;
    } cases[] = {
        {"/nowhere/quillbeam", false},
        {*DesktopEntry::execArgument(other), false},
        {"quillbeam", false},
        {"", false},
        {"\"unclosed", false},
        {*DesktopEntry::execArgument(program) + " --flag %U", true},
        {*DesktopEntry::execArgument(linked), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.exec.toStdString());
        ASSERT_TRUE(Paths::ensureDir(QFileInfo(entry).absolutePath()));
        QFile file(entry);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(("[Desktop Entry]\nType=Application\nExec=" + c.exec + "\n").toUtf8());
        file.close();

        LinuxLoginItem item(entry, program);
        EXPECT_EQ(item.isEnabled(), c.on);
        QString error;
        ASSERT_TRUE(item.setEnabled(true, &error)) << qPrintable(error);
        EXPECT_TRUE(item.isEnabled());
        // Checked for the rows that were already on as well: the entry with extra arguments and
        // the one through the link are both rewritten to the plain quoted path.
        EXPECT_TRUE(readEntry().contains("\nExec=\"" + program + "\"\n")) << qPrintable(readEntry());
    }
}

TEST_F(LinuxLoginItemTest, UnderAnOpenUmaskTheEntryAndTheFolderMadeForItArePrivate)
{
    LinuxLoginItem item(entry, makeProgram("bin/quillbeam"));
    // With no bits masked, the modes found below come from the code itself. The mask belongs to
    // the whole process, so it is put back right after the call and before an assertion can leave
    // the test.
    const mode_t previous = ::umask(0);
    QString error;
    const bool enabled = item.setEnabled(true, &error);
    ::umask(previous);
    ASSERT_TRUE(enabled) << qPrintable(error);
    const auto mode = [](const QString &path) {
        struct stat st
        {
        };
        // Masking drops the file type bits. A failed stat gives 0, which matches neither expected
        // mode.
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 0;
    };
    EXPECT_EQ(mode(QFileInfo(entry).absolutePath()), 0700u);
    EXPECT_EQ(mode(entry), 0600u);
}
