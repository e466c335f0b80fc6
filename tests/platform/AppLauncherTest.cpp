// Finding and starting applications through their desktop entries, and reading Exec lines.
#include "platform/AppLauncherLinux.h"
#include "platform/DesktopEntry.h"
#include "support/TestEnvironment.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Gives each test two data folders under a temporary home, with the user's ahead of the system's.
// The members depend on their order: home must exist before the two paths, and both paths before
// the launcher. The launcher is built before any entry is written, so it has to notice files that
// appear later.
class AppLauncherTest : public ::testing::Test
{
protected:
    // Writes <root>/applications/<relative> and returns its path.
    QString writeEntry(const QString &root, const QString &relative, const QString &text)
    {
        const QString path = root + "/applications/" + relative;
        // The relative name may hold a sub-folder, so the file's own parent is created and not
        // just "applications".
        EXPECT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
        return path;
    }

    static QString entry(const QString &name, const QString &exec, const QString &extra = QString())
    {
        // The Exec text goes in as it stands, so callers quote it themselves. Extra lines land in
        // the same group and each need their own line break.
        return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\n" + extra;
    }

    TemporaryHome home;
    QString user = home.file("data");
    QString system = home.file("system");
    AppLauncherLinux launcher {{user, system}};
};

} // namespace

TEST(DesktopEntryExec, QuotingAndFieldCodesBecomeAnArgumentList)
{
    const struct
    {
        const char *exec;
        std::optional<QStringList> arguments;
    } cases[] = {
        {"player %U", QStringList {"player"}},
        {"/opt/My\\ Player/run --flag %f", QStringList {"/opt/My\\", "Player/run", "--flag"}},
        {"\"/opt/My Player/run\" --name=%c", QStringList {"/opt/My Player/run", "--name=Player"}},
        {"run \"a \\\"quoted\\\" \\$word\" 100%%", QStringList {"run", "a \"quoted\" $word", "100%"}},
        {"run %i", QStringList {"run", "--icon", "player-icon"}},
        {"run --entry %k", QStringList {"run", "--entry", "/e.desktop"}},
        {"run \"unclosed", std::nullopt},
        {"run %x", std::nullopt},
        {"", std::nullopt},
        {"%U", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DesktopEntry::execArguments(c.exec, "player-icon", "Player", "/e.desktop"), c.arguments) << c.exec;
}

TEST(DesktopEntryExec, ReadsBackWhatTheExecWriterQuotes)
{
    // Between them the arguments hold a space, a dollar sign, a percent sign, double quotes and a
    // backslash, characters that Exec quoting or field codes treat specially.
    for (const QString argument : {"/home/a b/quill$beam", "50% \"off\"", "back\\slash"}) {
        // The written text has two layers to undo: value() takes off the string escapes of the
        // desktop file, then execArguments() takes off the Exec quoting. An escape missing from
        // either layer would change the argument on its way back.
        const QString text = "[Desktop Entry]\nExec=run " + *DesktopEntry::execArgument(argument) + "\n";
        const QString exec = *DesktopEntry::value(text, "Exec");
        EXPECT_EQ(DesktopEntry::execArguments(exec, {}, {}, {}), (QStringList {"run", argument}))
            << argument.toStdString();
    }
}

TEST(DesktopEntryValue, ReadsOnlyTheMainGroupAndUndoesStringEscapes)
{
    // Three decoys come before the right line: the same key in another group, a commented one and
    // a German one. In the value, \t turns into a tab and \s into a space.
    const QString text
        = "[Other]\nName=Wrong\n[Desktop Entry]\n# Name=Comment\nName[de]=Spieler\nName=Tab\\tand\\sspace\n";
    EXPECT_EQ(DesktopEntry::value(text, "Name"), QString("Tab\tand space"));
    // A key that is absent gives no value, which differs from an empty one.
    EXPECT_EQ(DesktopEntry::value(text, "Icon"), std::nullopt);
}

TEST_F(AppLauncherTest, TheFirstDataFolderThatHasTheIdWins)
{
    // The system entry is written first, so the user's wins by folder order and not by being the
    // older file.
    writeEntry(system, "org.example.Player.desktop", entry("System", "system-player"));
    writeEntry(user, "org.example.Player.desktop", entry("Mine", "my-player %U"));
    const auto found = launcher.find("org.example.Player");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, "Mine");
    EXPECT_EQ(found->arguments, QStringList {"my-player"});
}

TEST_F(AppLauncherTest, IdsCoverSubFoldersAndDifferInCaseOnlyAsALastResort)
{
    writeEntry(system, "vendor/player.desktop", entry("Vendor", "vendor-player"));
    writeEntry(system, "Spotify.desktop", entry("Spotify", "spotify"));
    // The folder separator becomes a dash in the id: vendor/player.desktop is "vendor-player".
    EXPECT_EQ(launcher.find("vendor-player")->name, "Vendor");
    // Here the id carries its suffix and differs from the file's name in the case of one letter.
    EXPECT_EQ(launcher.find("spotify.desktop")->name, "Spotify");
}

TEST_F(AppLauncherTest, RefusesHiddenBrokenAndPathLikeIds)
{
    // These three files exist, so their ids are refused for what the entries say: one is marked
    // hidden, one has an Exec line with an open quote, and one is a link with nothing to run.
    writeEntry(system, "hidden.desktop", entry("Hidden", "hidden", "Hidden=true\n"));
    writeEntry(system, "broken.desktop", entry("Broken", "\"unclosed"));
    writeEntry(system, "link.desktop", "[Desktop Entry]\nType=Link\nName=Link\nURL=https://example.org\n");
    for (const QString id : {"hidden", "broken", "link", "missing", "../applications/broken", "", "/etc/passwd"})
        EXPECT_FALSE(launcher.find(id)) << id.toStdString();
    EXPECT_FALSE(launcher.open("missing"));
}

TEST_F(AppLauncherTest, OpeningStartsTheExecLineWithoutAShell)
{
    // The marker's name holds shell syntax: only an argument list keeps it one argument.
    const QString marker = home.file("started; touch injected");
    writeEntry(system, "toucher.desktop", entry("Toucher", "/usr/bin/touch \"" + marker + "\" %U"));
    ASSERT_TRUE(launcher.open("toucher"));
    // open() reports the start, not the end, of the program, so the marker may take a moment to
    // appear.
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(marker); }));
    // Had the name been split at its semicolon, touch would have made "injected" in its working
    // folder, so both the test's folder and the home are looked at.
    EXPECT_FALSE(QFile::exists("injected"));
    EXPECT_FALSE(QFile::exists(home.file("injected")));
}

TEST_F(AppLauncherTest, IconsComeFromAnAbsolutePathOrThePixmapsFolder)
{
    // One flat colour keeps the sampled pixel red even when the 16-pixel picture is scaled to 32.
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(QDir().mkpath(system + "/pixmaps"));
    ASSERT_TRUE(red.save(system + "/pixmaps/player-icon.png"));
    ASSERT_TRUE(red.save(home.file("absolute.png")));
    writeEntry(system, "named.desktop", entry("Named", "named", "Icon=player-icon\n"));
    writeEntry(system, "absolute.desktop", entry("Absolute", "absolute", "Icon=" + home.file("absolute.png") + "\n"));
    writeEntry(system, "bare.desktop", entry("Bare", "bare"));
    EXPECT_EQ(launcher.icon("named", 32).pixelColor(4, 4), QColor(Qt::red));
    EXPECT_EQ(launcher.icon("absolute", 32).pixelColor(4, 4), QColor(Qt::red));
    // An entry without an Icon line and an id without an entry both give a null image.
    EXPECT_TRUE(launcher.icon("bare", 32).isNull());
    EXPECT_TRUE(launcher.icon("missing", 32).isNull());
}

TEST_F(AppLauncherTest, SpotifyIsFoundUnderWhatItReportsOrTheIdsItsPackagesInstall)
{
    // What the player reports goes first: with both entries installed, "spotify-beta" beats
    // "spotify.desktop". A reported id that is a path or is not installed falls back to the known
    // package ids, and an unrelated player is not taken in their place.
    const struct
    {
        const char *installed; // desktop-file names, "," between them
        const char *reported; // the player's MPRIS DesktopEntry
        const char *found; // the entry taken, by file name
    } cases[] = {
        {"spotify.desktop", "", "spotify.desktop"}, // Debian package
        {"spotify_spotify.desktop", "", "spotify_spotify.desktop"}, // snap
        {"com.spotify.Client.desktop", "", "com.spotify.Client.desktop"}, // Flatpak
        {"spotify.desktop,spotify-beta.desktop", "spotify-beta", "spotify-beta.desktop"},
        {"spotify.desktop", "../applications/spotify-beta", "spotify.desktop"},
        {"spotify.desktop", "not-installed", "spotify.desktop"},
        {"", "spotify", nullptr},
        {"other-player.desktop", "", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.installed) + " / " + c.reported);
        // A fresh folder for each case, hiding the fixture's own "system", so entries from an
        // earlier case cannot be found.
        QTemporaryDir system;
        ScopedEnvironment environment;
        // Has to be set before standardDataDirs() is called for the launcher below.
        environment.set("XDG_DATA_DIRS", system.path().toUtf8());
        const QString marker = home.file("started");
        // A marker left by the case before would satisfy the wait at the end without anything
        // having started.
        QFile::remove(marker);
        // The file name doubles as the entry's Name, so found->name tells which file was taken.
        for (const QString &name : QString::fromLatin1(c.installed).split(',', Qt::SkipEmptyParts))
            writeEntry(system.path(), name, entry(name, "/usr/bin/touch \"" + marker + "\" %U", "Icon=spotify-icon\n"));
        QImage green(16, 16, QImage::Format_ARGB32);
        green.fill(Qt::green);
        ASSERT_TRUE(QDir().mkpath(system.path() + "/pixmaps"));
        ASSERT_TRUE(green.save(system.path() + "/pixmaps/spotify-icon.png"));
        QStringList asked;
        AppLauncherLinux spotify(AppLauncherLinux::standardDataDirs(), [&](const QString &id) {
            asked << id;
            return QString::fromLatin1(c.reported);
        });

        const auto found = spotify.find("com.spotify.client");
        // Checked straight after the first lookup, before icon() and open() get a chance to ask
        // again.
        EXPECT_EQ(asked, QStringList {"com.spotify.client"});
        if (!c.found) {
            EXPECT_FALSE(found);
            EXPECT_FALSE(spotify.open("com.spotify.client"));
            EXPECT_TRUE(spotify.icon("com.spotify.client", 32).isNull());
            continue;
        }
        ASSERT_TRUE(found);
        EXPECT_EQ(found->name, c.found);
        EXPECT_EQ(spotify.icon("com.spotify.client", 32).pixelColor(4, 4), QColor(Qt::green)) << "the badge";
        ASSERT_TRUE(spotify.open("com.spotify.client"));
        EXPECT_TRUE(waitUntil([&] { return QFile::exists(marker); }));
    }
}
