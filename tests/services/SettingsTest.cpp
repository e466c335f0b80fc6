/*
 * Drives Settings through a preferences file in a temporary home and checks three views of it:
 * what the getters return, which change signals fire, and what bytes are on disk. A typical test
 * puts JSON in the file, calls restart() to drop the shared objects, then lets the next
 * Settings::shared() read the file afresh. Login item, call service and notifications are fakes
 * held by Platform, so side effects can be counted. Settings, CallController, Platform and the log
 * sink are process-wide, which is why the fixture resets them around a test. A reference to
 * Settings must be taken again after restart().
 */
#include "services/Settings.h"
#include "core/Defaults.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "platform/Platform.h"
#include "services/CallController.h"
#include "support/FakeCallService.h"
#include "support/FakeLoginItem.h"
#include "support/FakeUserNotifications.h"
#include "support/FileReplacements.h"
#include "support/TestEnvironment.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using Option = Settings::Option;

// A file that is missing, or whose content does not parse to an object, gives an empty object, so
// a lookup in the result yields an undefined value rather than an error.
QJsonObject domainFile()
{
    QFile file(Paths::preferencesFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Writes past Settings, straight to disk. A failed ASSERT here leaves only this helper, not the
// calling test, and needs the void return type. The file is flushed and closed when the helper
// returns, before the caller goes on to read it.
void writeDomainFile(const QJsonObject &object)
{
    ASSERT_TRUE(Paths::ensureDir(QFileInfo(Paths::preferencesFile()).absolutePath()));
    QFile file(Paths::preferencesFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(object).toJson());
}

// The file as a hand edit or a broken write may leave it.
void writeDomainBytes(const QByteArray &bytes)
{
    ASSERT_TRUE(Paths::ensureDir(QFileInfo(Paths::preferencesFile()).absolutePath()));
    QFile file(Paths::preferencesFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Raw bytes, for proving that nothing rewrote the file: a comparison of parsed objects would miss
// a change of layout. A missing file and an empty one look the same here.
QByteArray domainBytes()
{
    QFile file(Paths::preferencesFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Gives a test a home of its own and a Platform filled with fakes, and undoes the process-wide
// state afterwards.
class SettingsTest : public ::testing::Test
{
protected:
    SettingsTest()
    {
        auto loginItem = std::make_unique<FakeLoginItem>();
        auto callService = std::make_unique<FakeCallService>();
        auto userNotifications = std::make_unique<FakeUserNotifications>();
        // The plain pointers are taken before the moves below, which leave the unique_ptrs empty.
        login = loginItem.get();
        calls = callService.get();
        notifications = userNotifications.get();
        Platform::shared().install<LoginItem>(std::move(loginItem));
        Platform::shared().install<CallService>(std::move(callService));
        Platform::shared().install<UserNotifications>(std::move(userNotifications));
        // Runs after the fakes are installed, so the first Settings::shared() in a test body
        // creates its object with them in place.
        restart();
    }
    ~SettingsTest() override
    {
        // The shared objects go first, while the Platform they worked with still holds its
        // services.
        CallController::resetSharedForTesting();
        Settings::resetSharedForTesting();
        Platform::shared().clear();
        // Replaces a sink set by a test, whose lambda captures that test's local list by
        // reference.
        Log::setSink({});
    }

    // A new process's view of the same home.
    void restart()
    {
        // References from an earlier Settings::shared() dangle after this. The file, the fakes
        // with their counters, and the log sink stay, so a test can compare the state before and
        // after a restart.
        CallController::resetSharedForTesting();
        Settings::resetSharedForTesting();
    }

    // Options whose willChange fired, in order, with the values they were given.
    void record()
    {
        // The connection belongs to the current Settings object and ends with it or with
        // disconnect(). Calling record() twice on one object would append each change twice, so
        // the tests that call it in a loop disconnect at the end of a pass.
        QObject::connect(&Settings::shared(), &Settings::willChange, [this](Option option, const QVariant &value) {
            signalled.append({option, value});
        });
    }

    // As a member it is set up before the constructor body and removed after the destructor body,
    // so the shared objects come and go while the home exists.
    TemporaryHome home;
    // These three do not own the fakes; ownership passed to Platform in the constructor.
    FakeLoginItem *login = nullptr;
    FakeCallService *calls = nullptr;
    FakeUserNotifications *notifications = nullptr;
    // Survives restart(), so tests that record in several rounds clear it themselves.
    QList<std::pair<Option, QVariant>> signalled;
};

} // namespace

// Checks the factory values twice, through the option table and as literals, because a wrong value
// in the table would agree with itself.
TEST_F(SettingsTest, EmptyDomainReadsEveryFactoryValueAndWritesNothing)
{
    Settings &settings = Settings::shared();
// Expanded once per entry of the option table. The factory value comes last as variadic arguments,
// so a list with commas in it passes through whole and is built by the braces into the option's
// own type.
#define QB_EXPECT_FACTORY(kind, name, Name, ...)                                                                       \
    EXPECT_TRUE((settings.name() == SettingsValue::kind {__VA_ARGS__})) << #name;
    QB_SETTINGS_OPTIONS(QB_EXPECT_FACTORY)
#undef QB_EXPECT_FACTORY
    // The values as the option table states them, not only as the code declares them.
    EXPECT_TRUE(settings.openOnHover());
    EXPECT_DOUBLE_EQ(settings.hoverDelay(), 0.3);
    EXPECT_DOUBLE_EQ(settings.nookHeight(), 137);
    EXPECT_DOUBLE_EQ(settings.presenceThreshold(), 0.045);
    EXPECT_EQ(settings.snapHotKeyModifiers(), 6144);
    // The literal is split before the 2 because a hex escape takes in as many hex digits as follow
    // it: unsplit, \x98 and the 2 would be read as one escape.
    EXPECT_EQ(settings.circleSearchHotKeyLabel(),
        QString::fromUtf8("\xE2\x87\xA7\xE2\x8C\x98"
                          "2"));
    EXPECT_EQ(settings.snapHotKeyLabel(), QString::fromUtf8("\xE2\x8C\x83\xE2\x8C\xA5S"));
    EXPECT_EQ(settings.timerPresets(), (QList<qint64> {1, 5, 10, 25, 30, 60}));
    EXPECT_EQ(settings.sportsLeagues(), (QStringList {"nba", "nfl", "mlb", "nhl"}));
    EXPECT_EQ(settings.stockSymbols(), (QStringList {"AAPL", "MSFT", "NVDA"}));
    EXPECT_EQ(settings.weatherServiceURL(), QStringLiteral("https://api.open-meteo.com"));
    EXPECT_TRUE(settings.weatherManualLocation().isEmpty());
    EXPECT_EQ(settings.widgetOrder().size(), 14);
    EXPECT_TRUE(settings.updateFeedURL().isEmpty());
    EXPECT_TRUE(settings.updatePublicKey().isEmpty());
    EXPECT_TRUE(settings.updateAutomaticChecks());
    // The count leaves out launchAtLogin, which is held by the login item service and not by the
    // file. Adding a keyed option changes this number and the 101 in the two reset tests below.
    EXPECT_EQ(Settings::factoryValues().size(), 101);
    EXPECT_FALSE(Settings::factoryValues().contains("launchAtLogin"));
    EXPECT_FALSE(QFile::exists(Paths::preferencesFile()));
    // The factory value of callLiveActivity is true, yet creating the settings must not open the
    // call service; an assignment is what starts it.
    EXPECT_TRUE(calls->opens == 0) << "creation runs no side effect";
}

TEST_F(SettingsTest, ResetAllWritesTheKeyedOptionsWithTheirFactoryValuesAndKeepsFiveUntilTheNextLaunch)
{
    Settings &settings = Settings::shared();
    // Moves options of both sorts off their factory values: hoverDelay, widgetOrder and
    // stockShares are to be reset, while callLiveActivity, lastSeenVersion and hasSeenWelcome are
    // to keep their live values.
    settings.setHoverDelay(0.55);
    settings.setCallLiveActivity(false);
    settings.setWidgetOrder({"notes"});
    settings.setStockShares({{"AAPL", 2.5}});
    settings.setLastSeenVersion("2.0");
    settings.setHasSeenWelcome(true);
    settings.setLaunchAtLogin(true);
    // Connected after the assignments above, so the signals counted below come from the reset
    // alone.
    record();

    settings.resetAll();

    // The first-run and notice options keep their live values, their keys gone from the file.
    const QStringList kept {
        "callLiveActivity", "circleSearchWeb", "meetingConsentAcknowledged", "hasSeenWelcome", "lastSeenVersion"};
    const QJsonObject file = domainFile();
    const QJsonObject factory = Settings::factoryValues();
    // QJsonObject::keys() is sorted, and removing names keeps that order, so the two key lists can
    // be compared directly.
    QStringList written = factory.keys();
    for (const QString &key : kept)
        written.removeOne(key);
    EXPECT_EQ(file.keys(), written);
    EXPECT_FALSE(file.contains("launchAtLogin"));
    for (const QString &key : std::as_const(written)) {
        // The JSON type is compared separately because QVariant equality converts between numeric
        // kinds: true and 1 would count as equal.
        EXPECT_EQ(file.value(key).type(), factory.value(key).type()) << qPrintable(key);
        EXPECT_EQ(file.value(key).toVariant(), factory.value(key).toVariant()) << qPrintable(key);
    }
    // 101 - 5 = 96 signals, though only three of those options were off their factory values: the
    // reset signals for options that do not change too.
    EXPECT_EQ(signalled.size(), 101 - kept.size());
    EXPECT_DOUBLE_EQ(settings.hoverDelay(), 0.3);
    EXPECT_TRUE(settings.stockShares().isEmpty());
    EXPECT_EQ(settings.lastSeenVersion(), "2.0");
    EXPECT_TRUE(settings.hasSeenWelcome()) << "no first-run tour in this run";
    EXPECT_FALSE(settings.callLiveActivity());
    EXPECT_FALSE(CallController::shared().isRunning()) << "the call watch is not started by a reset";
    EXPECT_TRUE(settings.launchAtLogin()) << "the login item is left alone";
    // The single request is from the setLaunchAtLogin(true) above; the reset added none.
    EXPECT_EQ(login->requests, QList<bool> {true});

    // What was written reads back with each option's own type; the kept ones read their factory
    // values from the next launch.
    const QStringList factoryOrder = settings.widgetOrder();
    restart(); // `settings` is gone from here on
    Settings &again = Settings::shared();
    EXPECT_DOUBLE_EQ(again.activityDuration(), 3.0);
    EXPECT_EQ(again.widgetOrder(), factoryOrder);
    // It was true until the restart. With its key gone from the file the new object finds nothing
    // stored and falls back to the factory value.
    EXPECT_FALSE(again.hasSeenWelcome());
    EXPECT_TRUE(again.lastSeenVersion().isEmpty());
    EXPECT_TRUE(again.callLiveActivity());
}

// A reset used to lock, re-read and replace the file once per key, about two seconds on the
// main thread; a batch of assignments is one replacement, made when the outermost batch ends.
TEST_F(SettingsTest, ResetAllAndBatchesReplaceTheFileOnce)
{
    Settings &settings = Settings::shared();
    // Creates the file before the watch starts, so this write is not among the replacements
    // counted.
    settings.setHoverDelay(0.55);
    FileReplacements replacements(Paths::preferencesFile());
    ASSERT_TRUE(replacements.isWatching());

    settings.resetAll();
    EXPECT_EQ(replacements.count(), 1);
    EXPECT_EQ(domainFile().size(), 101 - 5) << "all keys but the five kept until the next launch";

    {
        // Batches nest: closing the inner one writes nothing, and the outer one's end writes the
        // three assignments together, taking the count from 1 to 2.
        Settings::Batch outer(settings);
        settings.setHoverDelay(0.7);
        {
            Settings::Batch inner(settings);
            settings.setShowNotes(true);
            // Cleaning drops the 0, which makes two changes of the list in memory, but the file
            // sees just the final {5}.
            settings.setTimerPresets({0, 5});
        }
        EXPECT_DOUBLE_EQ(settings.hoverDelay(), 0.7) << "live at once";
        // 0.3 is what the reset above left on disk, so memory and file differ until the outer
        // batch closes.
        EXPECT_DOUBLE_EQ(domainFile().value("hoverDelay").toDouble(), 0.3) << "written when the batch ends";
        EXPECT_EQ(replacements.count(), 1);
    }
    EXPECT_EQ(replacements.count(), 2);
    EXPECT_DOUBLE_EQ(domainFile().value("hoverDelay").toDouble(), 0.7);
    EXPECT_TRUE(domainFile().value("showNotes").toBool());
    EXPECT_EQ(domainFile().value("timerPresets"), QJsonValue(QJsonArray {5}));
}

// A hover delay of NaN used to be written as null and read back as 0: the notch opened at a touch.
TEST_F(SettingsTest, NumbersThatAreNotFiniteAreRefusedAndAStoredNullReadsTheFactoryValue)
{
    QStringList lines;
    // Set before the assignments so that each refusal is caught. Three bad delays and one bad map
    // make the four lines expected below.
    Log::setSink([&](Log::Level, const QString &line) { lines << line; });
    Settings &settings = Settings::shared();
    settings.setHoverDelay(0.5);
    settings.setStockShares({{"AAPL", 2}});
    record();
    const QByteArray before = domainBytes();

    for (const double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL})
        settings.setHoverDelay(bad);
    // One bad entry refuses the whole map: AAPL stays at 2 and does not become 3, so a map is
    // never half taken.
    settings.setStockShares({{"AAPL", 3}, {"MSFT", std::nan("")}});

    EXPECT_DOUBLE_EQ(settings.hoverDelay(), 0.5);
    EXPECT_EQ(settings.stockShares(), (QMap<QString, double> {{"AAPL", 2}}));
    EXPECT_TRUE(signalled.isEmpty()) << "a refused value is no assignment";
    EXPECT_EQ(domainBytes(), before);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(
        lines.first(), "Quillbeam: hoverDelay refused a value that is not a finite number (nan); it keeps its value");
    EXPECT_EQ(lines.last(),
        "Quillbeam: stockShares refused a value that is not a finite number (MSFT: nan); it keeps its value");

    // One null for a kind of option: two doubles, a bool, a string and an integer. Null counts as
    // nothing stored, unlike text such as "abc", which a number option reads as 0.
    writeDomainFile(
        {{"hoverDelay", QJsonValue::Null}, {"nookHeight", QJsonValue::Null}, {"openOnHover", QJsonValue::Null},
            {"mirrorShape", QJsonValue::Null}, {"clipboardHistoryLimit", QJsonValue::Null}});
    restart();
    EXPECT_DOUBLE_EQ(Settings::shared().hoverDelay(), 0.3);
    EXPECT_DOUBLE_EQ(Settings::shared().nookHeight(), 137);
    EXPECT_TRUE(Settings::shared().openOnHover());
    EXPECT_EQ(Settings::shared().mirrorShape(), "circle");
    EXPECT_EQ(Settings::shared().clipboardHistoryLimit(), 30);
}

// While persistence is suspended a reset reaches memory only: it neither writes factory values nor
// removes keys, so the 0.5 stored beforehand is still the file's whole content.
TEST_F(SettingsTest, ResetAllWhileSuspendedKeepsTheStoredValues)
{
    Settings::shared().setHoverDelay(0.5);
    Settings::setPersistenceSuspended(true);
    Settings::shared().resetAll();
    EXPECT_DOUBLE_EQ(Settings::shared().hoverDelay(), 0.3);
    EXPECT_EQ(domainFile(), (QJsonObject {{"hoverDelay", 0.5}}));
}

// Fixes the order within an assignment: willChange first, carrying the new value, then the value
// itself. A handler that needs the new value must take it from the argument, not from the getter.
TEST_F(SettingsTest, AssignmentSignalsBeforeTheValueIsHeldAndWritesEvenAnEqualValue)
{
    Settings &settings = Settings::shared();
    // Starts at a value the option does not hold, so a handler that never ran fails the check for
    // 0.3 below.
    double seenInside = -1;
    QObject::connect(&settings, &Settings::willChange, [&](Option option, const QVariant &value) {
        EXPECT_EQ(option, Option::hoverDelay);
        EXPECT_DOUBLE_EQ(value.toDouble(), 0.45);
        seenInside = settings.hoverDelay();
    });
    settings.setHoverDelay(0.45);
    // Drops the handler above, which expects hoverDelay and 0.45 and would fail on the openOnHover
    // assignment that follows.
    settings.disconnect();
    EXPECT_DOUBLE_EQ(seenInside, 0.3) << "a handler still sees the previous value";

    record();
    // True is already the factory value, so this assignment changes nothing in memory but must
    // still signal and put the key in the file.
    settings.setOpenOnHover(true);
    ASSERT_EQ(signalled.size(), 1);
    EXPECT_EQ(domainFile().value("openOnHover"), QJsonValue(true)) << "an equal value is written too";
    EXPECT_EQ(Settings::key(Option::openOnHover), "openOnHover");
    EXPECT_EQ(Settings::optionForKey("snapGap"), Option::snapGap);
}

// Suspension cuts off the file alone. Signals, values in memory and side effects carry on, and the
// next start shows what was stored before it.
TEST_F(SettingsTest, SuspendedPersistenceStopsWritesButNotSignalsOrSideEffects)
{
    Settings &settings = Settings::shared();
    settings.setShowNotes(true);
    // The option is on by factory value, but the controller starts only when it is assigned.
    // Without the assignment below, the later check that it stopped would prove nothing.
    ASSERT_FALSE(CallController::shared().isRunning());
    settings.setCallLiveActivity(true);
    ASSERT_TRUE(CallController::shared().isRunning());

    Settings::setPersistenceSuspended(true);
    // Taken after the two stored assignments, so any write made under suspension would show as a
    // difference.
    const QByteArray before = domainBytes();
    record();
    settings.setShowNotes(false);
    settings.setCallLiveActivity(false);
    settings.setLaunchAtLogin(true);

    // One signal for each of the three assignments since record(), launchAtLogin included.
    EXPECT_EQ(signalled.size(), 3);
    EXPECT_FALSE(settings.showNotes());
    EXPECT_FALSE(CallController::shared().isRunning()) << "the call controller stops while suspended";
    EXPECT_TRUE(login->enabled) << "the login item does not follow the suspension";
    EXPECT_EQ(domainBytes(), before);

    restart();
    EXPECT_TRUE(Settings::shared().showNotes()) << "the next start reads what was stored before";
    EXPECT_TRUE(Settings::shared().callLiveActivity());
}

// Cleaning keeps presets from 1 to 1440, in the order given and with duplicates, and stops at
// eight.
TEST_F(SettingsTest, TimerPresetsAreCleanedBeforeTheyAreWritten)
{
    struct Case
    {
        QList<qint64> assigned;
        QList<qint64> kept;
    };
    // In the first row 0 and 1441 fall out and both 10s stay. The second row loses 9 and 10, being
    // over eight. An empty list is a valid choice and does not bring the factory list back. The
    // last row holds both ends of the range.
    const Case cases[] = {
        {{0, 5, 1441, 10, 10}, {5, 10, 10}},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {1, 2, 3, 4, 5, 6, 7, 8}},
        {{}, {}},
        {{1440, 1}, {1440, 1}},
    };
    Settings &settings = Settings::shared();
    for (const Case &c : cases) {
        // The list is emptied and the connection made anew in each pass, with disconnect() after
        // the assignment, so one case's signals do not leak into the next.
        signalled.clear();
        record();
        settings.setTimerPresets(c.assigned);
        settings.disconnect();
        EXPECT_EQ(settings.timerPresets(), c.kept);
        QList<qint64> stored;
        for (const QJsonValue &v : domainFile().value("timerPresets").toArray())
            stored << v.toInteger();
        EXPECT_EQ(stored, c.kept);
        // A cleaned list takes the assigned one's place with a second change.
        const qsizetype expectedSignals = c.kept == c.assigned ? 1 : 2;
        // Stops the test before last() is called on an empty list.
        ASSERT_EQ(signalled.size(), expectedSignals);
        EXPECT_EQ(signalled.last().second.value<QList<qint64>>(), c.kept);
    }
}

// Tells the fallbacks apart by option kind. Wrong kinds often read as false, 0 or an empty list,
// which is not the same as the factory value.
TEST_F(SettingsTest, StoredValuesOfTheWrongKindFallBackWithoutRewritingTheFile)
{
    // Numbers stored as text are mixed in with real mismatches, because a plain number option
    // accepts "150.5" or "12" while a list or map demands elements of the right type.
    writeDomainFile({
        {"mirrorShape", QJsonArray {"square"}},
        {"lastSeenVersion", 5},
        {"openOnHover", "nope"},
        {"showMusic", 0},
        {"hoverDelay", "abc"},
        {"nookHeight", "150.5"},
        {"activityDuration", 4},
        {"clipboardHistoryLimit", "12"},
        {"calendarDaysShown", QJsonArray {}},
        {"timerPresets", QJsonArray {5, 2.5}},
        {"sportsLeagues", QJsonArray {"nba", 3}},
        {"selectedCalendars", "work"},
        {"widgetCells", QJsonObject {{"music", 5}, {"mirror", "3"}}},
        {"stockShares", QJsonObject {{"AAPL", 3}, {"MSFT", 1.5}}},
        {"stockCostBasis", QJsonObject {{"AAPL", true}}},
    });
    // Read back from disk rather than built here, so it holds the exact bytes the settings must
    // leave alone.
    const QByteArray before = domainBytes();
    restart();
    Settings &settings = Settings::shared();

    EXPECT_EQ(settings.mirrorShape(), "circle") << "a string option keeps its factory value";
    EXPECT_EQ(settings.lastSeenVersion(), "5") << "a number reads as its text";
    EXPECT_FALSE(settings.openOnHover());
    // Music is on by factory value, so false shows that the stored 0 was read and not passed over.
    EXPECT_FALSE(settings.showMusic());
    // Text that is no number gives 0 here, not the factory 0.3.
    EXPECT_DOUBLE_EQ(settings.hoverDelay(), 0);
    EXPECT_DOUBLE_EQ(settings.nookHeight(), 150.5) << "a numeric string reads as a number";
    EXPECT_DOUBLE_EQ(settings.activityDuration(), 4);
    EXPECT_EQ(settings.clipboardHistoryLimit(), 12);
    EXPECT_EQ(settings.calendarDaysShown(), 0);
    EXPECT_TRUE(settings.timerPresets().isEmpty()) << "one non-integer empties the list, not the factory list";
    EXPECT_TRUE(settings.sportsLeagues().isEmpty());
    EXPECT_TRUE(settings.selectedCalendars().isEmpty());
    // The "3" under mirror would do for a plain number option, but inside a map one text element
    // empties the whole map, the valid music entry included.
    EXPECT_TRUE(settings.widgetCells().isEmpty());
    EXPECT_EQ(settings.stockShares(), (QMap<QString, double> {{"AAPL", 3.0}, {"MSFT", 1.5}}));
    EXPECT_TRUE(settings.stockCostBasis().isEmpty());
    EXPECT_EQ(domainBytes(), before);

    // Writing one key must merge into the stored object. timerPresets reads as empty in memory,
    // yet its stored [5, 2.5] has to survive this write.
    settings.setMirrorShape("square");
    EXPECT_EQ(domainFile().value("mirrorShape"), QJsonValue("square"));
    EXPECT_EQ(domainFile().value("timerPresets"), QJsonValue(QJsonArray {5, 2.5})) << "other keys stay as stored";
}

// The login item service holds the truth for this option: the getter follows it, and neither
// reading nor assigning creates a preferences file.
TEST_F(SettingsTest, LaunchAtLoginMirrorsTheLoginItemServiceAndIsNeverStored)
{
    login->enabled = true;
    // The service state was changed behind the settings, so a new object is made to pick it up.
    restart();
    Settings &settings = Settings::shared();
    EXPECT_TRUE(settings.launchAtLogin());

    // Already the reported state, so no request goes out. The file-backed options differ here:
    // they write even an equal value.
    settings.setLaunchAtLogin(true);
    EXPECT_TRUE(login->requests.isEmpty()) << "the state the service reports calls it not at all";

    settings.setLaunchAtLogin(false);
    EXPECT_EQ(login->requests, QList<bool> {false});
    EXPECT_FALSE(login->enabled);
    EXPECT_FALSE(QFile::exists(Paths::preferencesFile()));
}

TEST_F(SettingsTest, FailedLoginItemChangeIsLoggedAndTheSwitchShowsTheRealState)
{
    QStringList lines;
    Log::setSink([&](Log::Level, const QString &line) { lines << line; });
    // Makes the fake login item fail the change with this text, which has to turn up in the log
    // line.
    login->failure = "not permitted";
    Settings &settings = Settings::shared();
    record();

    settings.setLaunchAtLogin(true);

    EXPECT_EQ(lines, QStringList {QString::fromUtf8("Quillbeam: login item change failed \xE2\x80\x94 not permitted")});
    EXPECT_FALSE(settings.launchAtLogin());
    // The first signal announces the asked-for true, the second takes it back to false once the
    // service has failed. A switch bound to the signal therefore ends on the real state.
    ASSERT_EQ(signalled.size(), 2);
    EXPECT_TRUE(signalled[0].second.toBool());
    EXPECT_FALSE(signalled[1].second.toBool());
}

// Checks the factory widths and switches, then that a stored switch and a visible section are two
// different things.
TEST_F(SettingsTest, SectionSwitchesAndWidths)
{
    Settings &settings = Settings::shared();
    QList<int> widths;
    QList<NookSection> on;
    for (NookSection section : NookSection::allCases()) {
        widths << settings.cells(section);
        if (settings.isEnabled(section))
            on << section;
    }
    // The widths follow the order of NookSection::allCases(), so reordering or adding a section
    // means changing this list as well.
    EXPECT_EQ(widths, (QList<int> {8, 7, 4, 3, 5, 4, 4, 6, 6, 6, 6, 4, 4, 5}));
    EXPECT_EQ(
        on, (QList<NookSection> {NookSection::music, NookSection::calendar, NookSection::mirror, NookSection::todo}));

    settings.setEnabled(true, NookSection::ai);
    settings.setEnabled(true, NookSection::meeting);
    settings.setEnabled(true, NookSection::weather);
    // The switch is stored as asked even though isEnabled() goes on answering false for this
    // section.
    EXPECT_EQ(domainFile().value("showAI"), QJsonValue(true));
    EXPECT_FALSE(settings.isEnabled(NookSection::ai)) << "ai never shows";
    EXPECT_FALSE(settings.isEnabled(NookSection::meeting));
    EXPECT_TRUE(settings.isEnabled(NookSection::weather));
}

TEST_F(SettingsTest, SetCellsClampsToTheSectionRangeAndWritesTheWholeMapOnce)
{
    struct Case
    {
        NookSection section;
        int asked;
        int kept;
    };
    // Mirror runs from 2 to 5, so 0 becomes 2 and 99 becomes 5, and sports starts at 4. The
    // calendar and music widths are within their ranges and stay as asked.
    const Case cases[] = {
        {NookSection::mirror, 0, 2},
        {NookSection::mirror, 99, 5},
        {NookSection::calendar, 11, 11},
        {NookSection::music, 10, 10},
        {NookSection::sports, 1, 4},
    };
    Settings &settings = Settings::shared();
    for (const Case &c : cases) {
        signalled.clear();
        record();
        settings.setCells(c.asked, c.section);
        settings.disconnect();
        EXPECT_EQ(settings.cells(c.section), c.kept) << qPrintable(c.section.rawValue());
        // One signal, since the width is clamped before it is assigned. The timer presets signal a
        // second time when cleaning alters them.
        EXPECT_EQ(signalled.size(), 1);
    }
    // The map gathers the passes: mirror's second case replaced its first, and sections that were
    // not set have no entry.
    EXPECT_EQ(domainFile().value("widgetCells"),
        QJsonValue(QJsonObject {{"mirror", 5}, {"calendar", 11}, {"music", 10}, {"sports", 4}}));

    // Replaces the map as a whole, so mirror loses its 5 and goes back to its factory width of 3,
    // while 40 is taken unclamped.
    settings.setWidgetCells({{"music", 40}});
    EXPECT_EQ(settings.cells(NookSection::music), 40) << "only setCells clamps";
    EXPECT_EQ(settings.cells(NookSection::mirror), 3);
}

// Limits are applied to the value in memory when the file is read. The file keeps the number it
// had, and the log names the key once.
TEST_F(SettingsTest, StoredNumbersAreHeldToTheirRangesWhenReadWithOneLineEachAndTheFileKept)
{
    writeDomainFile({
        {"notchHeightAdjustment", 1e6},
        {"notchWidthAdjustment", -1e300},
        {"nookHeight", "5000"},
        {"hoverDelay", 0.45},
        {"clipboardHistoryLimit", 1e9},
        {"presenceMisses", -4},
        {"calendarDaysShown", 9},
        {"timerPresets", QJsonArray {0, 5, 100000, 10, 15, 20, 25, 30, 35, 40, 45}},
        {"widgetCells", QJsonObject {{"music", 1000000}, {"calendar", -3}, {"unknown", 99}}},
    });
    const QByteArray before = domainBytes();
    QStringList lines;
    // In place before the settings are created again, because the lines are logged while the
    // stored values are read.
    Log::setSink([&](Log::Level, const QString &line) { lines << line; });
    restart();
    Settings &settings = Settings::shared();

    struct Row
    {
        double read;
        double expected;
        const char *key;
    };
    // Rows with a key are out of range and land on the nearer limit: 1e6 on 12, -1e300 on -40, -4
    // on 0. The height "5000" is first read as a number and then cut to 220. Rows with nullptr
    // come through as stored.
    const Row rows[] = {
        {settings.notchHeightAdjustment(), 12, "notchHeightAdjustment"},
        {settings.notchWidthAdjustment(), -40, "notchWidthAdjustment"},
        {settings.nookHeight(), 220, "nookHeight"},
        {settings.hoverDelay(), 0.45, nullptr},
        {double(settings.clipboardHistoryLimit()), 1e9, nullptr},
        {double(settings.presenceMisses()), 0, "presenceMisses"},
        {double(settings.calendarDaysShown()), 9, nullptr},
    };
    for (const Row &row : rows) {
        EXPECT_DOUBLE_EQ(row.read, row.expected) << (row.key ? row.key : "in range");
        // A null key marks a row for which no log line is looked up.
        if (row.key) {
            EXPECT_EQ(lines.filter(QString::fromUtf8(row.key)).size(), 1) << row.key;
        }
    }
    // 0 and 100000 are dropped first, which leaves nine presets from 5 to 45; the limit of eight
    // then cuts the 45.
    EXPECT_EQ(settings.timerPresets(), (QList<qint64> {5, 10, 15, 20, 25, 30, 35, 40}));
    EXPECT_EQ(settings.cells(NookSection::music), NookSection(NookSection::music).maximumCells());
    EXPECT_EQ(settings.cells(NookSection::calendar), NookSection(NookSection::calendar).minimumCells());
    EXPECT_EQ(settings.widgetCells().value("unknown"), 99) << "a name of no section is left alone";
    EXPECT_EQ(domainBytes(), before) << "reading writes nothing";
}

// Every comparison with NaN is false, so a range check lets it through: a stored text naming
// a number that is not finite reads as the option's factory value instead, with one line.
TEST_F(SettingsTest, AStoredNumberThatIsNotFiniteReadsTheFactoryValue)
{
    // Set to 0 in each pass and declared out here so that the last pass's count can be checked
    // after the loop.
    int numbers = 0;
    // Stored as JSON strings, since JSON has no literal for the first three. "1e999" is
    // well-formed number text but overflows a double.
    for (const char *text : {"NaN", "inf", "-Infinity", "1e999"}) {
        SCOPED_TRACE(text);
        QJsonObject stored;
        numbers = 0;
// Picks the double and integer options out of the table at compile time, stores the bad text under
// each one's key, and counts them for the log check below.
#define QB_STORE_TEXT(kind, name, Name, ...)                                                                           \
    if constexpr (std::is_same_v<SettingsValue::kind, double> || std::is_same_v<SettingsValue::kind, qint64>) {        \
        stored.insert(QStringLiteral(#name), QString::fromLatin1(text));                                               \
        ++numbers;                                                                                                     \
    }
        QB_SETTINGS_OPTIONS(QB_STORE_TEXT)
#undef QB_STORE_TEXT
        writeDomainFile(stored);
        QStringList lines;
        Log::setSink([&](Log::Level, const QString &line) { lines << line; });
        restart();
        Settings &settings = Settings::shared();
#define QB_EXPECT_FACTORY_NUMBER(kind, name, Name, ...)                                                                \
    if constexpr (std::is_same_v<SettingsValue::kind, double> || std::is_same_v<SettingsValue::kind, qint64>) {        \
        EXPECT_TRUE((settings.name() == SettingsValue::kind {__VA_ARGS__})) << #name;                                  \
    }
        QB_SETTINGS_OPTIONS(QB_EXPECT_FACTORY_NUMBER)
#undef QB_EXPECT_FACTORY_NUMBER
        EXPECT_EQ(lines.filter(QStringLiteral("is not a finite number")).size(), numbers);
        // The fallback named in a line must be the factory value, not the bad number itself.
        EXPECT_TRUE(lines.filter(QStringLiteral("nan is used")).isEmpty());
        EXPECT_TRUE(lines.contains(
            QStringLiteral("Quillbeam: The stored notchHeightAdjustment \"%1\" is not a finite number; 0.0 is used.")
                .arg(QString::fromLatin1(text))))
            << lines.join('\n').toStdString();
        // The sink refers to this pass's list, which is destroyed at the closing brace.
        Log::setSink({});
    }
    // Guards the type test in the macros: if it stopped matching, the loop would check few options
    // or none.
    EXPECT_GE(numbers, 12);
}

// This option has no range: 0 and -5 come back as they are, where presenceMisses raises a negative
// number to 0.
TEST_F(SettingsTest, TheClipboardLimitIsReadAsStored)
{
    for (const qint64 limit : {qint64(0), qint64(-5), qint64(1), qint64(250)}) {
        writeDomainFile({{"clipboardHistoryLimit", limit}});
        restart();
        EXPECT_EQ(Settings::shared().clipboardHistoryLimit(), limit);
    }
}

TEST_F(SettingsTest, SettingsThatCannotBeKeptAreToldOnceAndHoldInMemory)
{
    // A file where the config folder should be: nothing can be written, whoever runs the test.
    const QString folder = QFileInfo(Paths::preferencesFile()).absolutePath();
    ASSERT_TRUE(Paths::ensureDir(QFileInfo(folder).absolutePath()));
    {
        // Opening for writing creates the file; the inner scope closes it before the settings try
        // to use the path as a folder.
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    restart();
    Settings &settings = Settings::shared();
    // Both this write and the next one fail. The values hold in memory, and the user is told at
    // the first failure only.
    settings.setShowClipboard(true);
    settings.setHoverDelay(0.5);
    EXPECT_TRUE(settings.showClipboard());
    EXPECT_DOUBLE_EQ(settings.hoverDelay(), 0.5);
    ASSERT_EQ(notifications->posted.size(), 1) << "told once, not at every change";
    EXPECT_EQ(notifications->posted.first().title, "Quillbeam cannot save its settings");
    EXPECT_TRUE(notifications->posted.first().body.contains(folder))
        << notifications->posted.first().body.toStdString();

    // The folder mended: the next change writes the earlier ones with it, and they hold at the
    // next start.
    ASSERT_TRUE(QFile::remove(folder));
    // Changes a third option, yet the two earlier ones must reach the file with it, as the restart
    // below confirms.
    settings.setShowDividers(false);
    EXPECT_FALSE(Defaults::standard().hasUnsavedChanges());
    restart();
    EXPECT_TRUE(Settings::shared().showClipboard());
    EXPECT_DOUBLE_EQ(Settings::shared().hoverDelay(), 0.5);
    EXPECT_FALSE(Settings::shared().showDividers());

    // A new failure after a save that worked is told again.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    {
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    Settings::shared().setShowDividers(true);
    // The fake outlives the restart, so the count includes the notification from the first
    // failure.
    EXPECT_EQ(notifications->posted.size(), 2);
}

// Valid JSON the parser refuses (a bare number beyond a double's range) costs that one key its
// stored value, never the file: the other options and the finished tour stay.
TEST_F(SettingsTest, ABareNumberOutOfRangeReadsTheFactoryValueAndTheRestOfTheFileStays)
{
    // Written as raw bytes because a number like 1e999 cannot be held in a QJsonObject. Both keys
    // lose their value, while the two flags after them must still be read.
    writeDomainBytes(R"({"hoverDelay": 1e999, "nookHeight": -1e999, "showClipboard": true, "hasSeenWelcome": true})");
    restart();
    Settings &settings = Settings::shared();
    EXPECT_DOUBLE_EQ(settings.hoverDelay(), 0.3);
    EXPECT_DOUBLE_EQ(settings.nookHeight(), 137);
    EXPECT_TRUE(settings.showClipboard());
    EXPECT_TRUE(settings.hasSeenWelcome());
    EXPECT_TRUE(notifications->posted.isEmpty()) << "nothing was reset";
    // A copy set aside would mean that the file had been given up as a whole.
    EXPECT_TRUE(QDir(QFileInfo(Paths::preferencesFile()).absolutePath()).entryList({"*.unreadable-*"}).isEmpty());
}

// The preferences file made a link to another user's file: none of its values is taken (a
// service address least of all); the link is moved aside and the reset told.
TEST_F(SettingsTest, APreferencesFileOfAnotherUserIsNotObeyed)
{
    // chown to another user needs root, so the test skips itself otherwise.
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can hand a file to another user";
    const QString theirs = home.file(QStringLiteral("other-user/prefs.json"));
    ASSERT_TRUE(Paths::ensureDir(QFileInfo(theirs).absolutePath()));
    {
        QFile file(theirs);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The values differ from the factory ones, so taking in any of the three would show in the
        // checks below.
        file.write(R"({"aiGatewayURL": "https://127.0.0.1:9/", "showClipboard": true, "hasSeenWelcome": true})");
    }
    ASSERT_EQ(::chown(QFile::encodeName(theirs).constData(), 1, 1), 0);
    ASSERT_TRUE(Paths::ensureDir(QFileInfo(Paths::preferencesFile()).absolutePath()));
    ASSERT_TRUE(QFile::link(theirs, Paths::preferencesFile()));
    restart();
    Settings &settings = Settings::shared();
    EXPECT_EQ(settings.aiGatewayURL(), Settings::factoryValues().value("aiGatewayURL").toString());
    EXPECT_FALSE(settings.showClipboard());
    EXPECT_FALSE(settings.hasSeenWelcome());
    ASSERT_EQ(notifications->posted.size(), 1);
    EXPECT_EQ(notifications->posted.first().title, "Quillbeam's settings were reset");
    EXPECT_FALSE(QFileInfo(Paths::preferencesFile()).isSymLink());
    // With the link gone this goes into a new file of the user's own. Their file is then read by
    // its own path to show that the write did not follow the link.
    settings.setHoverDelay(0.5);
    QFile file(theirs);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("hoverDelay")) << "their file is never written";
}

TEST_F(SettingsTest, AnUnreadableFileIsSetAsideAtStartAndTheResetIsTold)
{
    // An object cut off in the middle, as an interrupted write might leave it. Its 0.5 is lost
    // with the rest: nothing is picked out of a broken file.
    writeDomainBytes("{\"hoverDelay\": 0.5,");
    restart();
    EXPECT_DOUBLE_EQ(Settings::shared().hoverDelay(), 0.3);
    ASSERT_EQ(notifications->posted.size(), 1);
    const UserNotifications::Content told = notifications->posted.first();
    EXPECT_EQ(told.title, "Quillbeam's settings were reset");
    const QStringList kept = QDir(QFileInfo(Paths::preferencesFile()).absolutePath()).entryList({"*.unreadable-*"});
    // Exactly one copy, which also makes first() below valid.
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(told.body.contains(kept.first())) << told.body.toStdString();
    // Setting the file aside does not create a new one; that waits for the next assignment.
    EXPECT_FALSE(QFile::exists(Paths::preferencesFile()));

    // The next start reads its own file again, and says nothing.
    Settings::shared().setHoverDelay(0.4);
    // Emptied so that the last check sees only what the second start posts.
    notifications->posted.clear();
    restart();
    EXPECT_DOUBLE_EQ(Settings::shared().hoverDelay(), 0.4);
    EXPECT_TRUE(notifications->posted.isEmpty());
}

// The file found unreadable by a write that came before the settings were first read (start-up
// stores something else first): the reset is told all the same, once, with where the file is.
TEST_F(SettingsTest, AFileSetAsideBeforeTheSettingsWereReadIsToldAsAReset)
{
    writeDomainBytes("{\"hoverDelay\": 0.5,");
    restart();
    // Goes through Defaults before any Settings object exists. The write finds the broken file,
    // moves it aside and must still succeed.
    ASSERT_TRUE(Defaults::standard().setValue(QStringLiteral("lastSeenVersion"), QStringLiteral("1.0")));
    const QStringList kept = QDir(QFileInfo(Paths::preferencesFile()).absolutePath()).entryList({"*.unreadable-*"});
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(notifications->posted.isEmpty()) << "nobody to tell yet";
    // This first use of the settings creates them, and that is when the reset is told.
    EXPECT_DOUBLE_EQ(Settings::shared().hoverDelay(), 0.3);
    ASSERT_EQ(notifications->posted.size(), 1);
    EXPECT_EQ(notifications->posted.first().title, "Quillbeam's settings were reset");
    EXPECT_TRUE(notifications->posted.first().body.contains(kept.first()))
        << notifications->posted.first().body.toStdString();
    // Checked before it is dereferenced in the two lines below.
    ASSERT_TRUE(Settings::shared().setAside());
    // Counts as a start-up reset although a write found the file, which agrees with the title
    // posted above.
    EXPECT_TRUE(Settings::shared().setAside()->atStart);
    EXPECT_TRUE(Settings::shared().setAside()->keptAs.endsWith(kept.first()));
}

// Values written by another process pass through the same reading rules as at start, run side
// effects and emit changed, but must not cause a write of our own, or two processes could answer
// each other without end.
TEST_F(SettingsTest, AnotherProcessesChangeIsTakenInAtOnceAndNotWrittenBack)
{
    Settings &settings = Settings::shared();
    // Puts both options on the opposite of what the other process will write, so that taking in
    // its values is a real change.
    settings.setShowClipboard(true);
    settings.setCallLiveActivity(true);
    ASSERT_EQ(calls->closes, 0);
    record();
    QList<Option> changed;
    QObject::connect(&settings, &Settings::changed, [&](Option option) { changed << option; });
    // Begins after our own two writes, so the count starts at nothing.
    FileReplacements replacements(Paths::preferencesFile());
    ASSERT_TRUE(replacements.isWatching());

    // A second Defaults on the same path plays the other process.
    ASSERT_TRUE(Defaults(Paths::preferencesFile())
                    .apply({{"showClipboard", false}, {"hoverDelay", "NaN"}, {"nookHeight", 5000},
                        {"callLiveActivity", false}}));

    // The change arrives through the event loop, so the test waits for it and does not read at
    // once.
    ASSERT_TRUE(waitUntil([&] { return !settings.showClipboard(); }));
    // Four keys are written but three changes expected: the "NaN" delay reads as the factory 0.3,
    // which is the value already in use.
    ASSERT_TRUE(waitUntil([&] { return changed.size() >= 3; }));
    EXPECT_DOUBLE_EQ(settings.hoverDelay(), 0.3) << "the same rules as at start";
    // 5000 is cut to the limit of 220 in memory. The single replacement counted below shows that
    // the cut value was not written back.
    EXPECT_DOUBLE_EQ(settings.nookHeight(), 220);
    EXPECT_FALSE(settings.callLiveActivity());
    EXPECT_EQ(calls->closes, 1) << "the option's side effect ran";
    EXPECT_TRUE(changed.contains(Option::showClipboard));
    EXPECT_TRUE(changed.contains(Option::nookHeight));
    EXPECT_FALSE(changed.contains(Option::hoverDelay)) << "still its factory value";
    EXPECT_EQ(replacements.count(), 1) << "only the other process's write";
}

// The self-tests and the render harness suspend persistence before anything reads a setting:
// the user's file is left as it is, and what another process writes does not override theirs.
TEST_F(SettingsTest, WhilePersistenceIsSuspendedTheFileIsNeitherSetAsideNorTakenIn)
{
    writeDomainBytes("{\"hoverDelay\": 0.5,");
    restart();
    // Must come before Settings::shared() below: creating the settings with persistence on would
    // move the broken file aside and post a notification.
    Settings::setPersistenceSuspended(true);
    Settings &settings = Settings::shared();
    EXPECT_EQ(domainBytes(), "{\"hoverDelay\": 0.5,");
    EXPECT_TRUE(notifications->posted.isEmpty());

    settings.setShowClipboard(true);
    QStringList seen;
    // Listens on the shared Defaults to learn when the outside write has been noticed. Without
    // that wait the last check could pass merely by running too early.
    QObject::connect(&Defaults::standard(), &Defaults::changedOnDisk, [&](const QStringList &keys) { seen += keys; });
    ASSERT_TRUE(Defaults(Paths::preferencesFile()).setValue("showClipboard", false));
    ASSERT_TRUE(waitUntil([&] { return seen.contains("showClipboard"); }));
    EXPECT_TRUE(settings.showClipboard());
}

// The broken file is met by a write in mid-run, when good values are still in memory, so the new
// file is filled from them and nothing goes back to factory values.
TEST_F(SettingsTest, AFileThatTurnsUnreadableWhileRunningIsReplacedWithTheValuesInUseAndTold)
{
    Settings &settings = Settings::shared();
    settings.setHoverDelay(0.5);
    writeDomainBytes("{ broken");
    // This write discovers the damage. It has to store its own value and also the 0.5 that the
    // broken file no longer holds.
    settings.setShowClipboard(true);
    ASSERT_EQ(notifications->posted.size(), 1);
    // A different title from the one at start: here the file was replaced, but no setting was
    // lost.
    EXPECT_EQ(notifications->posted.first().title, "Quillbeam's preferences file was replaced");
    const QStringList kept = QDir(QFileInfo(Paths::preferencesFile()).absolutePath()).entryList({"*.unreadable-*"});
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(notifications->posted.first().body.contains(kept.first()));
    EXPECT_EQ(domainFile().value("hoverDelay").toDouble(), 0.5) << "the values in use are kept";
    EXPECT_TRUE(domainFile().value("showClipboard").toBool());
}
