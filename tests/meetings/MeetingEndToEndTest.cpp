// A whole meeting over the real layers: the sound server's monitor (a private PulseAudio with a
// null sink) and PocketSphinx with Debian's English model, hearing the model's own test phrase.
#include "core/BackgroundJobs.h"
#include "core/Paths.h"
#include "platform/Platform.h"
#include "platform/PulseAudioCapture.h"
#include "services/MeetingController.h"
#include "services/MeetingStore.h"
#include "services/Settings.h"
#include "support/PulseAudioServer.h"
#include "support/TestEnvironment.h"
#include "support/Wait.h"

#include <QFile>
#include <QProcess>
#include <QThreadPool>
#include <gtest/gtest.h>
#include <pulse/def.h>

namespace {

constexpr auto kPhrase = "/usr/share/pocketsphinx/test/data/goforward.raw"; // "go forward ten meters"
constexpr int kGenerousMs = 60000;

// The shared meeting controller against a sound server of the test's own, put back at the end.
class SharedMeetings
{
    Q_DISABLE_COPY_MOVE(SharedMeetings)

public:
    explicit SharedMeetings(const PulseAudioServer &server)
    {
        m_environment.set("PULSE_SERVER", server.address().toUtf8());
        Settings::setPersistenceSuspended(true);
        Platform::shared().clear();
    }

    ~SharedMeetings()
    {
        MeetingController::resetSharedForTesting();
        BackgroundJobs::pool().waitForDone();
        Platform::shared().clear();
        Settings::setPersistenceSuspended(false);
    }

    // Starts a meeting and waits until it records or fails.
    MeetingController &start()
    {
        MeetingController &meetings = MeetingController::shared();
        EXPECT_TRUE(waitUntil([&] { return !meetings.isLoading(); }));
        meetings.start();
        EXPECT_TRUE(waitUntil([&] { return meetings.state() != MeetingController::State::idle(); }, kGenerousMs));
        return meetings;
    }

private:
    ScopedEnvironment m_environment;
};

} // namespace

TEST(MeetingEndToEnd, APhrasePlayedIntoTheSinkEndsUpInTheStoredSession)
{
    if (!QFile::exists(QString::fromLatin1(kPhrase)))
        GTEST_SKIP() << "pocketsphinx-testdata is not installed";
    TemporaryHome home;
    PulseAudioServer server;
    ASSERT_TRUE(server.isRunning()) << server.log().toStdString();
    SharedMeetings shared(server);
    MeetingController &meetings = shared.start();
    ASSERT_EQ(meetings.state(), MeetingController::State::recording()) << meetings.state().message.toStdString();

    QProcess player;
    player.setProcessEnvironment(server.environment());
    player.start(QStringLiteral("paplay"),
        {QStringLiteral("--raw"), QStringLiteral("--rate=16000"), QStringLiteral("--channels=1"),
            QStringLiteral("--format=s16le"), QString::fromLatin1(kPhrase)});
    ASSERT_TRUE(waitUntil([&] { return player.state() == QProcess::NotRunning; }, kGenerousMs));
    ASSERT_EQ(player.exitCode(), 0) << player.readAllStandardError().toStdString();
    // The recogniser works behind the audio; give it the phrase's worth of time to catch up.
    waitUntil([&] { return meetings.runningTranscript().join(QLatin1Char(' ')).contains(QLatin1String("forward")); },
        kGenerousMs);

    meetings.stop();
    ASSERT_TRUE(waitUntil([&] { return meetings.state() == MeetingController::State::idle(); }, kGenerousMs));
    ASSERT_TRUE(meetings.lastSession());
    const MeetingSession session = *meetings.lastSession();
    EXPECT_TRUE(session.transcript().contains(QLatin1String("forward"))) << session.transcript().toStdString();
    EXPECT_TRUE(QFile::exists(MeetingStore::folder() + QLatin1Char('/') + MeetingStore::fileName(session.id)));
}

TEST(MeetingEndToEnd, WithoutASoundServerTheCaptureSaysSo)
{
    TemporaryHome home;
    ScopedEnvironment environment;
    // A socket path nobody listens on: what a session without PulseAudio or PipeWire gives.
    environment.set("PULSE_SERVER", QByteArray("unix:") + QFile::encodeName(home.file(QStringLiteral("no-server"))));
    PulseAudioCapture capture;
    std::optional<std::optional<QString>> outcome;
    capture.start([](const PcmBuffer &) {}, [](const QString &) {},
        [&](const std::optional<QString> &failure) { outcome = failure; });
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }, kGenerousMs));
    EXPECT_EQ(outcome->value_or(QString()), "No sound server is running, so there is no system audio to record.");
}

// A sound server without any output device has no monitor to record: the meeting fails with a
// sentence, never the library's "No such entity".
TEST(MeetingEndToEnd, ASoundServerWithoutAnOutputDeviceSaysSoInASentence)
{
    TemporaryHome home;
    PulseAudioServer server;
    ASSERT_TRUE(server.isRunning()) << server.log().toStdString();
    ASSERT_EQ(server.pactl({QStringLiteral("unload-module"), QStringLiteral("module-null-sink")}), 0);
    QByteArray sinks;
    ASSERT_EQ(server.pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")}, &sinks), 0);
    ASSERT_TRUE(sinks.trimmed().isEmpty()) << sinks.toStdString();
    SharedMeetings shared(server);
    EXPECT_EQ(shared.start().state(),
        MeetingController::State::failed(
            "The sound server has no output device, so there is no system audio to record."));
}

TEST(MeetingCaptureFailures, EveryReasonIsASentence)
{
    const struct
    {
        int error;
        bool started;
        const char *sentence;
    } cases[] = {
        {PA_ERR_CONNECTIONREFUSED, false, "No sound server is running, so there is no system audio to record."},
        {PA_ERR_NOENTITY, false, "The sound server has no output device, so there is no system audio to record."},
        {PA_ERR_ACCESS, false, "The sound server did not allow Quillbeam to record the system audio."},
        {PA_ERR_TIMEOUT, false, "The sound server did not answer in time, so the recording could not start."},
        {PA_ERR_KILLED, true, "The sound server stopped, so the recording ended."},
        {PA_ERR_CONNECTIONTERMINATED, false,
            "The sound server closed the connection before the recording could start."},
        {PA_ERR_INTERNAL, false, "The sound server could not record the system audio."},
        {PA_ERR_UNKNOWN, true, "The sound server stopped sending the system audio, so the recording ended."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PulseAudioCapture::failureSentence(c.error, c.started), c.sentence) << c.error;
    // Whatever the code, a whole sentence: a capital first, a full stop last.
    for (int error = 0; error < PA_ERR_MAX; ++error) {
        for (const bool started : {false, true}) {
            const QString sentence = PulseAudioCapture::failureSentence(error, started);
            EXPECT_TRUE(sentence.front().isUpper() && sentence.endsWith(QLatin1Char('.'))) << error;
        }
    }
}
