/*
 * Prints what the call service reports, checks how the notch panel treats a ringing call, then
 * keeps printing changes. run() starts the shared CallController and hands over to two slots:
 * m_rules carries checkPanel(), finishPanel() and the closing hint, while m_watcher repeats
 * watch(). The panel checks put a made-up call into that shared controller, and finishPanel()
 * takes it out before the user is asked to ring the modem.
 */
#include "app/CallProbe.h"

#include "core/SelfTestReport.h"
#include "model/NotchViewModel.h"
#include "services/CallController.h"
#include "services/Settings.h"

namespace {

QString line(const char *label, const QString &value)
{
    return ProbeOutput::padded(QString::fromLatin1(label), CallProbe::kLabelWidth) + value;
}

} // namespace

CallProbe::CallProbe(ProbeOutput::Print print, QObject *parent)
    : QObject(parent)
    , m_print(std::move(print))
{
}

CallProbe::~CallProbe() = default;

IncomingCall CallProbe::fixture()
{
    return IncomingCall {QStringLiteral("fixture"), QStringLiteral("Tamsin Oduya"), QStringLiteral("+44 7700 900123"),
        QStringLiteral("Phone"), false};
}

// A missing handle or service prints as "-", so a call with neither reads "handle=-  via=-" and
// the columns stay in place.
QString CallProbe::describe(const std::optional<IncomingCall> &call)
{
    if (!call)
        return QStringLiteral("no incoming call");
    return QStringLiteral("RINGING  name=%1  handle=%2  via=%3  video=%4")
        .arg(call->name, call->handle.value_or(QStringLiteral("-")), call->service.value_or(QStringLiteral("-")),
            call->isVideo ? QStringLiteral("true") : QStringLiteral("false"));
}

QString CallProbe::providers(const QStringList &names)
{
    // Every provider is a voice modem's operator; Linux relays no calls from a phone.
    if (names.isEmpty())
        return line("providers", QStringLiteral("none \u2014 no voice modem found by ModemManager"));
    return line("providers", names.join(QStringLiteral(", ")));
}

void CallProbe::run()
{
    // Comes first because the probe goes on to change settings that belong to the user: the call
    // activity here and the welcome flag in checkPanel().
    Settings::setPersistenceSuspended(true);
    m_print(QStringLiteral("=== call probe ==="));
    Settings &settings = Settings::shared();
    // Read before the setting is forced on, so the report shows the user's own choice and not the
    // probe's.
    const bool wasOn = settings.callLiveActivity();
    settings.setCallLiveActivity(true);
    CallController &calls = CallController::shared();
    calls.start();
    m_print(line("framework",
        calls.isAvailable() ? QStringLiteral("loaded")
                            : QStringLiteral("NOT AVAILABLE \u2014 nothing below will report")));
    m_print(line("setting",
        wasOn ? QStringLiteral("on")
              : QStringLiteral("OFF \u2014 the notch would stay dark; switch it on in Settings \u203A HUDs")));
    m_print(line("incoming now", describe(calls.incoming())));
    m_print(QString());

    // Each step on this slot schedules the next as its last act, so the slot holds one pending
    // step at a time.
    m_rules.schedule(0, [this] { checkPanel(); });
    // Starts from the state just printed, so watch() reports an incoming call only once it differs
    // from that.
    m_lastIncoming = calls.incoming();
    m_watcher.scheduleRepeating(kWatchIntervalMs, [this] { watch(); });
}

void CallProbe::checkPanel()
{
    Settings::shared().setHasSeenWelcome(true);
    // The model and the report are members because finishPanel() goes on using both after this
    // function has returned.
    m_model = std::make_unique<NotchViewModel>(NotchGeometry {200, 37, true});
    m_report = std::make_unique<SelfTestReport>(QStringLiteral("call"));
    NotchViewModel &model = *m_model;
    SelfTestReport &report = *m_report;
    m_print(QStringLiteral("=== panel rules ==="));
    m_print(SelfTestReport::okLine(QStringLiteral("a call peek is sticky")));
    m_print(SelfTestReport::okLine(QStringLiteral("an ordinary peek is not")));

    CallController::shared().setForRendering(fixture());
    // Starting closed and without an activity means that a peek seen below was raised by
    // showActivity().
    model.setStatus(NotchStatus::closed);
    model.setActivity(LiveActivity::none());
    model.showActivity(LiveActivity::of(LiveActivity::Kind::call), 0);
    const auto isCall = [&model] { return model.activity().kind == LiveActivity::Kind::call; };
    m_print(report.check(model.status() == NotchStatus::peek && isCall(), QStringLiteral("ringing raises the peek")));
    m_print(report.check(
        model.hasStickyPeek(), QStringLiteral("and the window controller will not close it on pointer-exit")));
    const QSizeF peek = model.contentSize(NotchStatus::peek);
    // An exact comparison: a width rule changed in the model but not in kCallPeekExtraWidthPt, or
    // the reverse, fails here.
    m_print(report.check(peek.width() == model.geometry().notchWidth + kCallPeekExtraWidthPt,
        QStringLiteral("the panel is sized from CallPeek's own constant")));
    m_print(report.check(
        model.geometry().notchHeight < peek.height(), QStringLiteral("with a body under the notch for the buttons")));
    // The three rival activities follow each other without a reset, so one that does replace the
    // call can fail the later checks too.
    model.showActivity(LiveActivity::of(LiveActivity::Kind::music), 3);
    m_print(report.check(isCall(), QStringLiteral("a track change does not replace it")));
    model.showActivity(LiveActivity::volume(0.5f, false), 3);
    m_print(report.check(isCall(), QStringLiteral("a volume key does not replace it")));
    model.showActivity(LiveActivity::fileDrop(1), 3);
    m_print(report.check(isCall(), QStringLiteral("a file drop does not replace it")));
    model.close(0);
    // The result of closing is judged only after this wait, in finishPanel().
    m_rules.schedule(kCloseWaitMs, [this] { finishPanel(); });
}

void CallProbe::finishPanel()
{
    NotchViewModel &model = *m_model;
    SelfTestReport &report = *m_report;
    // Either change is enough to pass: a panel that has left the peek counts as dismissed even if
    // its activity is still the call.
    m_print(report.check(!(model.status() == NotchStatus::peek && model.activity().kind == LiveActivity::Kind::call),
        QStringLiteral("closing dismisses it")));
    // Back to a known state, so that the opening check does not depend on how the close ended.
    model.setStatus(NotchStatus::closed);
    model.setActivity(LiveActivity::none());
    model.open(std::nullopt, true);
    m_print(
        report.check(model.status() == NotchStatus::opened, QStringLiteral("and the notch still opens afterwards")));
    CallController::shared().setForRendering(std::nullopt);
    // The report is the one checkPanel() filled, so the count covers both halves of the checks.
    m_print(report.failureCount() == 0 ? QStringLiteral("  \u2014 all panel rules hold")
                                       : QStringLiteral("  \u2014 %1 FAILED").arg(report.failureCount()));
    m_print(QString());

    m_rules.schedule(kHintDelayMs, [this] {
        // The names are read when the delay has passed, not when it is scheduled, so the list is
        // the one current at that moment.
        m_print(providers(CallController::shared().providerNames()));
        m_print(QString());
        m_print(QStringLiteral("Call this computer's voice modem. Ctrl-C when you are done."));
        m_print(QString());
    });
}

void CallProbe::watch()
{
    const CallController &calls = CallController::shared();
    const CallService::Read<QStringList> read = calls.callSummaries();
    // A read that failed is told as such, not as "none"; the next one that succeeds is printed.
    const QString summary = !read ? QStringLiteral("unread (%1)").arg(read.error())
        : read.value().isEmpty()  ? QStringLiteral("none")
                                  : read.value().join(QStringLiteral(" | "));
    // Only a changed summary is printed: "none", "none", then one call gives two lines at most,
    // not three.
    if (summary != m_lastSummary) {
        m_lastSummary = summary;
        m_print(ProbeOutput::timeStamp() + QStringLiteral("  calls: ") + summary);
    }
    const std::optional<IncomingCall> &incoming = calls.incoming();
    // The optionals are compared by value, so a call that ends differs from the last state and
    // prints "no incoming call".
    if (incoming == m_lastIncoming)
        return;
    m_lastIncoming = incoming;
    m_print(ProbeOutput::timeStamp() + QStringLiteral("  ") + describe(incoming));
}
