// The real program's clipboard history on a private X server: xclip and a small owner of the
// clipboard copy as other programs would, and the stored history is read from the
// preferences file.
#include "support/ProgramHome.h"
#include "support/RunningProgram.h"
#include "support/Wait.h"
#include "support/XvfbSession.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class ClipboardProgram : public ::testing::Test
{
protected:
    ~ClipboardProgram() override
    {
        for (QProcess *owner : {&m_xclip, &m_offer}) {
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

    // xclip owns the clipboard with `text` until another program takes it.
    bool xclip(const QByteArray &text)
    {
        m_xclip.kill();
        m_xclip.waitForFinished();
        m_xclip.setProcessEnvironment(xvfb.environment());
        m_xclip.start(QStringLiteral("xclip"),
            {QStringLiteral("-quiet"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                QStringLiteral("-i")});
        if (!m_xclip.waitForStarted())
            return false;
        m_xclip.write(text);
        m_xclip.closeWriteChannel();
        return waitUntil([&] { return clipboardText() == text; });
    }

    // What a third program reads from the clipboard now.
    QByteArray clipboardText()
    {
        QByteArray out;
        xvfb.run(QStringLiteral("xclip"),
            {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")}, &out);
        return out;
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
    QProcess m_xclip;
    QProcess m_offer;
};

} // namespace

TEST_F(ClipboardProgram, RecordsCopiesButNeitherTheLaunchTextNorASecret)
{
    ASSERT_TRUE(xvfb.isRunning());
    ASSERT_TRUE(xclip("there at launch"));
    ASSERT_TRUE(startProgram()) << m_program.log().toStdString();

    // A password manager's copy: text plus KDE's hint.
    m_offer.setProcessEnvironment(xvfb.environment());
    m_offer.start(QStringLiteral(QB_BUILD_DIR "/tests/offer-clipboard"),
        {QStringLiteral("hunter2"), QStringLiteral("x-kde-passwordManagerHint=secret")});
    ASSERT_TRUE(waitUntil([&] { return m_offer.canReadLine(); })) << m_offer.readAllStandardError().toStdString();
    ASSERT_EQ(clipboardText(), "hunter2");
    // Several polls go by without a recording (nothing else can tell that none will come).
    EXPECT_FALSE(waitUntil([&] { return !history().isEmpty(); }, 2000)) << history().join(u',').toStdString();

    ASSERT_TRUE(xclip("  hello \n"));
    EXPECT_TRUE(waitUntil([&] { return !history().isEmpty(); }, RunningProgram::kWaitMs));
    EXPECT_EQ(history(), QStringList {QStringLiteral("hello")});
    EXPECT_EQ(QFile::permissions(m_preferences).toInt() & 0x0077, 0) << "the preferences file is private";
    EXPECT_FALSE(m_program.log().contains("hunter2"));
    EXPECT_FALSE(m_program.log().contains("hello"));
}
