// The program's entry: a tray program with no main window and no taskbar entry; the
// application shell does the rest.
#include "app/AppDelegate.h"
#include "app/LaunchModes.h"
#include "app/NotchWindowSet.h"
#include "app/QuitSignals.h"
#include "app/RelaunchGuard.h"
#include "app/StartDecision.h"
#include "core/BuildInfo.h"
#include "core/Defaults.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "core/ReleaseNotes.h"
#include "model/AutoUpdater.h"
#include "platform/Platform.h"
#include "platform/QtCommandLine.h"
#include "platform/SingleInstance.h"
#include "platform/UserNotifications.h"
#include "platform/X11Connection.h"
#include "services/SystemTunewire.h"
#include "views/onboarding/OnboardingContent.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QStyle>
#include <QStyleFactory>
#include <QThreadPool>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace {

// A stand-in runtime folder has a name no later run finds again: whichever way main() ends,
// the run that made it removes it. Made first, so it goes after everything that might use it.
struct StandInFolderRemoval
{
    Q_DISABLE_COPY_MOVE(StandInFolderRemoval)
    StandInFolderRemoval() = default;
    ~StandInFolderRemoval() { Paths::removeOwnStandInFolders(); }
};

void print(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

// Before Qt, which needs a display: the help, the version and a fault need none. The exit
// status when one of them was the answer.
std::optional<int> answerBeforeQt(const QStringList &rawArguments)
{
    if (LaunchModes::wantsHelp(rawArguments)) {
        print(stdout, LaunchModes::helpText());
        return 0;
    }
    if (LaunchModes::wantsVersion(rawArguments)) {
        print(stdout, LaunchModes::versionText(BuildInfo::shortVersion()));
        return 0;
    }
    if (const auto fault = LaunchModes::fault(rawArguments)) {
        print(stderr, QStringLiteral("quillbeam: %1 (quillbeam --help lists the launch modes)\n").arg(*fault));
        return 2;
    }
    return std::nullopt;
}

// Qt starts on X, whatever platform the environment asks for. Without an X display to open
// the launch modes draw off screen, as they need no screen; the normal start has nothing to
// start on and says so, where Qt would abort (null then).
std::unique_ptr<QApplication> startQt(int &argc, char **argv, bool drawsOnly)
{
    QtCommandLine::PlatformStart platform(argc, argv,
        drawsOnly ? QtCommandLine::PlatformStart::WithoutDisplay::offscreen
                  : QtCommandLine::PlatformStart::WithoutDisplay::refuse);
    if (const QString why = platform.whyNot(); !why.isEmpty()) {
        print(stderr,
            QStringLiteral("quillbeam: no X display to start on (%1); the launch modes of quillbeam --help run "
                           "without one\n")
                .arg(why));
        return nullptr;
    }
    if (const QString why = platform.offScreenBecause(); !why.isEmpty())
        print(stderr, QStringLiteral("quillbeam: %1; the launch mode runs off screen\n").arg(why));
    // Qt's X11 backing store waits for the X server's answer before it draws again over an area
    // it last sent through shared memory: a round trip, two wake-ups more, for each frame of the
    // closed notch's bars while a track plays. Plain uploads need no answer. Qt reads this once,
    // as it connects; children (the helper, the media bridge) get the environment as it was.
    const bool plainUploads = !qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM");
    if (plainUploads)
        qputenv("QT_XCB_NO_MITSHM", "1");
    auto app = std::make_unique<QApplication>(argc, argv);
    platform.release();
    if (plainUploads)
        qunsetenv("QT_XCB_NO_MITSHM");
    return app;
}

// The program's name, its pools and its look, whatever the desktop asks for.
void setUpApplication()
{
    // Qt's raster engine splits every large antialiased fill and image draw over its global
    // pool and waits for the pieces: during the Nook's spring that woke every core for each
    // frame, a quarter of what the animation cost. One pooled thread does the same work with
    // one hand-over; the program's own background jobs run on a pool of their own.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    QApplication::setApplicationName(QStringLiteral("Quillbeam"));
    QApplication::setOrganizationDomain(QStringLiteral("quillbeam.com"));
    QApplication::setApplicationVersion(ReleaseNotes::currentVersion());
    // Closing a side window never ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    // The few standard controls (the settings' pop-ups, fields and buttons) are drawn from the
    // windows' own dark palette by one style, whatever style the desktop asks for (some draw a
    // disabled button as an enabled one, or a pop-up in their own colours).
    if (QStyle *style = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(style);
    QuitSignals::install();
}

// A hung copy holds this display: the person who started this one is told why nothing opens,
// not only the log.
void tellAnotherCopyIsNotAnswering()
{
    Platform::shared().get<UserNotifications>().post({QStringLiteral("Quillbeam is already running"),
        QStringLiteral("Another copy of Quillbeam is running on this display but is not answering. End it, then "
                       "start Quillbeam again."),
        true});
    // The post goes out without waiting; a round trip on the same connection sees it reach the
    // bus before this process ends.
    constexpr int kFlushTimeoutMs = 2000;
    (void)QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")),
        QDBus::Block, kFlushTimeoutMs);
}

// One program per X display: a second start shows the first one's settings and ends. The
// exit status when this run ends here.
std::optional<int> claimDisplay(SingleInstance &instance, StartDecision &start)
{
    switch (instance.claim()) {
    case SingleInstance::Claim::handedOver:
        std::fprintf(stderr, "quillbeam: already running on this display; its settings window is open\n");
        start.handedOver();
        return 0;
    case SingleInstance::Claim::unanswered:
        tellAnotherCopyIsNotAnswering();
        return 1;
    case SingleInstance::Claim::first:
    case SingleInstance::Claim::alone:
        break;
    }
    return std::nullopt;
}

QString displayName()
{
    return QGuiApplication::platformName() == QLatin1String("xcb")
        ? QString::fromLocal8Bit(X11Connection::displayName())
        : QString();
}

// An installed update: the new version in this process's place, with the same arguments; when
// it cannot be started, the version that ran before comes back instead.
[[noreturn]] void relaunch(
    const QString &program, AppDelegate &delegate, SingleInstance &instance, const std::vector<char *> &givenArguments)
{
    // The new version starts a media bridge of its own: this one's ends here and is reaped,
    // or it would stay on as a zombie under the new version.
    SystemTunewire::endShared();
    // The new version takes this display's name as it starts.
    instance.release();
    const auto argumentsFor = [&givenArguments](const QByteArray &file) {
        std::vector<char *> arguments {const_cast<char *>(file.constData())};
        arguments.insert(arguments.end(), givenArguments.begin(), givenArguments.end());
        arguments.push_back(nullptr);
        return arguments;
    };
    // Watched: should it end before it has started, the version that ran before comes back.
    const QByteArray programFile = QFile::encodeName(program);
    const QString why = RelaunchGuard::execWatched(program, delegate.relaunchFallback(), argumentsFor(programFile));
    Log::failure(QStringLiteral("could not start the new version %1: %2").arg(program, why));
    QString failedVersion;
    if (const QString previous = delegate.relaunchFailed(why, &failedVersion); !previous.isEmpty()) {
        // Told why, so that it can say so in the notch.
        const QByteArray previousFile = QFile::encodeName(previous);
        const QString whyNot = RelaunchGuard::execInstead(previous, failedVersion, why, argumentsFor(previousFile));
        Log::failure(QStringLiteral("could not start the previous version %1 either: %2").arg(previous, whyNot));
    }
    std::_Exit(1);
}

} // namespace

int main(int argc, char *argv[])
{
    // Before any thread or child: the relaunch handshake's descriptor must reach no child.
    const auto newVersionFailed = RelaunchGuard::adoptEnvironment();
    const StandInFolderRemoval standInFolderRemoval;
    // As given, before Qt takes its own options out: a relaunch passes them on unchanged.
    const std::vector<char *> givenArguments(argv + 1, argv + argc);
    QStringList rawArguments;
    for (int i = 0; i < argc; ++i)
        rawArguments << QString::fromLocal8Bit(argv[i]);
    if (const auto status = answerBeforeQt(rawArguments))
        return *status;
    const auto app
        = startQt(argc, argv, LaunchModes::choose(rawArguments) || LaunchModes::wantsMenuReport(rawArguments));
    if (!app)
        return 1;
    setUpApplication();
    if (newVersionFailed)
        AutoUpdater::wentBackAfterFailedRelaunch(
            Paths::executableDir(), newVersionFailed->why, newVersionFailed->version);

    // The tour's screens join the program here, before start-up asks whether the tour can
    // run; the shell's own tests run start-up over a stand-in peek instead.
    OnboardingContent::registerViews();
    // A long clipboard history makes the preferences file megabytes: no change of a setting
    // writes it whole on this thread.
    Defaults::standard().setWritesLargeFileOffThread(true);
    AppDelegate delegate(createNotchWindowSet());
    QObject::connect(
        app.get(), &QCoreApplication::aboutToQuit, &delegate, [&delegate] { delegate.applicationWillTerminate(); });
    // Qt has taken its own options out by now. The launch modes run beside a running program;
    // without X (offscreen) there is no display to share.
    const QStringList arguments = QApplication::arguments();
    const bool normalStart = !LaunchModes::choose(arguments) && !LaunchModes::wantsMenuReport(arguments);
    SingleInstance instance(QDBusConnection::sessionBus(), normalStart ? displayName() : QString(),
        [&delegate] { delegate.openSettings(); });
    StartDecision start(normalStart ? StartDecision::Run::normal : StartDecision::Run::launchMode);
    if (const auto status = claimDisplay(instance, start))
        return *status;
    // Said once the start's later turns have run: the bridge, the tray item and the services
    // are up by then.
    delegate.setOnStarted([&start] { start.startedUp(); });
    if (const auto status = delegate.applicationDidFinishLaunching(arguments)) {
        start.ended(*status);
        return *status;
    }
    if (!delegate.runsMode())
        start.running(*app, [&delegate] { return delegate.windows().showsNotch(); });
    const int status = app->exec();
    // The shared controllers live in function statics that would be destroyed after the
    // scheduler and the application they use; everything worth keeping is written by now
    // (preferences are written synchronously), so the process ends here, skipping every
    // destructor: what they would have removed is removed now.
    Paths::removeOwnStandInFolders();
    start.ended(status);
    std::fflush(nullptr);
    if (const QString program = delegate.relaunchProgram(); !program.isEmpty() && status == 0)
        relaunch(program, delegate, instance, givenArguments);
    std::_Exit(status);
}
