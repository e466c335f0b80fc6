// The build installed as a packager installs it: every file under the prefix and in its place,
// the menu entry and AppStream data valid, the icon in every size, and the autostart entry the
// program writes named and drawn as the installed menu entry.
#include "core/PictureDecoder.h"
#include "platform/DesktopEntry.h"
#include "platform/LinuxLoginItem.h"
#include "support/Wait.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <set>
#include <vector>

namespace {

constexpr auto kPrefix = "opt/quillbeam";

struct Finished
{
    int exitCode = -1;
    QString output; // standard output and error together
};

Finished run(const QString &program, const QStringList &arguments,
    const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    Finished result;
    if (!process.waitForStarted(kFaultWaitMs)) {
        result.output = program + QStringLiteral(" did not start (scripts/test installs it)");
        return result;
    }
    // Packing and checking take what they take on a busy machine; the test's own limit guards.
    process.waitForFinished(-1);
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromUtf8(process.readAll());
    return result;
}

QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Installed once for every test of this file: DESTDIR shows whatever would land outside the prefix.
class InstalledTree : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_destination = new QTemporaryDir;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DESTDIR"), s_destination->path());
        s_install = new Finished(run(QStringLiteral(QB_CMAKE_COMMAND),
            {QStringLiteral("--install"), QStringLiteral(QB_BUILD_DIR), QStringLiteral("--prefix"),
                QStringLiteral("/") + QLatin1String(kPrefix)},
            environment));
    }

    static void TearDownTestSuite()
    {
        delete s_install;
        delete s_destination;
    }

    void SetUp() override { ASSERT_EQ(s_install->exitCode, 0) << s_install->output.toStdString(); }

    static QString prefix() { return s_destination->filePath(QLatin1String(kPrefix)); }
    static QString installed(const QString &path) { return prefix() + QLatin1Char('/') + path; }

    static QTemporaryDir *s_destination;
    static Finished *s_install;
};

QTemporaryDir *InstalledTree::s_destination = nullptr;
Finished *InstalledTree::s_install = nullptr;

const QStringList kIconSizes = {"16x16", "32x32", "48x48", "64x64", "128x128", "256x256", "512x512"};

// Every file an install puts under its prefix.
std::set<QString> installLayout()
{
    std::set<QString> expected {"bin/quillbeam", "bin/quillbeam-helper", "bin/quillbeam-shortcuts",
        "bin/quillbeam-widgets", "lib/quillbeam/libtunewire.so", "lib/quillbeam/quillbeam-camera.so",
        "lib/quillbeam/quillbeam-face.so", "lib/quillbeam/quillbeam-text.so", "lib/quillbeam/quillbeam-pdf.so",
        "lib/quillbeam/quillbeam-speech.so", "lib/quillbeam/quillbeam-crypto.so", "lib/quillbeam/quillbeam-archive.so",
        "lib/quillbeam/quillbeam-sound.so", "lib/quillbeam/quillbeam-pulse.so", "lib/quillbeam/quillbeam-ical.so",
        "lib/quillbeam/quillbeam-lottie.so", "lib/quillbeam/quillbeam-pam.so", "lib/quillbeam/quillbeam-soxr.so",
        "libexec/quillbeam/quillbeam-preview", "share/applications/quillbeam.desktop",
        "share/applications/quillbeam-widgets.desktop", "share/metainfo/com.quillbeam.app.metainfo.xml",
        "share/man/man1/quillbeam.1.gz", "share/man/man1/quillbeam-helper.1.gz",
        "share/man/man1/quillbeam-widgets.1.gz", "share/man/man1/quillbeam-shortcuts.1.gz",
        "share/doc/quillbeam/copyright", "share/doc/quillbeam/changelog.gz", "share/quillbeam-resources/VERSION",
        "share/quillbeam-resources/tunewire.pl", "share/quillbeam-resources/pam/install-pam-service",
        "share/quillbeam-resources/face/face_recognition_model.bin",
        "share/quillbeam-resources/face/face_recognition_model-weights_manifest.json"};
    for (const QString &size : kIconSizes)
        expected.insert(QStringLiteral("share/icons/hicolor/%1/apps/quillbeam.png").arg(size));
    // Every resource, under share/quillbeam-resources (the PAM service file among them).
    const QDir resources(QStringLiteral(QB_SOURCE_DIR "/resources"));
    for (QDirIterator it(resources.path(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = resources.relativeFilePath(it.next());
        if (path != QLatin1String("CMakeLists.txt"))
            expected.insert(QStringLiteral("share/quillbeam-resources/") + path);
    }
    return expected;
}

// What one set has that the other lacks, one path a line, for a failure a person can read.
std::string difference(const std::set<QString> &found, const std::set<QString> &expected)
{
    std::string text;
    for (const QString &path : found) {
        if (!expected.count(path))
            text += "unexpected: " + path.toStdString() + "\n";
    }
    for (const QString &path : expected) {
        if (!found.count(path))
            text += "missing: " + path.toStdString() + "\n";
    }
    return text;
}

// The package names of a Depends field, alternatives included ("a (>= 1), b | c" gives a, b, c).
std::set<QString> packageNames(const QString &field)
{
    std::set<QString> names;
    for (const QString &relation : field.split(QRegularExpression(QStringLiteral("[,|]")))) {
        const QString name = relation.trimmed().section(QLatin1Char(' '), 0, 0).section(QLatin1Char(':'), 0, 0);
        if (!name.isEmpty())
            names.insert(name);
    }
    return names;
}

// The Qt plugins on this machine that decode a format the program reads (by their metadata,
// without loading them), and every icon engine (SVG application icons): plugin file, then the
// format it was picked for.
std::vector<std::pair<QString, QString>> decoderPlugins()
{
    std::vector<std::pair<QString, QString>> plugins;
    const QString root = QLibraryInfo::path(QLibraryInfo::PluginsPath);
    QList<QByteArray> wanted = PictureDecoder::formats();
    for (const QFileInfo &file : QDir(root + QStringLiteral("/imageformats")).entryInfoList({"*.so"}, QDir::Files)) {
        const QJsonArray keys
            = QPluginLoader(file.filePath()).metaData().value("MetaData").toObject().value("Keys").toArray();
        for (const QJsonValue &key : keys) {
            if (wanted.removeAll(key.toString().toLatin1()) > 0)
                plugins.emplace_back(file.filePath(), key.toString());
        }
    }
    for (const QFileInfo &file : QDir(root + QStringLiteral("/iconengines")).entryInfoList({"*.so"}, QDir::Files))
        plugins.emplace_back(file.filePath(), QStringLiteral("icons"));
    // What no plugin decodes is built into Qt's GUI library, which the programs link.
    for (const QByteArray &format : std::as_const(wanted))
        EXPECT_TRUE(QImageReader::supportedImageFormats().contains(format)) << format.constData();
    return plugins;
}

} // namespace

TEST_F(InstalledTree, EveryFileLiesUnderThePrefixInItsPlace)
{
    const std::set<QString> expected = installLayout();
    std::set<QString> found;
    const QDir destination(s_destination->path());
    for (QDirIterator it(destination.path(), QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString path = destination.relativeFilePath(it.next());
        // Nothing outside the prefix: not /etc, not /usr.
        ASSERT_TRUE(path.startsWith(QLatin1String(kPrefix) + QLatin1Char('/'))) << path.toStdString();
        found.insert(path.mid(qsizetype(qstrlen(kPrefix)) + 1));
    }
    EXPECT_TRUE(found == expected) << difference(found, expected);
}

TEST_F(InstalledTree, TheMenuEntriesAndTheAppStreamDataValidate)
{
    for (const char *entry : {"share/applications/quillbeam.desktop", "share/applications/quillbeam-widgets.desktop"}) {
        const Finished check = run(QStringLiteral("desktop-file-validate"), {installed(QLatin1String(entry))});
        EXPECT_EQ(check.exitCode, 0) << entry << ": " << check.output.toStdString();
        // Hints are advice; anything else it prints is a fault.
        for (const QString &line : check.output.split('\n', Qt::SkipEmptyParts))
            EXPECT_TRUE(line.contains(QLatin1String("hint:"))) << line.toStdString();
    }
    const Finished metainfo = run(QStringLiteral("appstreamcli"),
        {QStringLiteral("validate"), QStringLiteral("--no-net"), QStringLiteral("--pedantic"),
            installed(QStringLiteral("share/metainfo/com.quillbeam.app.metainfo.xml"))});
    EXPECT_EQ(metainfo.exitCode, 0) << metainfo.output.toStdString();
}

TEST_F(InstalledTree, TheMenuEntryIsTheOneTheDesktopServicesAreToldAbout)
{
    const QString entry = readText(installed(QStringLiteral("share/applications/quillbeam.desktop")));
    EXPECT_EQ(DesktopEntry::value(entry, QStringLiteral("Exec")), QStringLiteral("quillbeam"));
    EXPECT_EQ(DesktopEntry::value(entry, QStringLiteral("Icon")), QStringLiteral("quillbeam"));
    EXPECT_EQ(DesktopEntry::value(entry, QStringLiteral("X-GNOME-UsesNotifications")), QStringLiteral("true"));
    // The desktop id GeoClue and notifications name, and the one the AppStream data launches.
    const QString metainfo = readText(installed(QStringLiteral("share/metainfo/com.quillbeam.app.metainfo.xml")));
    EXPECT_TRUE(metainfo.contains(QLatin1String("<launchable type=\"desktop-id\">quillbeam.desktop</launchable>")));
    // The widgets' entry borrows the program's icon, which is installed now.
    const QString widgets = readText(installed(QStringLiteral("share/applications/quillbeam-widgets.desktop")));
    EXPECT_EQ(DesktopEntry::value(widgets, QStringLiteral("Icon")), QStringLiteral("quillbeam"));
}

TEST_F(InstalledTree, TheIconComesInEverySizeItsFolderNames)
{
    for (const QString &size : kIconSizes) {
        const QImage icon(installed(QStringLiteral("share/icons/hicolor/%1/apps/quillbeam.png").arg(size)));
        ASSERT_FALSE(icon.isNull()) << size.toStdString();
        const int side = size.section('x', 0, 0).toInt();
        EXPECT_EQ(icon.size(), QSize(side, side)) << size.toStdString();
        // Drawn, not blank: the mark's centre is opaque.
        EXPECT_EQ(qAlpha(icon.pixel(side / 2, side / 2)), 255) << size.toStdString();
    }
}

TEST_F(InstalledTree, TheAutostartEntryIsNamedAndDrawnAsTheMenuEntry)
{
    QTemporaryDir home;
    const QString autostart = home.filePath(QStringLiteral("autostart/quillbeam.desktop"));
    LinuxLoginItem item(autostart, installed(QStringLiteral("bin/quillbeam")));
    QString error;
    ASSERT_TRUE(item.setEnabled(true, &error)) << error.toStdString();
    EXPECT_TRUE(item.isEnabled());
    const QString written = readText(autostart);
    const QString menu = readText(installed(QStringLiteral("share/applications/quillbeam.desktop")));
    for (const char *key : {"Name", "Comment", "Icon"}) {
        const QString name = QLatin1String(key);
        ASSERT_TRUE(DesktopEntry::value(menu, name)) << key;
        EXPECT_EQ(DesktopEntry::value(written, name), DesktopEntry::value(menu, name)) << key;
    }
    const Finished check = run(QStringLiteral("desktop-file-validate"), {autostart});
    EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();
}

TEST_F(InstalledTree, ThePamHelperCopiesTheServiceFileFromBesideItself)
{
    // The install keeps the service under its prefix and says where PAM wants it.
    EXPECT_TRUE(s_install->output.contains(
        QStringLiteral("sudo /%1/share/quillbeam-resources/pam/install-pam-service puts the service there")
            .arg(kPrefix)))
        << s_install->output.toStdString();
    QTemporaryDir pamDirectory;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QB_PAM_DIR"), pamDirectory.path());
    const Finished copy
        = run(installed(QStringLiteral("share/quillbeam-resources/pam/install-pam-service")), {}, environment);
    ASSERT_EQ(copy.exitCode, 0) << copy.output.toStdString();
    const QString target = pamDirectory.filePath(QStringLiteral("quillbeam"));
    EXPECT_EQ(readText(target), readText(QStringLiteral(QB_SOURCE_DIR "/resources/pam/quillbeam")));
    EXPECT_EQ(QFile::permissions(target) & 0x7777,
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser
            | QFileDevice::ReadGroup | QFileDevice::ReadOther);
}

// Installed as the README shows, into ~/.local: the install's data never lies in the user's data
// folder ($XDG_DATA_HOME/quillbeam, which the program keeps private), so removing one's data as the
// README's removal section does leaves a working install.
TEST(HomeInstall, KeepsItsDataOutOfTheUsersDataFolderWhichCanBeRemovedAlone)
{
    QTemporaryDir home;
    const QString prefix = home.filePath(QStringLiteral(".local"));
    const QString userData = home.filePath(QStringLiteral(".local/share/quillbeam"));
    const Finished install = run(QStringLiteral(QB_CMAKE_COMMAND),
        {QStringLiteral("--install"), QStringLiteral(QB_BUILD_DIR), QStringLiteral("--prefix"), prefix,
            QStringLiteral("--strip")});
    ASSERT_EQ(install.exitCode, 0) << install.output.toStdString();
    for (QDirIterator it(prefix, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        EXPECT_FALSE(path.startsWith(userData + QLatin1Char('/'))) << path.toStdString();
    }
    // Stripped, as the package is.
    const Finished sections = run(QStringLiteral("readelf"), {QStringLiteral("-S"), prefix + "/bin/quillbeam"});
    ASSERT_EQ(sections.exitCode, 0) << sections.output.toStdString();
    EXPECT_FALSE(sections.output.contains(QLatin1String(".symtab")));

    // The user's data, then removed as the README says: the install still finds its own files.
    ASSERT_TRUE(QDir().mkpath(userData + "/Tray"));
    QFile version(prefix + "/share/quillbeam-resources/VERSION");
    ASSERT_TRUE(version.open(QIODevice::WriteOnly | QIODevice::Truncate));
    version.write("2026.0.9\n");
    version.close();
    ASSERT_TRUE(QDir(userData).removeRecursively());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
    const Finished asked = run(prefix + "/bin/quillbeam", {QStringLiteral("--version")}, environment);
    EXPECT_EQ(asked.exitCode, 0) << asked.output.toStdString();
    EXPECT_EQ(asked.output, QStringLiteral("quillbeam 2026.0.9\n"));
    for (const char *file : {"tunewire.pl", "pam/install-pam-service", "face/face_recognition_model.bin"})
        EXPECT_TRUE(QFile::exists(prefix + "/share/quillbeam-resources/" + file)) << file;
}

TEST(DebianPackage, HoldsTheInstallLayoutUnderUsrAndNamesWhatItNeeds)
{
    QTemporaryDir output;
    // gzip: the test wants the package's contents, not the smallest file.
    const Finished pack = run(QStringLiteral(QB_CPACK_COMMAND),
        {QStringLiteral("--config"), QStringLiteral(QB_BUILD_DIR "/CPackConfig.cmake"), QStringLiteral("-G"),
            QStringLiteral("DEB"), QStringLiteral("-B"), output.path(), QStringLiteral("-D"),
            QStringLiteral("CPACK_DEBIAN_COMPRESSION_TYPE=gzip")});
    ASSERT_EQ(pack.exitCode, 0) << pack.output.toStdString();
    const QStringList packages = QDir(output.path()).entryList({QStringLiteral("quillbeam_*.deb")}, QDir::Files);
    ASSERT_EQ(packages.size(), 1) << pack.output.toStdString();
    const QString deb = QDir(output.path()).filePath(packages.first());
    EXPECT_TRUE(packages.first().startsWith(QLatin1String("quillbeam_2026.0.1~beta_")))
        << packages.first().toStdString();

    const Finished contents = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), deb});
    ASSERT_EQ(contents.exitCode, 0) << contents.output.toStdString();
    std::set<QString> found;
    for (const QString &line : contents.output.split('\n', Qt::SkipEmptyParts)) {
        QString path = line.section(' ', -1);
        if (path.endsWith('/'))
            continue; // a folder
        found.insert(path.mid(2));
    }
    // The install layout under /usr, and the PAM service where PAM reads it.
    std::set<QString> expected {QStringLiteral("etc/pam.d/quillbeam")};
    for (const QString &path : installLayout())
        expected.insert(QStringLiteral("usr/") + path);
    EXPECT_TRUE(found == expected) << difference(found, expected);
    const Finished conffiles
        = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-I"), deb, QStringLiteral("conffiles")});
    EXPECT_EQ(conffiles.output.trimmed(), QStringLiteral("/etc/pam.d/quillbeam"));

    // dpkg-shlibdeps named the libraries the programs link, and the package adds what they read.
    const Finished depends = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb, QStringLiteral("Depends")});
    // The libraries only modules link are named too: the package, not the program, brings them.
    for (const char *package : {"libc6", "libqt6widgets6", "libssl3", "perl", "fonts-inter", "libpulse0", "libical3",
             "librlottie0-1", "libpam0g", "libsoxr0"})
        EXPECT_TRUE(depends.output.contains(QLatin1String(package))) << package << ": " << depends.output.toStdString();
    // Every picture format the program reads, and SVG icons, decode on a machine that has only
    // the package's dependencies: the package of each Qt plugin that does it is among them.
    const std::set<QString> named = packageNames(depends.output);
    for (const auto &[plugin, format] : decoderPlugins()) {
        const Finished owner = run(QStringLiteral("dpkg-query"), {QStringLiteral("-S"), plugin});
        ASSERT_EQ(owner.exitCode, 0) << owner.output.toStdString();
        const QString package = owner.output.section(QLatin1Char(':'), 0, 0).trimmed();
        EXPECT_TRUE(named.count(package))
            << format.toStdString() << " is decoded by " << plugin.toStdString() << " of " << package.toStdString()
            << ", not a dependency: " << depends.output.toStdString();
    }

    // Debian's own check of the package: stripped programs, a copyright and a changelog, compressed
    // manual pages, no error.
    const Finished lintian
        = run(QStringLiteral("lintian"), {QStringLiteral("--fail-on"), QStringLiteral("error"), deb});
    EXPECT_EQ(lintian.exitCode, 0) << lintian.output.toStdString();
    EXPECT_FALSE(lintian.output.contains(QLatin1String("E: "))) << lintian.output.toStdString();
}
