// The real program's clipboard history on a private X server: xclip and a small owner of the
// clipboard copy as other programs would, and the stored history is read from the
// preferences file. An owner that never answers holds up neither the program nor later copies,
// and a large copy from a starved owner outlives the program's reading of it.
#include "platform/SingleInstance.h"
#include "support/ClipboardOwner.h"
#include "support/OwnWait.h"
#include "support/ProcessThrottle.h"
#include "support/ProgramHome.h"
#include "support/RunningProgram.h"
#include "support/Wait.h"
#include "support/XvfbSession.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

namespace {

class ClipboardProgram : public ::testing::Test
{
protected:
    ~ClipboardProgram() override
    {
        for (QProcess *owner : {&m_offer, &m_silent}) {
            owner->kill();
            owner->waitForFinished();
        }
    }

    bool startProgram()
    {
        QProcessEnvironment base = xvfb.environment();
        base.insert(QStringLiteral("QUILLBEAM_DEBUG"), QStringLiteral("1"));
        const auto environment
            = programHome(m_scratch.filePath(QStringLiteral("home")), base, ",\"showClipboard\":true");
        if (!environment)
            return false;
        m_preferences = environment->value(QStringLiteral("XDG_CONFIG_HOME"))
            + QStringLiteral("/quillbeam/com.quillbeam.app.json");
        return m_program.start(QStringLiteral(QB_BIN_DIR "/quillbeam"), {}, *environment)
            && m_program.logged("Quillbeam: started\n");
    }

    QStringList history()
    {
        QFile file(m_preferences);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QString stored = QJsonDocument::fromJson(file.readAll()).object().value("clipboardHistory").toString();
        QStringList texts;
        for (const QJsonValue &entry : QJsonDocument::fromJson(stored.toUtf8()).array())
            texts << entry.toObject().value("text").toString();
        return texts;
    }

    XvfbSession xvfb;
    QTemporaryDir m_scratch;
    RunningProgram m_program;
    QString m_preferences;
    ClipboardOwner m_xclip {xvfb};
    QProcess m_offer;
    QProcess m_silent;
};

// The time the program takes to answer one post on its debug channel, as a method call, less
// the time its main thread (process `pid`) stood ready without a core meanwhile.
qint64 debugAnswerMs(const QString &display, qint64 pid)
{
    QDBusMessage call = QDBusMessage::createMethodCall(SingleInstance::busName(display),
        QStringLiteral("/com/quillbeam/debug"), QStringLiteral("com.quillbeam.debug"), QStringLiteral("Post"));
    call << QVariantMap {{QStringLiteral("action"), QStringLiteral("preview-status")}};
    const OwnWait took(pid);
    const QDBusMessage answer = QDBusConnection::sessionBus().call(call, QDBus::Block, RunningProgram::kWaitMs);
    return answer.type() == QDBusMessage::ReplyMessage ? took.ownMs() : -1;
}

} // namespace

TEST_F(ClipboardProgram, RecordsCopiesButNeitherTheLaunchTextNorASecret)
{
    ASSERT_TRUE(xvfb.isRunning());
    ASSERT_TRUE(m_xclip.own("there at launch"));
    ASSERT_TRUE(startProgram()) << m_program.log().toStdString();

    // A password manager's copy: text plus KDE's hint.
    m_offer.setProcessEnvironment(xvfb.environment());
    m_offer.start(QStringLiteral(QB_BUILD_DIR "/tests/offer-clipboard"),
        {QStringLiteral("hunter2"), QStringLiteral("x-kde-passwordManagerHint=secret")});
    ASSERT_TRUE(waitUntil([&] { return m_offer.canReadLine(); })) << m_offer.readAllStandardError().toStdString();
    ASSERT_EQ(m_xclip.read(), "hunter2");
    // Several polls go by without a recording (nothing else can tell that none will come).
    EXPECT_FALSE(waitUntil([&] { return !history().isEmpty(); }, 2000)) << history().join(u',').toStdString();

    ASSERT_TRUE(m_xclip.own("  hello \n"));
    EXPECT_TRUE(waitUntil([&] { return !history().isEmpty(); }, RunningProgram::kWaitMs));
    EXPECT_EQ(history(), QStringList {QStringLiteral("hello")});
    EXPECT_EQ(QFile::permissions(m_preferences).toInt() & 0x0077, 0) << "the preferences file is private";
    EXPECT_FALSE(m_program.log().contains("hunter2"));
    EXPECT_FALSE(m_program.log().contains("hello"));
}

TEST_F(ClipboardProgram, AnOwnerThatNeverAnswersHoldsUpNeitherTheProgramNorLaterCopies)
{
    ASSERT_TRUE(xvfb.isRunning());
    ASSERT_TRUE(startProgram()) << m_program.log().toStdString();
    ASSERT_TRUE(m_program.logged("Quillbeam: debug channel armed\n")) << m_program.log().toStdString();
    ASSERT_GE(debugAnswerMs(xvfb.display(), m_program.processId()), 0);

    // CLIPBOARD and PRIMARY taken again every half second, and no request ever answered.
    m_silent.setProcessEnvironment(xvfb.environment());
    m_silent.start(QStringLiteral(QB_BUILD_DIR "/tests/silent-clipboard-owner"), {QStringLiteral("500")});
    ASSERT_TRUE(waitUntil([&] { return m_silent.canReadLine(); })) << m_silent.readAllStandardError().toStdString();
    ASSERT_EQ(m_silent.readLine(), "owning\n");
    // One probe after each taking, so the polls and the readings they start overlap them.
    QList<qint64> answers;
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(waitUntil([&] { return m_silent.canReadLine(); }, RunningProgram::kWaitMs));
        ASSERT_EQ(m_silent.readLine(), "taken\n");
        answers << debugAnswerMs(xvfb.display(), m_program.processId());
    }
    std::sort(answers.begin(), answers.end());
    EXPECT_GE(answers.first(), 0) << "every post answered";
    // Before, each poll waited out Qt's clipboard time-out on the main thread (14 s stalls).
    EXPECT_LT(answers.at(answers.size() / 2), 500);
    EXPECT_LT(answers.last(), 2000);
    EXPECT_TRUE(history().isEmpty()) << history().join(u',').toStdString();

    // Once another program copies, the copy is read and recorded as ever.
    m_silent.kill();
    m_silent.waitForFinished();
    ASSERT_TRUE(m_xclip.own("after the silence"));
    EXPECT_TRUE(waitUntil([&] { return !history().isEmpty(); }, RunningProgram::kWaitMs));
    EXPECT_EQ(history(), QStringList {QStringLiteral("after the silence")});
}

TEST_F(ClipboardProgram, LargeCopiesFromAStarvedOwnerOutliveTheProgramsReadingAndReachAThirdProgramWhole)
{
    ASSERT_TRUE(xvfb.isRunning());
    ASSERT_TRUE(startProgram()) << m_program.log().toStdString();
    // More than a reading keeps, handed over by an owner that runs 5 % of the time while the
    // program reads: the program reads the start, or gives the reading up, and never ends the
    // copy. A small one stays starved while the third program reads it too; a starved owner's
    // larger copies take longer than a test may, so that owner runs freely again first.
    const struct
    {
        int megabytes;
        bool starvedThroughout;
    } copies[] = {{5, true}, {20, false}, {100, false}};
    for (const auto &c : copies) {
        SCOPED_TRACE(c.megabytes);
        const QByteArray copied = QByteArray("a large copy ").repeated(c.megabytes * 1000 * 1000 / 13);
        // A bound for a copy held up for good; a starved owner's pieces come at its own pace.
        const int bound = RunningProgram::kWaitMs * std::max(1, c.megabytes / 10);
        m_program.forgetLog();
        ASSERT_TRUE(m_xclip.own(copied));
        std::optional<ProcessThrottle> starved(std::in_place, m_xclip.processId(), 5, 100);
        ASSERT_TRUE(m_program.logged("clipboard: a copy ", bound)) << m_program.log().toStdString();
        if (!c.starvedThroughout)
            starved.reset();
        // xclip serves one reader at a time and drops the others' requests meanwhile: a
        // transfer the program gave up is taken to its end first.
        if (m_program.log().contains("clipboard: a transfer given up goes on")) {
            EXPECT_TRUE(m_program.logged("clipboard: the transfers given up have ended", bound))
                << m_program.log().toStdString();
        }
        ASSERT_TRUE(m_xclip.isRunning());
        const QByteArray third = m_xclip.readWhole(bound);
        EXPECT_EQ(third.size(), copied.size());
        EXPECT_TRUE(third == copied);
        starved.reset();
        // Nor asked for again: a third program alone reads it, whole, and the owner lives on.
        EXPECT_TRUE(m_xclip.readWhole(bound) == copied);
        EXPECT_TRUE(m_xclip.isRunning());
        EXPECT_EQ(m_program.log().count("clipboard: a copy "), 1) << m_program.log().toStdString();
        // The clipboard is nobody's before the next copy, and the program has read that too.
        m_program.forgetLog();
        m_xclip.release();
        ASSERT_TRUE(m_program.logged("clipboard: a copy ")) << m_program.log().toStdString();
    }
}
