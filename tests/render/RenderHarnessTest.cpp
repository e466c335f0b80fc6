// "quillbeam --render DIR" run for real, offscreen, in a home of its own: every picture by
// name at its size, the notch pictures on their ground with the camera housing drawn in red at
// the top centre, and the user's stored data left exactly as it was. Pictures whose views this
// build does not have yet are logged by the program and listed here, not failed.
#include "core/SettingsPane.h"
#include "support/OtherPlatformWords.h"
#include "support/ProgramHome.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <iostream>
#include <map>

namespace {

// The whole series is drawn in one synchronous pass; a loaded machine draws it slowly. The program
// is ended a minute before the test's own time-out, so the failure says what it waited for.
constexpr int kRunMs = (QB_TEST_TIMEOUT_S - 60) * 1000;

// The notch pictures, in the order they are drawn.
const QStringList &notchNames()
{
    // Built once on the first call and then shared by reference, so a caller that wants to add
    // names has to work on its own copy.
    static const QStringList names = [] {
        QStringList list {"closed", "closed-hover", "peek-music", "peek-volume", "peek-battery", "peek-call",
            "peek-call-video", "peek-update", "peek-update-downloading", "peek-update-ready", "peek-update-failed",
            "peek-update-uptodate", "peek-update-no-notes", "closed-battery-pill", "closed-faceid-scanning",
            "closed-faceid-recognised", "onboarding-hello", "onboarding-tutorial-0", "onboarding-tutorial-1",
            "onboarding-tutorial-2", "onboarding-widgets", "onboarding-permissions", "onboarding-done", "peek-snap",
            "nook", "nook-shortest", "tray", "tray-long-names", "nook-shortcuts", "nook-shortcuts-states", "clip-check",
            "nook-four", "nook-productivity", "nook-timer-running", "closed-timer", "nook-notes-timer", "nook-empty",
            "nook-one-widget", "nook-music-mirror", "nook-wide-art", "nook-full", "nook-bluetooth",
            "nook-bluetooth-off", "circle-search-loading", "circle-search-sources", "circle-search-searching",
            "circle-search-result", "circle-search-full-nook", "circle-search-failed", "meeting-consent",
            "meeting-idle", "meeting-recording", "meeting-recording-closed", "meeting-finished", "meeting-summary",
            "nook-sports-stocks", "sports-compare", "sports-plays", "sports-standings", "sports-players",
            "stocks-dashboard", "music-dashboard", "music-dashboard-paused", "closed-sports-score",
            "closed-stock-ticker", "nook-no-artwork", "peek-no-artwork", "closed-no-artwork", "weather-dashboard",
            "weather-dashboard-unavailable"};
        return list;
    }();
    return names;
}

// The stand-alone pictures and their sizes in pixels.
const std::map<QString, QSize> &standaloneSizes()
{
    // Filled once in two steps: a fixed table first, then one entry for each settings pane, so a
    // new pane is looked for without touching the table.
    static const std::map<QString, QSize> sizes = [] {
        std::map<QString, QSize> map {
            {"hello-script", {2000, 800}},
            {"hello-script-mid", {2000, 800}},
            {"hello-script-early", {2000, 800}},
            {"faceid-setup-fresh", {920, 1280}},
            {"faceid-setup-granted", {920, 1280}},
            {"faceid-setup-blocked", {920, 1280}},
            {"faceid-setup-ready", {920, 1280}},
            {"faceid-check-sequence", {1440, 240}},
            {"lockscreen-faceid", {756, 154}},
            {"lockscreen-faceid-recognised", {756, 154}},
            {"settings-widgets-full", {1920, 3000}},
            {"welcome", {1400, 1720}},
            {"whats-new", {1400, 1720}},
            {"permissions", {1240, 1440}},
        };
        // The key is "settings-" plus the pane's raw value. The full-length widgets picture keeps
        // its own entry above because it is no pane of its own.
        for (SettingsPane pane : SettingsPane::allCases())
            map[QStringLiteral("settings-") + pane.rawValue()] = {1920, 3000};
        return map;
    }();
    return sizes;
}

// What one run of the program left behind. A status of 0 means it ended normally and reported
// success; the names in `notRendered` are taken from the log.
struct RenderRun
{
    // Stays -1 when the program did not finish in time, and is -1 again after a crash, so neither
    // can pass for success.
    int status = -1;
    QByteArray log;
    // The names the program said it could not draw.
    QSet<QString> notRendered;
};

// The program's folders under `home`; with `fresh`, no preferences file at all.
std::optional<QProcessEnvironment> homeAt(const QString &home, bool fresh)
{
    auto environment = programHome(home, QProcessEnvironment::systemEnvironment());
    if (!environment)
        return std::nullopt;
    environment->insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // QFile::remove() also fails when the file does not exist, so a fresh home depends on
    // programHome() having put a preferences file there first.
    if (fresh && !QFile::remove(home + QStringLiteral("/config/quillbeam/com.quillbeam.app.json")))
        return std::nullopt;
    return environment;
}

// Runs the program to its end and gathers its exit status, its standard error and the pictures it
// gave up on. It asserts nothing itself; the tests judge the status and show the log.
RenderRun render(const QProcessEnvironment &environment, const QString &folder)
{
    RenderRun run;
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(QB_BIN_DIR "/quillbeam"), {QStringLiteral("--render"), folder});
    if (!program.waitForFinished(kRunMs)) {
        // Killed and then waited for, so the process is gone before its QProcess is destroyed. The
        // run returned here has status -1 and an empty log.
        program.kill();
        program.waitForFinished();
        return run;
    }
    // The exit code means something only after a normal exit, so a crash is mapped to -1.
    run.status = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    run.log = program.readAllStandardError();
    // Multiline matching lets ^ and $ fit each line of the log, not just its two ends. "Quillbeam:
    // could not render tray" yields "tray"; a line with anything after the name does not match.
    static const QRegularExpression failed(
        QStringLiteral("^Quillbeam: could not render (\\S+)$"), QRegularExpression::MultilineOption);
    for (auto match = failed.globalMatch(QString::fromUtf8(run.log)); match.hasNext();)
        run.notRendered.insert(match.next().captured(1));
    return run;
}

// Red by dominance rather than by an exact colour, so blended edges still count: (200, 60, 60)
// passes, since 200 is above 150, 2 × 60 and 60 + 60. White fails because 255 is not above 510.
bool isRed(QRgb pixel)
{
    return qRed(pixel) > 150 && qRed(pixel) > 2 * qGreen(pixel) && qRed(pixel) > qBlue(pixel) + 60;
}

// The width of the red run through the centre of the top row, where the housing's rim lies.
int rimWidth(const QImage &image)
{
    // Starts at the middle and walks outwards both ways while the pixels stay red. In a picture
    // 560 wide with red from 80 to 479, the centre is 280 and the result is 479 - 80 + 1 = 400. A
    // centre that is not red gives 0.
    const int centre = image.width() / 2;
    if (!isRed(image.pixel(centre, 0)))
        return 0;
    int left = centre;
    while (left > 0 && isRed(image.pixel(left - 1, 0)))
        --left;
    int right = centre;
    while (right + 1 < image.width() && isRed(image.pixel(right + 1, 0)))
        ++right;
    return right - left + 1;
}

// Compares every third pixel of every third row with the top left one, which is enough to tell a
// drawn picture from an empty one. Detail that lies only between the samples goes unnoticed. The
// image must not be null.
bool isFlat(const QImage &image)
{
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3) {
            if (image.pixel(x, y) != first)
                return false;
        }
    }
    return true;
}

// Each channel may be off by `tolerance` on its own; alpha is ignored. With the default of 6, an
// expected 230 accepts 224 to 236.
bool near(QRgb pixel, const QColor &expected, int tolerance = 6)
{
    return std::abs(qRed(pixel) - expected.red()) <= tolerance
        && std::abs(qGreen(pixel) - expected.green()) <= tolerance
        && std::abs(qBlue(pixel) - expected.blue()) <= tolerance;
}

} // namespace

// Checks the pictures in both directions: each expected name is either drawn correctly or reported
// as not drawn, and nothing beyond the expected names is reported or written.
TEST(RenderHarness, WritesEveryPictureByNameAtItsSizeIntoTheBuildsPictures)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString folder = QStringLiteral(QB_BUILD_DIR "/pictures/render");
    // The folder lies in the build tree and outlives the test, so pictures of an earlier run must
    // go first; otherwise they would be counted below or stand in for ones this run failed to
    // write.
    QDir(folder).removeRecursively();
    const auto environment = homeAt(home.filePath(QStringLiteral("home")), true);
    ASSERT_TRUE(environment);
    const RenderRun run = render(*environment, folder);
    ASSERT_EQ(run.status, 0) << run.log.toStdString();

    QStringList expected = notchNames();
    for (const auto &[name, size] : standaloneSizes())
        expected << name;
    // 70 notch names and 14 fixed stand-alone ones leave 13 for the settings panes. Adding a
    // picture or a pane means changing this total as well.
    ASSERT_EQ(expected.size(), 97);

    QStringList stillMissing;
    for (const QString &name : expected) {
        const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
        // A picture reported as not drawn must have left no file. It is noted rather than failed,
        // and counted again in the sum at the end.
        if (run.notRendered.contains(name)) {
            EXPECT_FALSE(QFile::exists(path)) << name.toStdString() << " was said not drawn";
            stillMissing << name;
            continue;
        }
        const QImage image(path);
        // Fatal, because the checks after it read pixels, which a null image does not have.
        ASSERT_FALSE(image.isNull()) << name.toStdString() << " is missing";
        EXPECT_FALSE(isFlat(image)) << name.toStdString() << " is one flat colour";
        // Stand-alone pictures have one exact size and no housing, so they skip the notch checks
        // below.
        if (const auto fixed = standaloneSizes().find(name); fixed != standaloneSizes().end()) {
            EXPECT_EQ(image.size(), fixed->second) << name.toStdString();
            continue;
        }
        // A notch picture: (shape + 80 × 40) points at two pixels each, the housing's 200-point
        // rim at the top centre, and the ground in the corner.
        EXPECT_EQ(image.width() % 2, 0) << name.toStdString();
        // The smallest shape allowed is 200 × 37 points, which makes the picture at least 2 × 280
        // = 560 pixels wide and 2 × 77 = 154 high.
        EXPECT_GE(image.width(), 2 * (200 + 80)) << name.toStdString();
        EXPECT_GE(image.height(), 2 * (37 + 40)) << name.toStdString();
        // 200 points are 400 pixels; two either way are allowed for the smoothed ends of the rim.
        EXPECT_NEAR(rimWidth(image), 400, 2) << name.toStdString();
        // The bottom left corner, away from the housing at the top centre.
        const QRgb corner = image.pixel(0, image.height() - 1);
        // This picture alone is expected on a light grey ground, about 230 in each channel. The
        // others need blue as the strongest channel at the bottom left and roughly (77, 41, 217)
        // at the top left.
        if (name == QLatin1String("closed-hover")) {
            EXPECT_TRUE(near(corner, QColor::fromRgbF(0.9f, 0.9f, 0.9f))) << QColor(corner).name().toStdString();
        } else {
            EXPECT_TRUE(qBlue(corner) > qRed(corner) && qBlue(corner) > qGreen(corner)) << name.toStdString();
            EXPECT_TRUE(near(image.pixel(0, 0), QColor::fromRgbF(0.3f, 0.16f, 0.85f), 10)) << name.toStdString();
        }
    }
    // A reported name that is not in the lists would otherwise slip by, since the loop asks only
    // about expected names.
    const QSet<QString> unknown = run.notRendered - QSet<QString>(expected.begin(), expected.end());
    EXPECT_TRUE(unknown.isEmpty()) << QStringList(unknown.begin(), unknown.end()).join(' ').toStdString();
    const QStringList written = QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files);
    // Catches extra files too: with two pictures reported as not drawn, exactly 95 PNG files must
    // be there.
    EXPECT_EQ(written.size() + stillMissing.size(), expected.size()) << written.join(' ').toStdString();
    if (!stillMissing.isEmpty())
        std::cout << "Pictures whose views are not in this build: " << stillMissing.join(' ').toStdString() << '\n';
}

// Works on the text list the program writes beside its pictures, not on the pixels, and looks both
// for words that must not appear and for some that must.
TEST(RenderHarness, NoPictureShowsTheOtherPlatformsWordsAndTheLinuxOnesAreThere)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const auto environment = homeAt(scratch.filePath(QStringLiteral("home")), true);
    ASSERT_TRUE(environment);
    const QString folder = scratch.filePath(QStringLiteral("pictures"));
    const RenderRun run = render(*environment, folder);
    ASSERT_EQ(run.status, 0) << run.log.toStdString();
    QFile file(folder + QStringLiteral("/shown-texts.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));

    // Each picture's texts, one a line under its "== name" line.
    std::map<QString, QStringList> texts;
    QString picture;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(QStringLiteral("== "))) {
            picture = line.mid(3);
            // Indexing creates the entry, so a picture that shows no text still counts as having a
            // list.
            texts[picture];
        } else {
            texts[picture] << line;
        }
    }
    // Lower than the full number of pictures, which leaves room for some that this build does not
    // draw.
    EXPECT_GE(texts.size(), 90u) << "a list for each picture";
    QStringList offending;
    for (const auto &[name, shown] : texts) {
        // The lines are tried one by one first. The joined text is tried only when that finds
        // nothing, so one phrase is not reported twice.
        offending << otherPlatformTexts(name, shown);
        // A phrase may be split over two painted lines.
        if (otherPlatformTexts(name, shown).isEmpty())
            offending << otherPlatformTexts(name + QStringLiteral(" (joined)"), {shown.join(QLatin1Char(' '))});
    }
    EXPECT_TRUE(offending.isEmpty()) << offending.join(QLatin1Char('\n')).toStdString();

    const std::pair<const char *, const char *> present[] = {
        {"whats-new", "calls to this computer's voice modem."},
        {"welcome", "A panel opened from the tray icon now closes itself if nobody comes to it."},
        {"peek-call-video", "Video call"},
        {"tray", "Sharing to nearby devices is not available on this system"},
        {"onboarding-done", "Everything is in Settings: the gear in the notch, or the tray icon."},
        {"nook-bluetooth", "MX Keys"},
    };
    for (const auto &[name, text] : present) {
        // Joined with spaces so that a sentence wrapped over several painted lines is still found.
        // A picture without a list gives an empty text and fails the check.
        const QString joined = texts[QString::fromUtf8(name)].join(QLatin1Char(' '));
        EXPECT_TRUE(joined.contains(QString::fromUtf8(text))) << name << ": " << joined.toStdString();
    }
}

// Puts known preferences in place, lets the program draw everything, and compares the file
// afterwards.
TEST(RenderHarness, LeavesTheStoredSettingsToDosAndClipboardHistoryByteForByte)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString home = scratch.filePath(QStringLiteral("home"));
    // Not fresh: the folders are kept as programHome() made them, and the preferences file is
    // overwritten below.
    const auto environment = homeAt(home, false);
    ASSERT_TRUE(environment);
    // A user's own choices, one to-do and one clipboard entry, in the stored forms.
    const QByteArray stored = R"({"hasSeenWelcome":true,"showClipboard":true,"showTodo":true,"nookHeight":150,)"
                              R"("widgetOrder":["todo","clipboard","music"],)"
                              R"("todoItems":"[{\"id\":\"0F4C2D9A-7B1E-4C55-9A43-1D2E3F405162\",\"title\":\"Mine\",)"
                              R"(\"done\":false,\"favorite\":false,\"createdAt\":787000000}]",)"
                              R"("clipboardHistory":"[{\"id\":\"6A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9\",)"
                              R"(\"text\":\"copied by me\",\"copiedAt\":787000000,\"pinned\":true}]"})";
    const QString preferences = home + QStringLiteral("/config/quillbeam/com.quillbeam.app.json");
    {
        // The inner scope closes the file, and so flushes it, before the program starts and could
        // read it.
        QFile file(preferences);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(stored), stored.size());
    }
    const RenderRun run = render(*environment, scratch.filePath(QStringLiteral("pictures")));
    ASSERT_EQ(run.status, 0) << run.log.toStdString();
    QFile file(preferences);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compares raw bytes, so even saving the same values again with another key order or spacing
    // would fail.
    EXPECT_EQ(file.readAll(), stored);
    // Shows that the run did write something; an untouched file after a run that drew nothing
    // would prove little.
    EXPECT_FALSE(QDir(scratch.filePath(QStringLiteral("pictures"))).isEmpty());
}
