/*
 * Builds the text of the debug reports from the shared controllers, vaults and settings, and
 * leaves the writing to the caller. Most functions return a line or a list of lines at once. Those
 * that wait for the camera, the network or the helper take a callback and hand their text over
 * later, so they must copy what they need before returning. Many reports just read what a
 * controller already holds; the battery and Bluetooth ones ask for a refresh first, and the store
 * test and the move retry change stored data. Secrets are reported by presence or length, not by
 * content.
 */
#include "app/DebugReports.h"

#include "app/NotchWindowSet.h"
#include "core/DecimalText.h"
#include "core/Defaults.h"
#include "core/GeometryText.h"
#include "core/Paths.h"
#include "model/FaceIDChecklist.h"
#include "model/NotchViewModel.h"
#include "model/OnboardingFlow.h"
#include "platform/LocationProvider.h"
#include "platform/SecretStore.h"
#include "services/APIKeyVault.h"
#include "services/BatteryMonitor.h"
#include "services/BluetoothController.h"
#include "services/CallController.h"
#include "services/CircleSearchController.h"
#include "services/ClipboardController.h"
#include "services/FaceCheck.h"
#include "services/FaceVault.h"
#include "services/HelperManager.h"
#include "services/LocalStore.h"
#include "services/MediaController.h"
#include "services/PasswordVault.h"
#include "services/Permission.h"
#include "services/PermissionCenter.h"
#include "services/Settings.h"
#include "services/SportsClient.h"
#include "services/SportsController.h"
#include "services/StocksClient.h"
#include "services/StocksController.h"
#include "services/SystemHUD.h"
#include "services/SystemTunewire.h"
#include "services/UnlockCoordinator.h"
#include "services/WeatherController.h"
#include "window/LockScreenNotch.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QScreen>
#include <algorithm>
#include <memory>

namespace DebugReports {
namespace {

// The two prefixes differ in their spaces: a detail line is indented by two more than the heading
// it belongs to. Tools that filter the log by the name before the colon get both.
const QString kHeading = QStringLiteral("Quillbeam: ");
const QString kDetail = QStringLiteral("Quillbeam:   ");
// Between the fields of the call report, as the earlier tools read it.
const QString kCallGap = QString(17, QLatin1Char(' '));

QString yesNo(bool value)
{
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

// Capitals for yes alone, so it stands out in a long line. The three yes/no spellings are part of
// the report text, so swapping one for another changes what a reader of the log has to search for.
QString upperYesNo(bool value)
{
    return value ? QStringLiteral("YES") : QStringLiteral("no");
}

QString onOff(bool value)
{
    return value ? QStringLiteral("on") : QStringLiteral("off");
}

// Only a missing value becomes "none"; an empty text that is present stays empty.
QString orNone(const std::optional<QString> &text)
{
    return text ? *text : QStringLiteral("none");
}

// "%.Nf" in the C locale, whatever the user's locale.
QString fixed(double value, int decimals)
{
    return QString::asprintf("%.*f", decimals, value);
}

// The panel's status and current activity as one phrase, which the preview report puts behind its
// own "status=".
QString panelText(const NotchViewModel &vm)
{
    return toString(vm.status()) + QStringLiteral(" activity=") + toString(vm.activity().kind);
}

// The lesson number is printed only for a tutorial step, as in "tutorial(0)" for the first lesson;
// the other kinds have no number to show.
QString stepName(const OnboardingFlow::Step &step)
{
    switch (step.kind) {
    case OnboardingFlow::Step::Kind::hello:
        return QStringLiteral("hello");
    case OnboardingFlow::Step::Kind::tutorial:
        return QStringLiteral("tutorial(%1)").arg(step.lesson);
    case OnboardingFlow::Step::Kind::widgets:
        return QStringLiteral("widgets");
    case OnboardingFlow::Step::Kind::permissions:
        return QStringLiteral("permissions");
    case OnboardingFlow::Step::Kind::done:
        return QStringLiteral("done");
    }
    // Reached only by a value outside the enum. Without a default case a compiler can warn when a
    // new kind has no name here.
    return {};
}

QString gameState(GameState state)
{
    switch (state) {
    case GameState::scheduled:
        return QStringLiteral("scheduled");
    case GameState::live:
        return QStringLiteral("live");
    case GameState::final:
        return QStringLiteral("final");
    }
    return {};
}

// Takes a plain int, not an enum, so a code with no name here can turn up; it is then printed as
// its number and not lost.
QString locationStatusName(int status)
{
    switch (status) {
    case LocationProvider::notDetermined:
        return QStringLiteral("notDetermined");
    case LocationProvider::restricted:
        return QStringLiteral("restricted");
    case LocationProvider::denied:
        return QStringLiteral("denied");
    case LocationProvider::authorized:
        return QStringLiteral("authorized");
    case LocationProvider::authorizedWhenInUse:
        return QStringLiteral("authorizedWhenInUse");
    }
    return QString::number(status);
}

// The date's default text: "2026-12-14 09:30:00 +0000".
QString dateText(const QDateTime &date)
{
    // Converted to UTC first, which is what makes the fixed "+0000" true. A local 10:30 at one
    // hour ahead of UTC prints as 09:30:00 +0000.
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000");
}

// Labels in quotes, separated by commas, in brackets: A and B give ["A", "B"], and an empty list
// gives [].
QString labelList(const QList<QString> &labels)
{
    QStringList quoted;
    for (const QString &label : labels)
        quoted << QLatin1Char('"') + label + QLatin1Char('"');
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// A text value inside a one-line report: quoted, its quotes, backslashes and line breaks escaped.
QString quoted(QString text)
{
    // The backslashes must be doubled first. Done later, the step would also double those the
    // other two replacements add: a quote would become \" and then \\", which reads as an escaped
    // backslash and a bare quote.
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('"'), QStringLiteral("\\\""))
        .replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString recoveryName(CircleSearchController::Recovery recovery)
{
    switch (recovery) {
    case CircleSearchController::Recovery::grantScreenRecording:
        return QStringLiteral("grantScreenRecording");
    case CircleSearchController::Recovery::openSettings:
        return QStringLiteral("openSettings");
    case CircleSearchController::Recovery::tryAgain:
        return QStringLiteral("tryAgain");
    }
    return {};
}

// The stage by its name, with its values in parentheses.
QString circleSearchState(const CircleSearchController::State &state)
{
    using Kind = CircleSearchController::State::Kind;
    // The name is the start of the answer for all kinds; those that carry values add them below,
    // and texts among these pass through quoted() to keep the report on one line.
    const QString name = CircleSearchController::kindName(state.kind);
    switch (state.kind) {
    case Kind::searching:
        return name + QStringLiteral("(query: ") + quoted(state.query) + QLatin1Char(')');
    case Kind::result: {
        QStringList sources;
        // Fully encoded, so spaces and letters outside ASCII in an address appear as percent
        // codes.
        for (const WebResult &source : state.sources)
            sources << quoted(source.url.toString(QUrl::FullyEncoded));
        return name + QStringLiteral("(title: ") + quoted(state.title) + QStringLiteral(", body: ") + quoted(state.body)
            + QStringLiteral(", sources: [") + sources.join(QStringLiteral(", ")) + QStringLiteral("])");
    }
    case Kind::failed:
        return name + QStringLiteral("(message: ") + quoted(state.message) + QStringLiteral(", recovery: ")
            + recoveryName(state.recovery) + QLatin1Char(')');
    // These stages carry no values, so the bare name is the whole answer. They are listed one by
    // one rather than under a default, which lets a compiler point out a new stage.
    case Kind::idle:
    case Kind::capturing:
    case Kind::reading:
    case Kind::thinking:
        break;
    }
    return name;
}

// Undecided is also the answer for an unexpected value, so the field in the report is never empty.
QString livenessName(FaceLiveness::Call::Kind kind)
{
    switch (kind) {
    case FaceLiveness::Call::Kind::spoof:
        return QStringLiteral("spoof");
    case FaceLiveness::Call::Kind::live:
        return QStringLiteral("live");
    case FaceLiveness::Call::Kind::undecided:
        break;
    }
    return QStringLiteral("undecided");
}

// The away team comes first, the same order as the scores in the games list.
QString matchup(const SportsGame &game)
{
    return game.away.abbreviation + QStringLiteral(" @ ") + game.home.abbreviation;
}

// The store's answers by their names in the code: "Ok", "NotFound", …
QString statusName(SecretStore::Status status)
{
    switch (status) {
    case SecretStore::Status::Ok:
        return QStringLiteral("Ok");
    case SecretStore::Status::NotFound:
        return QStringLiteral("NotFound");
    case SecretStore::Status::Locked:
        return QStringLiteral("Locked");
    case SecretStore::Status::Unavailable:
        return QStringLiteral("Unavailable");
    case SecretStore::Status::Failed:
        return QStringLiteral("Failed");
    }
    return {};
}

// Every self-test answers on this object's thread; it outlives nothing but the application.
QObject *context()
{
    return QCoreApplication::instance();
}

} // namespace

// One long line with its fields set apart by kCallGap, built from the call controller, the
// settings and the given panel. It carries no "Quillbeam: " heading, unlike most reports here.
QString callStatus(const NotchViewModel &vm)
{
    const CallController &calls = CallController::shared();
    QString incoming = QStringLiteral("none");
    // A missing handle or service prints as "-", so a ringing call always shows the same fields in
    // the same order.
    if (const std::optional<IncomingCall> &call = calls.incoming()) {
        incoming = call->name + QStringLiteral(" handle=") + call->handle.value_or(QStringLiteral("-"))
            + QStringLiteral(" via ") + call->service.value_or(QStringLiteral("-")) + QStringLiteral(" video=")
            + (call->isVideo ? QStringLiteral("true") : QStringLiteral("false"));
    }
    // Joined with + and not with arg(), so a "%1" in a caller's or provider's name stays plain
    // text. "enabled" is the user's setting and "available" the controller's answer, so the two
    // can differ.
    return QStringLiteral("calls enabled=") + upperYesNo(Settings::shared().callLiveActivity()) + kCallGap
        + QStringLiteral("available=") + upperYesNo(calls.isAvailable()) + kCallGap + QStringLiteral("providers=[")
        + calls.providerNames().join(QLatin1Char(',')) + QLatin1Char(']') + kCallGap + QStringLiteral("incoming=")
        + incoming + kCallGap + QStringLiteral("panel=") + toString(vm.status()) + QLatin1Char('/')
        + toString(vm.activity().kind) + QStringLiteral(" size=") + GeometryText::size(vm.shapeSize());
}

// Reads the flow and the given panel side by side, so a tour that runs while the panel shows
// something else can be seen in one line.
QString onboardingStatus(const NotchViewModel &vm)
{
    const OnboardingFlow &flow = OnboardingFlow::shared();
    return kHeading
        + QStringLiteral("onboarding step=%1 running=%2 standalone=%3 status=%4 activity=%5 size=%6")
              .arg(stepName(flow.step()), upperYesNo(flow.isRunning()), upperYesNo(flow.isStandaloneChecklist()),
                  toString(vm.status()), toString(vm.activity().kind), GeometryText::size(vm.shapeSize()));
}

QString media()
{
    const MediaController &media = MediaController::shared();
    const std::optional<Track> &track = media.track();
    // Two cases end in "-": no track at all, and a track whose source has an empty display name.
    const QString sourceName = track && !track->source.displayName.isEmpty() ? track->source.displayName
                                                                              : QStringLiteral("-");
    // All nine texts go into one arg() call, which fills the markers in a single pass, so a title
    // that contains "%2" is printed as it is. The times are rounded to whole seconds: 83.4 of 240
    // prints as 83/240s. Without a track the length is 0.
    return kHeading
        + QStringLiteral("bridge=%1 source=%2 track=%3 by %4 (%5) playing=%6 %7/%8s art=%9")
              .arg(SystemTunewire::shared().isAvailable() ? QStringLiteral("up") : QStringLiteral("down"),
                  Settings::shared().preferredMediaSource(), track ? track->title : QStringLiteral("none"),
                  track ? track->artist : QStringLiteral("-"), sourceName, yesNo(media.isPlaying()),
                  fixed(media.elapsed(), 0), fixed(track ? track->durationSeconds : 0, 0),
                  yesNo(!media.artwork().isNull()));
}

// The helper's status is read in the background, so this returns before the line is ready. The
// head is built now and copied into the callback: its values are those at the time of the command,
// and only the helper's is newer.
void hudStatus(std::function<void(const QString &line)> done)
{
    const QString head = kHeading
        + QStringLiteral("hud tap active=%1 trusted=%2 setting=%3 helper=")
              .arg(yesNo(SystemHUD::isActive()), yesNo(SystemHUD::isTrusted()),
                  onOff(Settings::shared().hideSystemHUD()));
    HelperManager::readStatusInBackground([head, done = std::move(done)](ServiceRegistrar::Status status) {
        done(head + ServiceRegistrar::toString(status));
    });
}

QStringList geo(const NotchViewModel &vm, const QScreen *screen)
{
    // The caller may have no screen to give. An empty list then makes the command log nothing.
    if (!screen)
        return {};
    return {kHeading
        + QStringLiteral("geo notchWidth=%1 notchHeight=%2 screen=%3")
              .arg(fixed(vm.geometry().notchWidth, 1), fixed(vm.geometry().notchHeight, 1),
                  GeometryText::rect(QRectF(screen->geometry())))};
}

// One placement line for each window of the set, then the two counts. The number of live panels
// comes from the caller, since the set knows only its own: 3 alive with 2 controllers means one
// panel is not the set's.
QStringList screens(const NotchWindowSet &windows, int panelWindows)
{
    QStringList lines;
    for (int index = 0; index < windows.count(); ++index)
        lines << kHeading + windows.placementReport(index);
    lines << kHeading
            + QStringLiteral("notch panels alive=%1 (controllers=%2)").arg(panelWindows).arg(windows.count());
    return lines;
}

QString permissions()
{
    const PermissionCenter::Statuses &statuses = PermissionCenter::shared().statuses();
    QStringList items;
    // Goes through the full list of permissions and not through the map, so the order is fixed and
    // a permission without an entry still appears, as notDetermined.
    for (const Permission permission : allPermissions()) {
        const auto found = statuses.find(permission);
        QString status = QStringLiteral("notDetermined");
        if (found != statuses.end()) {
            status = toString(found->second.kind);
            // Unknown alone says too little, so its reason follows in parentheses; the other kinds
            // stand by their name.
            if (found->second.kind == PermissionStatus::Kind::Unknown)
                status += QLatin1Char('(') + found->second.reason + QLatin1Char(')');
        }
        items << toString(permission) + QLatin1Char('=') + status;
    }
    return QStringLiteral("Quillbeam permissions: ") + items.join(QLatin1Char(' '));
}

QStringList sportsStatus()
{
    // A limit on the lines, not on the count: with 14 games the heading says games=14 and six
    // lines follow.
    constexpr int kGameLines = 6;
    const SportsController &sports = SportsController::shared();
    QStringList leagues;
    for (const SportsLeague league : sports.enabledLeagues())
        leagues << SportsLeagues::shortName(league);
    // Each arg() call fills the lowest markers still open, so the calls must stay in the order of
    // the numbers in the text. "never" means that no refresh has been recorded.
    QStringList lines {kHeading
        + QStringLiteral("sports leagues=%1 games=%2 error=%3 refreshed=%4")
              .arg(leagues.join(QLatin1Char(',')))
              .arg(sports.games().size())
              .arg(orNone(sports.lastError()),
                  sports.lastRefresh() ? dateText(*sports.lastRefresh()) : QStringLiteral("never"))};
    // mid() copes with a shorter list, so fewer than six games need no test.
    for (const SportsGame &game : sports.games().mid(0, kGameLines)) {
        // The last field is judged by the away team's logo alone.
        lines << kDetail
                + QStringLiteral("%1 %2 %3-%4 %5 [%6] logos=%7")
                      .arg(SportsLeagues::shortName(game.league), matchup(game), game.away.score, game.home.score, game.detail,
                          gameState(game.state), yesNo(game.away.logoURL.has_value()));
    }
    // Prints what has already been loaded and starts no request. The line is missing when no game
    // is selected or the selected one has no detail yet; the "sports-detail" command is the one
    // that fetches it.
    if (const std::optional<SportsGame> selected = sports.selectedGame()) {
        if (const std::optional<GameDetail> detail = sports.detail(*selected)) {
            lines << kDetail
                    + QStringLiteral("detail compare=%1 plays=%2 playerTables=%3")
                          .arg(detail->compare.size())
                          .arg(detail->plays.size())
                          .arg(detail->players.size());
        }
    }
    return lines;
}

QStringList stocksStatus(const NotchViewModel &vm)
{
    const StocksController &stocks = StocksController::shared();
    const QStringList symbols = stocks.symbols();
    QStringList lines {kHeading
        + QStringLiteral("stocks symbols=%1 error=%2").arg(symbols.join(QLatin1Char(',')), orNone(stocks.lastError()))};
    // Follows the order of the symbol list, since the quotes are looked up by symbol. A symbol
    // without a quote gets its own line, so each symbol is accounted for.
    for (const QString &symbol : symbols) {
        const auto quote = stocks.quotes().find(symbol);
        if (quote == stocks.quotes().end()) {
            lines << kDetail + symbol + QStringLiteral(" no quote yet");
            continue;
        }
        // The change is worked out here from the two prices: 105 against a close of 100 gives 5.00
        // and 5.00%.
        const double change = quote->price - quote->previousClose;
        // A previous close of zero would mean a division by zero, so the percentage is then given
        // as 0.
        const double percent = quote->previousClose > 0 ? change / quote->previousClose * 100 : 0;
        const std::optional<StockChart> day = stocks.chart(symbol, ChartRange::day);
        // The nine texts go in at once, so a company name with a percent sign cannot disturb the
        // later markers; that is why the number of points is turned into text first. The percent
        // sign after the sixth marker is no marker and is printed. dayPoints=0 stands both for no
        // day chart and for an empty one.
        lines << kDetail
                + QStringLiteral("%1 %2 price=%3 prev=%4 change=%5 (%6%) state=%7 ext=%8 dayPoints=%9")
                      .arg(quote->symbol, quote->name, fixed(quote->price, 2), fixed(quote->previousClose, 2),
                          fixed(change, 2), fixed(percent, 2), MarketStates::rawValue(quote->marketState),
                          quote->extendedPrice ? fixed(*quote->extendedPrice, 2) : QStringLiteral("-"),
                          QString::number(day ? day->points.size() : 0));
    }
    const std::optional<StockQuote> ticker = stocks.tickerQuote();
    // The first field is the quote the controller offers, the second whether this panel would show
    // it, so a ticker can exist and still be hidden. "Optional(" is fixed text around true or
    // false.
    lines << kDetail
            + QStringLiteral("ticker=%1 showsTicker=Optional(%2)")
                  .arg(ticker ? ticker->symbol : QStringLiteral("nil"),
                      vm.showsStockTicker() ? QStringLiteral("true") : QStringLiteral("false"));
    return lines;
}

QString clipboardStatus()
{
    // Entries are often passwords: the length only, never the text.
    const QList<ClipboardEntry> &entries = ClipboardController::shared().entries();
    // first() needs an entry, hence the test. The size counts UTF-16 units, so an emoji can count
    // as two or more.
    const QString newest
        = entries.isEmpty() ? QStringLiteral("none") : QStringLiteral("%1 characters").arg(entries.first().text.size());
    return kHeading
        + QStringLiteral("clipboard showClipboard=%1 entries=%2 limit=%3 newest=%4")
              .arg(yesNo(Settings::shared().showClipboard()))
              .arg(entries.size())
              .arg(Settings::shared().clipboardHistoryLimit())
              .arg(newest);
}

QString weatherStatus()
{
    const WeatherController &weather = WeatherController::shared();
    QString snapshot = QStringLiteral("none");
    // Holds a reference to the controller's own snapshot and copies nothing. A snapshot without a
    // place name prints "?" after the temperature.
    if (const std::optional<WeatherSnapshot> &current = weather.snapshot()) {
        snapshot = DecimalText::shortest(current->temperature) + QStringLiteral("°C ")
            + current->placeName.value_or(QStringLiteral("?"));
    }
    // The authorisation, the error and the snapshot are printed independently, so an older
    // snapshot can stand beside a newer error.
    return kHeading
        + QStringLiteral("weather auth=%1 error=%2 snapshot=%3")
              .arg(locationStatusName(weather.authorizationStatus()), orNone(weather.lastError()), snapshot);
}

QStringList bluetoothStatus()
{
    BluetoothController &bluetooth = BluetoothController::shared();
    // What the last read found; the next is on its way.
    bluetooth.refresh();
    // devices= is the full count, though at most 50 device lines follow.
    QStringList lines {kHeading
        + QStringLiteral("bluetooth devices=%1 error=%2").arg(bluetooth.devices().size()).arg(orNone(bluetooth.lastError()))};
    // The first of thousands are enough to tell what the list shows.
    for (const BluetoothDeviceInfo &device : bluetooth.devices().first(std::min<qsizetype>(bluetooth.devices().size(), 50))) {
        lines << kDetail
                + QStringLiteral("%1 connected=%2 class=%3/%4")
                      .arg(device.name, yesNo(device.isConnected))
                      .arg(device.majorClass)
                      .arg(device.minorClass);
    }
    return lines;
}

// Shows the preview flag beside the panel's state, so the effect of "hover-begin" and "hover-end"
// can be followed.
QString previewStatus(const NotchViewModel &vm)
{
    return kHeading + QStringLiteral("preview status=") + panelText(vm) + QStringLiteral(" artworkPreview=")
        + yesNo(vm.artworkPreview());
}

QString battery()
{
    BatteryMonitor &battery = BatteryMonitor::shared();
    // Asks for a new reading first; the availability below is tested after it, so it speaks of
    // this attempt and not an earlier one.
    battery.refresh();
    // Without a reading now (the power source left the bus) the monitor still holds the last
    // one, which the Battery page and the notch no longer show: nor does the report.
    const bool read = battery.isAvailable();
    // Without a reading the level is 0 and the yes/no fields below are all "no", whatever the
    // monitor still holds. The symbol is then the one for an empty battery that is not charging.
    const int level = read ? battery.percentage() : 0;
    const bool charging = read && battery.isCharging();
    return kHeading
        + QStringLiteral("battery present=%1 level=%2 charging=%3 plugged=%4 symbol=%5")
              .arg(yesNo(read && battery.isPresent()))
              .arg(level)
              .arg(yesNo(charging), yesNo(read && battery.isPluggedIn()), BatteryMonitor::symbol(level, charging));
}

QString circleSearchStatus()
{
    // The check only looks; it asks the user nothing.
    const bool screenRecording = PermissionCenter::checkNow(Permission::ScreenRecording).isGranted();
    // The key is named as set or missing and never printed. The screen permission is checked anew,
    // not taken from the centre's stored statuses.
    return kHeading
        + QStringLiteral("circle-search state=%1 screenRecording=%2 apiKey=%3")
              .arg(circleSearchState(CircleSearchController::shared().state()),
                  screenRecording ? QStringLiteral("granted") : QStringLiteral("not granted"),
                  APIKeyVault::shared().hasKey() ? QStringLiteral("set") : QStringLiteral("missing"));
}

// The steps come in the order of kSteps, then the two anti-spoof settings, then the summary. The
// checklist is handed in ready-made, so the steps and the summary describe the same moment.
QStringList faceIdChecklist(const FaceIDChecklist &checklist)
{
    QStringList lines;
    for (const FaceIDStep step : FaceIDChecklist::kSteps)
        lines << kHeading + QStringLiteral("setup %1 = %2").arg(toString(step), toString(checklist.status(step)));
    // These two are read from the settings now, not from the checklist that was passed in.
    lines << kHeading
            + QStringLiteral("anti-spoof rejectFlat=%1 require3D=%2")
                  .arg(onOff(Settings::shared().spoofDetection()), onOff(Settings::shared().requireDepth()));
    lines << kHeading
            + QStringLiteral("setup summary=%1 complete=%2 pendingGrant=%3")
                  .arg(checklist.summary(), yesNo(checklist.isComplete()), yesNo(checklist.hasPendingGrant()));
    return lines;
}

// The heading line always comes, even where the lock-screen notch cannot be shown.
QStringList lockScreenStatus()
{
    const LockScreenNotch &notch = LockScreenNotch::shared();
    QStringList lines {kHeading
        + QStringLiteral("lock-screen notch available=%1 locked=%2 showing=%3 camera=%4 phase=%5")
              .arg(yesNo(notch.isAvailable()), yesNo(UnlockCoordinator::screenIsLocked()), yesNo(notch.isShowing()),
                  onOff(FaceCheck::camera().isRunning()), toString(UnlockCoordinator::shared().phase()))};
    // Only an unavailable notch gets the second line, which gives the reason.
    if (!notch.isAvailable())
        lines << kHeading + QLatin1String(LockScreenNotch::kUnavailable);
    return lines;
}

// Reads the camera for kSequenceSeconds and gives its one line to done when the readings arrive.
// The callback owns its copy of done, as this function has returned by then.
void face(std::function<void(const QString &line)> done)
{
    FaceCheck::camera().readSequence(
        FaceCheck::kSequenceSeconds, [done = std::move(done)](const FaceCheck::Readings &readings) {
            // The settings page's "Check Now" judges by the same function.
            const FaceCheck::SelfCheck check = FaceCheck::selfCheck(readings);
            // Stays 0 when no reading has an embedding; otherwise the last one that has it sets
            // the size.
            qsizetype dimensions = 0;
            for (const FaceRecogniser::Reading &reading : readings) {
                if (reading.embedding)
                    dimensions = qsizetype(reading.embedding->values.size());
            }
            const FaceVault &vault = FaceVault::shared();
            // Frames are the readings taken, faces and embeddings what the self-check counted in
            // them. "enrolled" gives the stored signatures, then the stored embeddings. Liveness
            // and motion form a second text with markers of their own, so the numbering starts
            // again at 1 there.
            done(kHeading
                + QStringLiteral("camera=%1 frames=%2 faces=%3 embeddings=%4 dim=%5 enrolled=%6/%7 match=%8 %9")
                      .arg(FaceCheck::camera().access())
                      .arg(readings.size())
                      .arg(check.faces)
                      .arg(check.embeddings)
                      .arg(dimensions)
                      .arg(vault.signatures().size())
                      .arg(vault.embeddings().size())
                      .arg(yesNo(check.match.matches), check.match.summary())
                + QStringLiteral(" liveness=%1 motion=%2")
                      .arg(livenessName(check.liveness.call.kind), fixed(check.liveness.motion, 5)));
        });
}

// Tries the two network services one after the other and calls done once, with both lines in a
// fixed order. It returns before either answer is in.
void netTest(Lines done)
{
    // Shared by the two callbacks, which run after this function has returned, so the list lives
    // until the last of them is gone.
    auto lines = std::make_shared<QStringList>();
    // The second request, kept as a function so that the first one's callback can start it. It
    // adds its line and then hands the list to done.
    auto stocks = [lines, done]() {
        StocksClient::fetchDay(QStringLiteral("AAPL"), context(),
            [lines, done](const Result<StocksClient::Day, HttpJson::Error> &result) {
                if (result) {
                    *lines << kHeading
                            + QStringLiteral("net-test yahoo ok, %1 %2, %3 points")
                                  .arg(result.value().quote.symbol, fixed(result.value().quote.price, 2))
                                  .arg(result.value().chart.points.size());
                } else {
                    *lines << kHeading + QStringLiteral("net-test yahoo FAILED: ") + toString(result.error());
                }
                done(*lines);
            });
    };
    SportsClient::fetchScoreboard(SportsLeague::nba, context(),
        [lines, stocks](const Result<QList<SportsGame>, HttpJson::Error> &result) {
            if (result)
                *lines << kHeading + QStringLiteral("net-test espn ok, %1 games").arg(result.value().size());
            else
                *lines << kHeading + QStringLiteral("net-test espn FAILED: ") + toString(result.error());
            // Called after success and failure alike, so a failed scoreboard still lets the stock
            // test run and the report still arrives.
            stocks();
        });
}

void sportsDetail(Lines done)
{
    SportsController &sports = SportsController::shared();
    const std::optional<SportsGame> game = sports.selectedGame();
    // Without a selected game done is never called, so the command logs nothing.
    if (!game)
        return;
    // The detail is refreshed first, then the standings, and the report is built when both have
    // come back. The game is copied into the callbacks, because the user may select another one
    // while the requests run.
    sports.refreshDetail(*game, [game = *game, done]() {
        SportsController &sports = SportsController::shared();
        sports.refreshStandings(game.league, [game, done]() {
            const SportsController &sports = SportsController::shared();
            // The refreshes pass no result to their callbacks, so the detail is looked up in the
            // controller again. It can still be missing, and the "nil" texts below then stay.
            const std::optional<GameDetail> detail = sports.detail(game);
            QString compare = QStringLiteral("nil");
            QString players = QStringLiteral("nil");
            QString firstPlay = QStringLiteral("-");
            qsizetype plays = 0;
            // A detail that is there but empty gives empty texts, which keeps it apart from the
            // "nil" of no detail.
            if (detail) {
                QStringList rows;
                // Label, away value, slash, home value: a row P with 101 and 98 becomes "P
                // 101/98".
                for (const StatCompare &row : detail->compare)
                    rows << row.label + QLatin1Char(' ') + row.away + QLatin1Char('/') + row.home;
                compare = rows.join(QStringLiteral(", "));
                QStringList tables;
                for (const PlayerTable &table : detail->players) {
                    // Names the table by team and title, lists its column labels and ends with the
                    // number of lines, as in x5 for five players. The players themselves are left
                    // out.
                    tables << table.team + QLatin1Char(' ') + table.title + QLatin1Char(' ') + labelList(table.labels)
                            + QStringLiteral(" x") + QString::number(table.lines.size());
                }
                players = tables.join(QStringLiteral(" | "));
                plays = detail->plays.size();
                if (!detail->plays.isEmpty())
                    firstPlay = detail->plays.first().text;
            }
            QStringList groups;
            // value() gives an empty list for a league without standings, so the field is then
            // empty.
            for (const StandingsGroup &group : sports.standings().value(game.league)) {
                groups << group.name + QLatin1Char('(') + QString::number(group.rows.size()) + QStringLiteral(" rows, ")
                        + labelList(group.labels) + QLatin1Char(')');
            }
            done({kHeading
                + QStringLiteral("detail for %1: compare=%2 plays=%3 (first: %4) players=%5 standings=%6")
                      .arg(matchup(game), compare, QString::number(plays), firstPlay, players,
                          groups.join(QStringLiteral(", ")))});
        });
    });
}

// Plays a whole move once with a made-up secret: store it in the keychain, move it to the local
// store, read it back, see what the keychain still has, then look at the raw file. The steps must
// keep this order, as each one looks at what the one before left behind.
QString localStoreTest(SecretStore &store)
{
    const QString service = QStringLiteral("com.quillbeam.app.storetest");
    const QString account = QStringLiteral("probe");
    const QString item = QStringLiteral("storetest");
    // Must be built the way LocalStore names its flag, prefix and then item, or the removal below
    // misses it and the next run would meet the flag of the last one.
    const QString marker = QString::fromLatin1(LocalStore::kMigratedMarkerPrefix) + item;
    // Carries the current second, so a value left from an earlier run does not count as a match.
    const QByteArray value = "kettlebox-" + QByteArray::number(QDateTime::currentSecsSinceEpoch());

    // A run starts clean, its own move flag included, so every run reports the same.
    LocalStore::remove(item);
    LocalStore::dropFromKeychain(service, account, &store);
    Defaults(Paths::preferencesFile()).remove(marker);

    // The status is kept for the report: if storing fails, the later fields have to be read in
    // that light.
    const SecretStore::Status seed = store.store(service, account, QStringLiteral("Quillbeam store test"), value);
    const bool moved = LocalStore::migrateFromKeychain(service, account, item, true, &store).has_value();
    const std::optional<QByteArray> readBack = LocalStore::readSecret(item, &store);
    // Looked up after the move. NotFound here means that the keychain no longer holds the
    // original.
    const SecretStore::Status after = store.find(service, account).status;

    QByteArray onDisk;
    // Opens the file directly, past LocalStore, to see the bytes as they lie on the disk. If it
    // cannot be opened the bytes stay empty, so read plaintextOnDisk=no together with bytesOnDisk:
    // with 0 bytes it says nothing about encryption.
    QFile file(LocalStore::directory() + QLatin1Char('/') + item);
    if (file.open(QIODevice::ReadOnly))
        onDisk = file.readAll();

    // A mismatch prints what was read, or "nil" for nothing. That is acceptable here because the
    // value is made up for the test.
    const QString readBackText = readBack && *readBack == value
        ? QStringLiteral("MATCH")
        : QStringLiteral("MISMATCH(") + (readBack ? QString::fromUtf8(*readBack) : QStringLiteral("nil"))
            + QLatin1Char(')');
    const QString line = kHeading
        + QStringLiteral("localstore seed=%1 moved=%2 readBack=%3 keychainAfter=%4 bytesOnDisk=%5 plaintextOnDisk=%6")
              .arg(statusName(seed), moved ? QStringLiteral("yes") : QStringLiteral("nil"), readBackText,
                  statusName(after))
              .arg(onDisk.size())
              .arg(upperYesNo(onDisk.contains(value)));

    // The line is complete by now, so the test item and its keychain entry can go without changing
    // the result.
    LocalStore::remove(item);
    LocalStore::dropFromKeychain(service, account, &store);
    return line;
}

QStringList keychainStatus(SecretStore &store)
{
    QStringList lines;
    for (const char *service : {LocalStore::kFaceService, LocalStore::kLoginPasswordService,
             LocalStore::kOpencodeService}) {
        // Only Ok counts as present; "none" covers each other answer, Locked and Unavailable among
        // them.
        const bool present = store.findAny(QString::fromLatin1(service)) == SecretStore::Status::Ok;
        lines << kHeading
                + QStringLiteral("keychain %1 -> %2")
                      .arg(QString::fromLatin1(service), present ? QStringLiteral("STILL PRESENT") : QStringLiteral("none"));
    }
    // Says whether each vault holds something, not what. For the face, the stored signatures
    // decide; the embeddings are not asked.
    lines << kHeading
            + QStringLiteral("vaults face=%1 password=%2 key=%3")
                  .arg(FaceVault::shared().signatures().empty() ? QStringLiteral("none") : QStringLiteral("enrolled"),
                      PasswordVault::shared().hasPassword() ? QStringLiteral("stored") : QStringLiteral("none"),
                      APIKeyVault::shared().hasKey() ? QStringLiteral("set") : QStringLiteral("none"));
    return lines;
}

// Moves nothing itself. It removes the flags that mark the three real items as moved, and the
// returned line says when the move is tried again.
QString keychainMoveRetry()
{
    Defaults preferences(Paths::preferencesFile());
    // The names are put together as in the store test, prefix and then item. An item added to the
    // move needs its name here too, or its flag stays set.
    for (const char *item : {LocalStore::kFaceEnrollmentItem, LocalStore::kLoginPasswordItem,
             LocalStore::kOpencodeKeyItem})
        preferences.remove(QString::fromLatin1(LocalStore::kMigratedMarkerPrefix) + QString::fromLatin1(item));
    return kHeading + QStringLiteral("keychain move will be attempted again on next launch");
}

} // namespace DebugReports
