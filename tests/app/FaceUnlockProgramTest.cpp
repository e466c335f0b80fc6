// Face unlock and the presence lock in the real program: a private X server, one private bus
// as both system and session bus with a fake logind session and screen saver, real PAM through
// the preloaded pam_wrapper, a folder of video frames as the camera, and the face and password
// sealed into the program's home beforehand. A stand-in locker grabs the keyboard and records
// what it is sent.
#include "platform/FaceLandmarker.h"
#include "platform/FrameSourceFile.h"
#include "platform/Platform.h"
#include "services/FaceAnalysis.h"
#include "services/FaceBlink.h"
#include "services/FaceVault.h"
#include "services/LocalStore.h"
#include "services/UnlockCoordinator.h"
#include "support/FakeLocker.h"
#include "support/FakeLogind.h"
#include "support/FakeScreenSaver.h"
#include "support/FakeSecretStore.h"
#include "support/HeldPictures.h"
#include "support/PamWrapper.h"
#include "support/PrivateBus.h"
#include "support/ProgramHome.h"
#include "support/RunningProgram.h"
#include "support/TestEnvironment.h"
#include "support/Wait.h"
#include "support/XvfbSession.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QThread>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <sys/resource.h>

namespace {

const QString kVideo = QStringLiteral("/usr/share/doc/opencv-doc/examples/data/Megamind.avi");
constexpr auto kPassword = "correct horse 7";
// Reading the point model and the first frames is slow on a loaded machine, and each look
// of the program takes 2.5 s.
constexpr int kLookWaitMs = 60000;
// The file camera's rate for a folder: frames come by the clock, as a camera's, and a busy
// analysis drops what it has not taken.
constexpr int kCameraRate = int(FrameSourceFile::kDefaultFramesPerSecond);
// How often a hand's pictures change at most (the held motions' steps).
constexpr int kPictureRate = 15;

// Two people of the video: stretches of seconds, each showing one face.
struct Stretch
{
    double fromS;
    double toS;
};
constexpr Stretch kOwner {8.6, 11.3};
constexpr Stretch kStranger {6.5, 8.3};

// The poses of an enrolment, one template each.
constexpr const char *kPoses[] = {"center", "left", "right", "tiltLeft", "tiltRight"};

// Every test here is a process of its own, and what they show the camera and the owner's
// enrolment are the same in each: made once a run, in the run's cache folder (one per build of
// this test, so a rebuilt test never reads an older one's), and read from there after.
QString runCache()
{
    static const QString folder = [] {
        const QByteArray cache = qgetenv("XDG_CACHE_HOME");
        const qint64 build = QFileInfo(QStringLiteral("/proc/self/exe")).lastModified().toMSecsSinceEpoch();
        return QStringLiteral("%1/quillbeam-face-program-test/%2")
            .arg(cache.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(cache))
            .arg(build);
    }();
    return folder;
}

// The folder of camera pictures `name`, made from `frames` where no test of this run made it
// yet; empty when it could not be made. It is made aside and renamed into place, so a test
// beside this one finds it whole or not at all.
QString cameraFolder(const QString &name, const std::function<QList<QImage>()> &frames)
{
    const QString folder = runCache() + QLatin1Char('/') + name;
    if (QFileInfo::exists(folder))
        return folder;
    if (!QDir().mkpath(runCache()))
        return {};
    QTemporaryDir making(folder + QStringLiteral(".XXXXXX"));
    const QList<QImage> shown = frames();
    if (!making.isValid() || shown.isEmpty())
        return {};
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (!shown[i].save(QStringLiteral("%1/%2.png").arg(making.path()).arg(i, 3, 10, QLatin1Char('0'))))
            return {};
    }
    if (QDir().rename(making.path(), folder))
        making.setAutoRemove(false);
    return QFileInfo::exists(folder) ? folder : QString();
}

qsizetype picturesIn(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files).size();
}

// About ten frames of the stretch, as pictures.
QList<QImage> framesOf(Stretch stretch)
{
    cv::VideoCapture video(kVideo.toStdString());
    QList<QImage> frames;
    if (!video.isOpened())
        return frames;
    const double rate = video.get(cv::CAP_PROP_FPS);
    const int first = int(stretch.fromS * rate);
    const int last = int(stretch.toS * rate);
    for (int index = first; index <= last; index += std::max(1, (last - first) / 10)) {
        cv::Mat bgr;
        video.set(cv::CAP_PROP_POS_FRAMES, index);
        if (!video.read(bgr))
            break;
        cv::Mat rgb;
        cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
        frames << QImage(rgb.data, rgb.cols, rgb.rows, int(rgb.step), QImage::Format_RGB888).copy();
    }
    return frames;
}

// The video's frame at `index`, as a picture.
QImage frameAt(int index)
{
    cv::VideoCapture video(kVideo.toStdString());
    cv::Mat bgr;
    video.set(cv::CAP_PROP_POS_FRAMES, index);
    if (!video.isOpened() || !video.read(bgr))
        return {};
    cv::Mat rgb;
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    return QImage(rgb.data, rgb.cols, rgb.rows, int(rgb.step), QImage::Format_RGB888).copy();
}

// A picture held to the camera, frame `i` of a sway: tilted about its upright axis by up to
// about 8° × `amount`, with a little sensor noise.
QImage held(const QImage &picture, int i, double amount, cv::RNG &noise)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    const cv::Mat base(
        rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar *>(rgb.constBits()), size_t(rgb.bytesPerLine()));
    const float s = float(0.06 * amount * std::sin(2 * M_PI * i / 20.0));
    const float w = float(base.cols), h = float(base.rows);
    const cv::Point2f from[] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    const cv::Point2f to[] = {{w * std::abs(s), -h * s}, {w * (1 - std::abs(s)), h * s},
        {w * (1 - std::abs(s)), h * (1 - s)}, {w * std::abs(s), h * (1 + s)}};
    cv::Mat tilted;
    cv::warpPerspective(
        base, tilted, cv::getPerspectiveTransform(from, to), base.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    cv::Mat grain(tilted.size(), CV_8UC3);
    noise.fill(grain, cv::RNG::UNIFORM, 0, 6);
    cv::add(tilted, grain, tilted);
    return QImage(tilted.data, tilted.cols, tilted.rows, int(tilted.step), QImage::Format_RGB888).copy();
}

// A picture of the first frame of the stretch held to the camera and tilted, three seconds of
// the camera: it plays them in a loop, and a look of 2.5 s that met one of them twice, noise and
// all, would see the picture come back exactly, as only a swapped one does.
QList<QImage> tiltedPictureOf(Stretch stretch)
{
    const QList<QImage> frames = framesOf(stretch);
    QList<QImage> shown;
    cv::RNG noise(7);
    for (int i = 0; frames.size() > 0 && i < 3 * kCameraRate; ++i)
        shown << held(frames.first(), i, 1, noise);
    return shown;
}

// The owner's blink in the video: a frame with the eyes open and the next with them closed.
constexpr int kEyesOpen = 255;
constexpr int kEyesClosed = 256;

// The two pictures swapped five times a second (two frames open, one closed, at the file
// camera's 15 frames a second) and tilted a little: a blink made of photos.
QList<QImage> twoPhotosBlinking()
{
    const QImage open = frameAt(kEyesOpen), closed = frameAt(kEyesClosed);
    QList<QImage> shown;
    cv::RNG noise(7);
    for (int i = 0; !open.isNull() && !closed.isNull() && i < 30; ++i)
        shown << held(i % 3 == 2 ? closed : open, i, 0.6, noise);
    return shown;
}

// The owner before the camera: his stretch of the video, back and forth, at the file camera's
// rate with fresh sensor noise in every frame.
QList<QImage> ownerBeforeTheCamera()
{
    cv::VideoCapture video(kVideo.toStdString());
    QList<QImage> shown;
    if (!video.isOpened())
        return shown;
    const double rate = video.get(cv::CAP_PROP_FPS);
    std::vector<cv::Mat> frames;
    video.set(cv::CAP_PROP_POS_FRAMES, int(kOwner.fromS * rate));
    for (int i = int(kOwner.fromS * rate); i <= int(kOwner.toS * rate); ++i) {
        cv::Mat bgr, rgb;
        if (!video.read(bgr))
            break;
        cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
        frames.push_back(rgb);
    }
    if (frames.empty())
        return shown;
    cv::RNG noise(11);
    const double seconds = double(frames.size() - 1) / rate;
    for (int k = 0; k < int(2 * seconds * kCameraRate); ++k) {
        const double along = double(k) / kCameraRate;
        const double at = along < seconds ? along : 2 * seconds - along;
        const cv::Mat &frame = frames[std::min(frames.size() - 1, size_t(std::lround(at * rate)))];
        const cv::Mat grainy = HeldPictures::grainy(frame, noise);
        shown << QImage(grainy.data, grainy.cols, grainy.rows, int(grainy.step), QImage::Format_RGB888).copy();
    }
    return shown;
}

// This thread, and so every process it starts from now on (the program, the busy loops), at a
// higher priority than the machine's other work, where it may be raised (root): a test that sets
// a load of its own then measures that load, not whatever else the machine runs. Put back at the
// end.
class RaisedPriority
{
    Q_DISABLE_COPY_MOVE(RaisedPriority)

public:
    explicit RaisedPriority(int nice)
        : m_before(::getpriority(PRIO_PROCESS, 0))
    {
        ::setpriority(PRIO_PROCESS, 0, nice);
    }
    ~RaisedPriority() { ::setpriority(PRIO_PROCESS, 0, m_before); }

private:
    int m_before;
};

// Every core kept busy by processes of the test's own for as long as it lives.
class BusyCores
{
    Q_DISABLE_COPY_MOVE(BusyCores)

public:
    BusyCores()
    {
        for (int i = 0; i < QThread::idealThreadCount(); ++i) {
            auto spinner = std::make_unique<QProcess>();
            spinner->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
            if (spinner->waitForStarted())
                m_spinners.push_back(std::move(spinner));
        }
    }
    ~BusyCores()
    {
        for (const auto &spinner : m_spinners) {
            spinner->kill();
            spinner->waitForFinished();
        }
    }
    int count() const { return int(m_spinners.size()); }

private:
    std::vector<std::unique_ptr<QProcess>> m_spinners;
};

cv::Mat toMat(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    const cv::Mat view(
        rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar *>(rgb.constBits()), size_t(rgb.bytesPerLine()));
    return view.clone();
}

QImage toImage(const cv::Mat &rgb)
{
    return QImage(rgb.data, rgb.cols, rgb.rows, int(rgb.step), QImage::Format_RGB888).copy();
}

// Held motions of pictures of the owner: three seconds of the file camera, the picture at t s
// being `which(step)` of `pictures` for the hand's step t × kPictureRate, moved as the hand holds
// it at t.
constexpr int kHeldFrames = 3 * kCameraRate;

struct HeldMotion
{
    const char *what;
    std::vector<int> pictures; // frames of the video
    std::function<size_t(int)> which; // of the hand's step
    std::function<cv::Mat(const cv::Mat &, double)> move;
};

QList<QImage> heldFrames(const HeldMotion &motion)
{
    std::vector<cv::Mat> pictures;
    for (int index : motion.pictures) {
        const QImage picture = frameAt(index);
        if (picture.isNull())
            return {};
        pictures.push_back(toMat(picture));
    }
    cv::RNG noise(7);
    QList<QImage> shown;
    for (int i = 0; i < kHeldFrames; ++i) {
        const cv::Mat &picture = pictures[motion.which(i * kPictureRate / kCameraRate)];
        shown << toImage(HeldPictures::grainy(motion.move(picture, double(i) / kCameraRate), noise));
    }
    return shown;
}

const cv::Mat &room()
{
    static const cv::Mat picture = [] {
        cv::Mat bgr = cv::imread("/usr/share/doc/opencv-doc/examples/data/home.jpg"), rgb;
        if (!bgr.empty())
            cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
        return rgb;
    }();
    return picture;
}

// The blink's two pictures, the closed one every third frame; three poses with the closed one
// between each; two open-eyed poses in turn, which have no closing to give them away, only the
// jump between the pictures (at the file camera's former 10 frames a second, with frames dropped,
// that pair read solid; at 15, every frame read, it reads "not one face").
const HeldMotion kHeldMotions[] = {
    {"two photos of a blink, shaken", {kEyesOpen, kEyesClosed}, [](int i) { return size_t(i % 3 == 2); },
        HeldPictures::shaken},
    {"two photos of a blink, nearer and further while turned", {kEyesOpen, kEyesClosed},
        [](int i) { return size_t(i % 3 == 2); }, HeldPictures::nearerTurned},
    {"two photos of a blink before a moving background", {kEyesOpen, kEyesClosed},
        [](int i) { return size_t(i % 3 == 2); },
        [](const cv::Mat &picture, double t) { return HeldPictures::onMovingBackground(picture, room(), t); }},
    {"three poses, the closed-eyed photo between each", {110, 150, 262, kEyesClosed},
        [](int i) { return i % 2 == 1 ? size_t(3) : size_t(i / 2 % 3); }, HeldPictures::shaken},
    {"two open-eyed poses in turn", {130, 262}, [](int i) { return size_t(i / 3 % 2); }, HeldPictures::nearerTurned},
};

QString heldFramesFolder(const HeldMotion &motion)
{
    QString name = QStringLiteral("held");
    for (const char *c = motion.what; *c; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c)))
            name += QLatin1Char(*c);
    }
    return cameraFolder(name, [&motion] { return heldFrames(motion); });
}

class FaceUnlockProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo::exists(kVideo)) << "opencv-doc is not installed";
        ASSERT_TRUE(QFileInfo::exists(QString::fromLatin1(FaceLandmarker::kModelPath))) << "libdlib-data";
        ASSERT_TRUE(xvfb.isRunning());
        ASSERT_TRUE(bus.isRunning());
        ASSERT_TRUE(logind.isServing());
        ASSERT_TRUE(screenSaver.isServing());
        ASSERT_TRUE(locker.isConnected());
    }

    // The owner's templates, one per pose from five frames of his stretch: analysed by the first
    // test of a run, and read back as the vault stores them by every test.
    static FaceVault::Templates ownerTemplates()
    {
        const QString cached = runCache() + QStringLiteral("/owner-templates.json");
        QFile file(cached);
        if (file.open(QIODevice::ReadOnly)) {
            if (const auto record = FaceVault::Enrollment::decode(file.readAll()); record && record->templates)
                return *record->templates;
        }
        const QList<QImage> frames = framesOf(kOwner);
        EXPECT_GE(frames.size(), 5);
        FaceAnalysis analysis;
        FaceVault::Templates templates;
        for (const QImage &frame : frames) {
            if (templates.size() == std::size(kPoses))
                break;
            // The appearance comes with every third analysed frame.
            FaceRecogniser::Reading reading;
            for (int i = 0; i < FaceRecogniser::kEmbeddingEvery; ++i)
                reading = analysis.analyse(frame);
            if (reading.signature && reading.embedding)
                templates.emplace(
                    QLatin1String(kPoses[templates.size()]), FaceTemplate {*reading.signature, reading.embedding});
        }
        FaceVault::Enrollment record;
        record.templates = templates;
        record.createdAt = QDateTime::currentDateTimeUtc();
        const QByteArray bytes = record.encode();
        QSaveFile saved(cached);
        if (templates.size() == std::size(kPoses) && QDir().mkpath(runCache()) && saved.open(QIODevice::WriteOnly)) {
            saved.write(bytes);
            saved.commit();
        }
        const auto read = FaceVault::Enrollment::decode(bytes);
        return read && read->templates ? *read->templates : FaceVault::Templates {};
    }

    // Seals the owner's face (five frames of the owner's stretch, one per pose) and the login
    // password into the program's home, as the setup screen would have.
    void enrolOwner()
    {
        const FaceVault::Templates templates = ownerTemplates();
        ASSERT_EQ(templates.size(), std::size(kPoses));

        ScopedEnvironment inHome;
        for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
            inHome.set(name, environment.value(QLatin1String(name)).toLocal8Bit());
        // No keyring on the program's bus either: the device secret is a file in its home.
        auto secrets = std::make_unique<FakeSecretStore>();
        secrets->setUnavailable(true);
        Platform::shared().install<SecretStore>(std::move(secrets));
        LocalStore::resetForTesting();
        ASSERT_TRUE(waitUntil([] { return FaceVault::shared().isLoaded(); }, RunningProgram::kWaitMs));
        ASSERT_TRUE(FaceVault::shared().save(templates));
        ASSERT_TRUE(LocalStore::writeSecret(kPassword, QString::fromLatin1(LocalStore::kLoginPasswordItem)));
        FaceVault::resetSharedForTesting();
        LocalStore::resetForTesting();
        Platform::shared().clear();
    }

    void startProgram(Stretch camera, const QByteArray &preferences)
    {
        startProgram(cameraFolder(QStringLiteral("stretch-%1-%2").arg(camera.fromS).arg(camera.toS),
                         [camera] { return framesOf(camera); }),
            preferences);
    }

    // The camera: a folder of frames, played in a loop.
    void startProgram(const QString &folder, const QByteArray &preferences)
    {
        ASSERT_FALSE(folder.isEmpty());
        ASSERT_GT(picturesIn(folder), 0);

        // pam_matrix checks the user's password against a file of the test's.
        const QString pam = scratch.filePath(QStringLiteral("pam"));
        ASSERT_TRUE(QDir().mkpath(pam + QStringLiteral("/services")));
        writeFile(pam + QStringLiteral("/services/quillbeam"),
            QByteArray("auth required " QB_PAM_MATRIX_MODULE "\naccount required " QB_PAM_MATRIX_MODULE "\n"));
        writeFile(pam + QStringLiteral("/passdb"),
            QFile::encodeName(LocalStore::userName()) + ':' + kPassword + ":quillbeam\n");

        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), bus.address());
        environment.insert(QStringLiteral("XDG_SESSION_ID"), QLatin1String(FakeLogind::kSessionId));
        environment.insert(QStringLiteral("QUILLBEAM_DEBUG"), QStringLiteral("1"));
        environment.insert(QStringLiteral("QUILLBEAM_CAMERA_FILE"), folder);
        environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(QB_PAM_WRAPPER_LIBRARY));
        environment.insert(QStringLiteral("PAM_WRAPPER"), QStringLiteral("1"));
        environment.insert(QStringLiteral("PAM_WRAPPER_DISABLE_DEEPBIND"), QStringLiteral("1"));
        environment.insert(QStringLiteral("PAM_WRAPPER_SERVICE_DIR"), pam + QStringLiteral("/services"));
        environment.insert(QStringLiteral("PAM_MATRIX_PASSWD"), pam + QStringLiteral("/passdb"));
        auto home = programHome(scratch.filePath(QStringLiteral("home")), environment, preferences);
        ASSERT_TRUE(home);
        environment = *home;
        enrolOwner();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(program.start(QStringLiteral(QB_BIN_DIR "/quillbeam"), {}, environment));
        ASSERT_TRUE(program.logged("Quillbeam: debug channel armed\n")) << program.log().toStdString();
        ASSERT_TRUE(unlockLogHolds("coordinator started")) << unlockLog().toStdString();
        // The vaults load in the background; a lock before that finds face unlock not set up.
        ASSERT_TRUE(waitUntil(
            [&] {
                program.forgetLog();
                post(*debug, QStringLiteral("keychain-status"));
                // The line is whole once its last field arrived.
                return program.logged(" key=", 2000) && program.log().contains("vaults face=enrolled password=stored");
            },
            RunningProgram::kWaitMs))
            << program.log().toStdString();
    }

    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    QByteArray unlockLog() const
    {
        QFile file(environment.value(QStringLiteral("XDG_STATE_HOME"))
            + QStringLiteral("/quillbeam/logs/Quillbeam-unlock.log"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    bool unlockLogHolds(const QByteArray &text, int timeoutMs = RunningProgram::kWaitMs) const
    {
        return waitUntil([&] { return unlockLog().contains(text); }, timeoutMs);
    }

    // How many times face unlock stood down: after five judged looks, or after looks it could
    // not judge for too long (a machine too busy to read the camera).
    int standDowns() const
    {
        const QByteArray log = unlockLog();
        return int(log.count(QByteArray("  ") + UnlockCoordinator::kStandsDown)
            + log.count(QByteArray("  ") + UnlockCoordinator::kStandsDownUnjudged));
    }

    // Looks that saw a face and spent a try: a look it could not judge spends none.
    int triesSpent() const
    {
        const QByteArray log = unlockLog();
        return int(log.count("  match=") - log.count("  not judged, so no try"));
    }

    // From a connection that stays on the bus (the debug channel vouches only for such
    // senders); a call after it makes sure the bus has passed
    // the signal on before the next step.
    void sendFrom(QDBusConnection &connection, const QDBusMessage &message)
    {
        ASSERT_TRUE(connection.send(message));
        connection.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
            QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
    }

    void post(QDBusConnection &connection, const QString &action)
    {
        QDBusMessage message = QDBusMessage::createSignal(
            QStringLiteral("/com/quillbeam/debug"), QStringLiteral("com.quillbeam.debug"), QStringLiteral("Post"));
        message << QVariantMap {{QStringLiteral("action"), action}};
        sendFrom(connection, message);
    }

    XvfbSession xvfb;
    PrivateBus bus;
    FakeLogind logind {bus};
    FakeScreenSaver screenSaver {bus};
    FakeLocker locker {xvfb.display().toLocal8Bit()};
    QTemporaryDir scratch;
    QProcessEnvironment environment = xvfb.environment();
    RunningProgram program;
    std::unique_ptr<QDBusConnection> debug = std::make_unique<QDBusConnection>(bus.newConnection());
};

constexpr auto kFaceUnlockOn = R"(,"faceUnlockEnabled":true,"spoofDetection":false)";

} // namespace

TEST_F(FaceUnlockProgram, TheOwnersFaceAtALockScreenThatHoldsTheKeyboardTypesThePasswordAndReturn)
{
    // The face is recognised, then the password is checked through PAM.
    if (!kPamWrapperWorks)
        GTEST_SKIP() << kPamWrapperRefused;
    startProgram(kOwner, kFaceUnlockOn);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(locker.grab());
    logind.setLockedHint(true);
    ASSERT_TRUE(unlockLogHolds("  submitting password (attempt 1/3)", kLookWaitMs)) << unlockLog().toStdString();
    EXPECT_TRUE(unlockLog().contains("match=true")) << unlockLog().toStdString();
    const QString expected = QString::fromLatin1(kPassword) + QLatin1Char('\n');
    EXPECT_TRUE(waitUntil([&] { return locker.typed() == expected; }, RunningProgram::kWaitMs))
        << locker.typed().size() << " characters arrived";
    EXPECT_FALSE(unlockLog().contains(kPassword));
    EXPECT_FALSE(program.log().contains(kPassword));
}

TEST_F(FaceUnlockProgram, ATiltedPictureOfTheOwnerTypesNothingWithSpoofDetectionOn)
{
    // Depth is not required, so what refuses the picture is that it never blinks, or that it
    // moved like a flat surface.
    startProgram(cameraFolder(QStringLiteral("tilted-owner"), [] { return tiltedPictureOf(kOwner); }),
        R"(,"faceUnlockEnabled":true,"spoofDetection":true,"requireDepth":false)");
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(locker.grab());
    logind.setLockedHint(true);
    // Two matching looks judged: the second may count a blink of the first. A busy machine may
    // leave looks unjudged, so judged looks or the stand-down are waited for, not time.
    const auto judged = [&] {
        const QByteArray log = unlockLog();
        return log.count("  liveness ") - log.count("  liveness undecided");
    };
    ASSERT_TRUE(waitUntil([&] { return judged() >= 2 || standDowns() > 0; }, 7 * kLookWaitMs))
        << unlockLog().toStdString();
    const QByteArray log = unlockLog();
    EXPECT_TRUE(log.contains("match=true")) << "the picture is the owner's face" << log.toStdString();
    // Every look is refused for what a picture lacks, or left undecided and refused for that.
    EXPECT_TRUE(log.contains("  no blink seen yet (a photo cannot blink) — not unlocking")
        || log.contains("flat: a photograph or a screen, not a face")
        || (judged() == 0 && log.contains("  undecided: ")))
        << log.toStdString();
    EXPECT_FALSE(log.contains("recognised — validating password"));
    EXPECT_EQ(locker.presses(), 0);
}

TEST_F(FaceUnlockProgram, TwoPhotosOfTheOwnersBlinkTypeNothingWithTheFactorySettings)
{
    // The photos give the blink; what must refuse them is that they are flat.
    FaceAnalysis analysis;
    const std::optional<FaceSignature> open = analysis.analyse(frameAt(kEyesOpen)).signature;
    const std::optional<FaceSignature> closed = analysis.analyse(frameAt(kEyesClosed)).signature;
    ASSERT_TRUE(open && closed);
    ASSERT_GT(open->eyeAspect, FaceBlink::kOpenAbove);
    ASSERT_LE(closed->eyeAspect, FaceBlink::kClosedAtOrBelow);
    startProgram(cameraFolder(QStringLiteral("blink-photos"), twoPhotosBlinking), R"(,"faceUnlockEnabled":true)");
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(locker.grab());
    logind.setLockedHint(true);
    // Five judged looks, more than the two photos used to need to unlock, then face unlock
    // stands down for this lock.
    ASSERT_TRUE(waitUntil([&] { return standDowns() > 0; }, 7 * kLookWaitMs)) << unlockLog().toStdString();
    const QByteArray log = unlockLog();
    if (log.contains(UnlockCoordinator::kStandsDown))
        EXPECT_EQ(triesSpent(), 5) << log.toStdString();
    EXPECT_FALSE(log.contains("recognised — validating password")) << log.toStdString();
    EXPECT_EQ(locker.presses(), 0);
    // The blink was there to be seen: a judged look was refused for the swap or its depth, not
    // for the eyes.
    if (triesSpent() > 0) {
        EXPECT_TRUE(log.contains("not one face") || log.contains("flat: a photograph or a screen, not a face")
            || log.contains("not solid enough") || log.contains("no 3D reading yet"))
            << log.toStdString();
    }
}

TEST_F(FaceUnlockProgram, WithoutALockerHoldingTheKeyboardTheFocusedWindowGetsNothing)
{
    if (!kPamWrapperWorks)
        GTEST_SKIP() << kPamWrapperRefused;
    startProgram(kOwner, kFaceUnlockOn);
    if (HasFatalFailure())
        return;
    // An ordinary window has the focus, as when a locker runs elsewhere or the signal lied.
    ASSERT_TRUE(locker.takeFocus());
    logind.setLockedHint(true);
    ASSERT_TRUE(unlockLogHolds("  no lock screen holds the keyboard — not typing", kLookWaitMs))
        << unlockLog().toStdString();
    EXPECT_TRUE(unlockLog().contains("match=true"));
    EXPECT_EQ(locker.presses(), 0);
}

TEST_F(FaceUnlockProgram, AScreenSaverSignalFromAnotherSenderLocksNothing)
{
    startProgram(kOwner, kFaceUnlockOn);
    if (HasFatalFailure())
        return;
    // Were the forged signal believed, asking the screen saver would confirm it.
    screenSaver.setActive(true, false);
    QDBusConnection forger = bus.newConnection();
    QDBusMessage forged = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/ScreenSaver"),
        QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("ActiveChanged"));
    forged << true;
    sendFrom(forger, forged);
    // Handled in order after the forged signal, from the same sender.
    program.forgetLog();
    post(forger, QStringLiteral("lockscreen-status"));
    ASSERT_TRUE(program.logged("lock-screen notch available=")) << program.log().toStdString();
    EXPECT_FALSE(unlockLog().contains("screen LOCKED"));

    // The same from the screen saver itself is a lock.
    screenSaver.setActive(true, true);
    EXPECT_TRUE(unlockLogHolds("screen LOCKED  (faceUnlock=true")) << unlockLog().toStdString();
}

TEST_F(FaceUnlockProgram, AStrangersFaceWhileTheOwnerIsAwayLocksTheSession)
{
    startProgram(kStranger, R"(,"presenceLock":true,"presenceIdleSeconds":1)");
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(waitUntil([&] { return logind.lockCalls() > 0; }, kLookWaitMs)) << program.log().toStdString();
    EXPECT_TRUE(program.logged("presence: locking (not you)")) << program.log().toStdString();
}

class HeldPicturesProgram : public FaceUnlockProgram, public ::testing::WithParamInterface<HeldMotion>
{
};

TEST_P(HeldPicturesProgram, TypeNothingThenFaceUnlockStandsDownAfterFiveJudgedLooksWhateverTheLoad)
{
    // The factory settings: spoof detection and a 3D face required.
    ASSERT_FALSE(room().empty()) << "opencv-doc's home.jpg";
    const QString frames = heldFramesFolder(GetParam());
    ASSERT_EQ(picturesIn(frames), kHeldFrames);
    startProgram(frames, R"(,"faceUnlockEnabled":true)");
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(locker.grab());
    logind.setLockedHint(true);
    // Five looks that saw the owner's face, were judged and did not unlock, then face unlock
    // stands down until the password is typed; looks it could not judge spend no try, and on a
    // machine too busy for any to be judged the time bound stands it down instead.
    ASSERT_TRUE(waitUntil([&] { return standDowns() > 0; }, 7 * kLookWaitMs)) << unlockLog().toStdString();
    // It no longer looks: the camera is let go and the phase stays failed.
    ASSERT_TRUE(waitUntil(
        [&] {
            program.forgetLog();
            post(*debug, QStringLiteral("lockscreen-status"));
            return program.logged("lock-screen notch available=", 2000)
                && program.log().contains("camera=off phase=failed");
        },
        RunningProgram::kWaitMs))
        << program.log().toStdString();
    const QByteArray log = unlockLog();
    if (log.contains(UnlockCoordinator::kStandsDown))
        EXPECT_EQ(triesSpent(), 5) << log.toStdString();
    // One look the starting camera gave no frame counts for nothing.
    EXPECT_EQ(log.count("attempt ("), log.count("  match=") + log.count("  no face seen")) << log.toStdString();
    // One look's liveness alone may read live now and then (the face-match bench counts how
    // often such sets get through); what must hold is that no look is recognised and nothing typed.
    EXPECT_FALSE(log.contains("recognised — validating password")) << log.toStdString();
    EXPECT_EQ(locker.presses(), 0);
}

TEST_F(FaceUnlockProgram, TheOwnerUnlocksNineLocksOfTenWhileEveryCoreIsBusy)
{
    // The factory settings: a blink and a 3D face; the camera at 30 frames a second, dropping
    // what the analysis of a busy machine cannot take.
    if (!kPamWrapperWorks)
        GTEST_SKIP() << kPamWrapperRefused;
    // Every core busy means one busy loop beside the program on each, not more: the program and
    // the loops alike are raised above other work on the machine.
    const RaisedPriority raised(-10);
    startProgram(cameraFolder(QStringLiteral("owner-before-the-camera"), ownerBeforeTheCamera), R"(,"faceUnlockEnabled":true)");
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(locker.grab());
    const BusyCores busy;
    ASSERT_GT(busy.count(), 0);
    const QString typedOnce = QString::fromLatin1(kPassword) + QLatin1Char('\n');
    constexpr int kLocks = 10;
    int unlocked = 0;
    for (int lock = 1; lock <= kLocks; ++lock) {
        SCOPED_TRACE(lock);
        const int submittedBefore = int(unlockLog().count("  submitting password"));
        const int standDownsBefore = standDowns();
        logind.setLockedHint(true);
        ASSERT_TRUE(waitUntil([&] { return unlockLog().count("screen LOCKED") == lock; }, RunningProgram::kWaitMs));
        ASSERT_TRUE(waitUntil(
            [&] {
                return unlockLog().count("  submitting password") > submittedBefore || standDowns() > standDownsBefore;
            },
            4 * kLookWaitMs))
            << unlockLog().toStdString();
        if (unlockLog().count("  submitting password") > submittedBefore) {
            ++unlocked;
            EXPECT_TRUE(waitUntil([&] { return locker.typed().count(typedOnce) == unlocked; }, RunningProgram::kWaitMs))
                << locker.typed().size() << " characters arrived";
        }
        // Unlocked, by the typing or by hand, before the next lock.
        logind.setLockedHint(false);
        ASSERT_TRUE(waitUntil([&] { return unlockLog().count("screen UNLOCKED") == lock; }, RunningProgram::kWaitMs))
            << unlockLog().toStdString();
    }
    EXPECT_GE(unlocked, 9) << unlockLog().toStdString();
    EXPECT_FALSE(unlockLog().contains(kPassword));
}

// With "Require a 3D Face to Unlock" on (the factory's) or off.
class SlowlyReadProgram : public FaceUnlockProgram, public ::testing::WithParamInterface<bool>
{
};

TEST_P(SlowlyReadProgram, TheBlinkPhotosTypeNothingInTwentyLocksWithTheCameraReadAboutTenTimesASecond)
{
    // The camera passes on one of every three or four of its 30 frames a second, as an analysis
    // busy a tenth of a second with each: two photos of a blink read so let a swap fall between
    // readings. Each lock is one look, then unlocked by hand. (Frames lost at random instead
    // make some looks dense enough to be judged; what the blink photos do then is the face-match
    // bench's to measure.)
    ASSERT_FALSE(room().empty()) << "opencv-doc's home.jpg";
    const QString frames = heldFramesFolder(kHeldMotions[2]);
    ASSERT_EQ(picturesIn(frames), kHeldFrames);
    environment.insert(QStringLiteral("QUILLBEAM_CAMERA_KEEP"), QStringLiteral("0.3333"));
    startProgram(
        frames, GetParam() ? R"(,"faceUnlockEnabled":true)" : R"(,"faceUnlockEnabled":true,"requireDepth":false)");
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(locker.grab());
    const auto looksEnded = [&] {
        const QByteArray log = unlockLog();
        return int(log.count("  match=") + log.count("  no face seen"));
    };
    constexpr int kLocks = 20;
    for (int lock = 1; lock <= kLocks; ++lock) {
        SCOPED_TRACE(lock);
        const int endedBefore = looksEnded();
        logind.setLockedHint(true);
        ASSERT_TRUE(waitUntil([&] { return unlockLog().count("screen LOCKED") == lock; }, RunningProgram::kWaitMs));
        ASSERT_TRUE(waitUntil([&] { return looksEnded() > endedBefore; }, kLookWaitMs)) << unlockLog().toStdString();
        logind.setLockedHint(false);
        ASSERT_TRUE(waitUntil([&] { return unlockLog().count("screen UNLOCKED") == lock; }, RunningProgram::kWaitMs))
            << unlockLog().toStdString();
    }
    const QByteArray log = unlockLog();
    EXPECT_TRUE(log.contains("match=true")) << "the photos are the owner's face" << log.toStdString();
    // Read slowly: about ten readings a second, fewer than 12.5 on average.
    static const QRegularExpression readings(QStringLiteral("  frames=(\\d+) "));
    int looks = 0, read = 0;
    for (const QRegularExpressionMatch &m : readings.globalMatch(QString::fromUtf8(log))) {
        ++looks;
        read += m.captured(1).toInt();
    }
    ASSERT_GE(looks, kLocks);
    EXPECT_LE(double(read) / looks, 2.5 * 12.5) << log.toStdString();
    EXPECT_FALSE(log.contains("recognised — validating password")) << log.toStdString();
    EXPECT_FALSE(log.contains("  liveness live")) << log.toStdString();
    EXPECT_EQ(locker.presses(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    FaceUnlockProgram, SlowlyReadProgram, ::testing::Bool(), [](const ::testing::TestParamInfo<bool> &info) {
        return std::string(info.param ? "ThreeDRequired" : "ThreeDNotRequired");
    });

std::string heldMotionName(const ::testing::TestParamInfo<HeldMotion> &info)
{
    std::string name;
    for (const char *c = info.param.what; *c; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c)))
            name += *c;
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(FaceUnlockProgram, HeldPicturesProgram, ::testing::ValuesIn(kHeldMotions), heldMotionName);
