// Circle to Search end to end: the real program under a private X server, the AI gateway and
// both lookups on a local server, a key in the real vault. A window of large text fills the
// screen; the hot key freezes it, a drag circles the words, the recognised text reaches the
// gateway in the routing prompt and the answer is read back off the screen.
#include "core/Defaults.h"
#include "services/APIKeyVault.h"
#include "services/OpenCodeGoClient.h"
#include "support/FakeHttpServer.h"
#include "support/ProgramHome.h"
#include "support/RenderToPng.h"
#include "support/RunningProgram.h"
#include "support/ScreenText.h"
#include "support/TestEnvironment.h"
#include "support/Wait.h"
#include "support/XvfbSession.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cmath>
#include <gtest/gtest.h>

namespace {

constexpr int kWidth = 1440, kHeight = 900;
constexpr auto kWords = "The quick brown fox";

class CircleSearchProgram : public ::testing::Test
{
protected:
    ~CircleSearchProgram() override
    {
        if (m_words.state() != QProcess::NotRunning) {
            m_words.kill();
            m_words.waitForFinished();
        }
    }

    QString home() const { return m_scratch.filePath(QStringLiteral("home")); }

    // The key goes into the program's own vault: this process stands in its folders for the write.
    bool storeKey(const QProcessEnvironment &environment)
    {
        for (const char *name :
            {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
            m_environment.set(name, environment.value(QLatin1String(name)).toUtf8());
        Defaults::resetStandardForTesting();
        APIKeyVault &vault = APIKeyVault::shared();
        if (!waitUntil([&] { return vault.isLoaded(); }))
            return false;
        vault.store(QStringLiteral("sk-circle-e2e"));
        const bool stored = APIKeyVault::load(vault.service(), vault.account()) == QStringLiteral("sk-circle-e2e");
        APIKeyVault::resetSharedForTesting();
        return stored;
    }

    bool startWords()
    {
        m_words.setProcessEnvironment(xvfb.environment());
        m_words.start(QStringLiteral(QB_BUILD_DIR "/tests/show-text"),
            {QString::fromLatin1(kWords), QString::number(kWidth), QString::number(kHeight)});
        return m_words.waitForStarted()
            && waitUntil([&] { return m_words.readAllStandardOutput().contains("ready"); }, RunningProgram::kWaitMs);
    }

    bool xdotool(const QStringList &arguments) { return xvfb.run(QStringLiteral("xdotool"), arguments) == 0; }

    QImage screenshot()
    {
        return xvfb.grab();
    }

    // The dimmed, frozen screen of the lasso: the white page turns grey in the middle.
    bool lassoShown()
    {
        const QImage image = screenshot();
        return !image.isNull() && qGray(image.pixel(200, 600)) < 230 && qGray(image.pixel(200, 600)) > 120;
    }
    bool pageShown()
    {
        const QImage image = screenshot();
        return !image.isNull() && qGray(image.pixel(200, 600)) > 245;
    }

    // Words read off a part of the screen, light text on the notch's black.
    QString readScreen(const QImage &image, const QRect &area)
    {
        return readLightText(image.copy(area), 2, m_scratch.filePath(QStringLiteral("notch.png")));
    }

    // Where the lasso's stroke and box are drawn, in the accent blue over the dimmed screen.
    QRect lassoInk()
    {
        const QImage image = screenshot();
        QRect ink;
        for (int y = 60; y < image.height(); y += 2) {
            for (int x = 0; x < image.width(); x += 2) {
                const QRgb pixel = image.pixel(x, y);
                if (qBlue(pixel) > 200 && qRed(pixel) < 90 && qGreen(pixel) > 90 && qGreen(pixel) < 180)
                    ink |= QRect(x, y, 1, 1);
            }
        }
        return ink;
    }

    // Drags the pressed pointer through `path`, then until the lasso's box takes in its last
    // point. A loaded program merges motions that come faster than it handles them, so the
    // pointer moves a few points to and fro until the box has grown to the point.
    bool dragThrough(const QList<QPoint> &path)
    {
        QStringList arguments;
        for (const QPoint &point : path)
            arguments << QStringLiteral("mousemove") << QString::number(point.x()) << QString::number(point.y());
        if (!xdotool(arguments))
            return false;
        const QPoint end = path.last();
        int nudge = 0;
        return waitUntil(
            [&] {
                if (lassoInk().adjusted(-4, -4, 4, 4).contains(end))
                    return true;
                nudge = nudge == 0 ? 4 : 0;
                xdotool({QStringLiteral("mousemove"), QString::number(end.x() + nudge), QString::number(end.y())});
                return false;
            },
            RunningProgram::kWaitMs);
    }

    // A closed loop around the words, a quarter at a time.
    bool circleTheWords()
    {
        if (!xdotool({QStringLiteral("mousemove"), QStringLiteral("440"), QStringLiteral("450"),
                QStringLiteral("mousedown"), QStringLiteral("1")}))
            return false;
        for (int quarter = 0; quarter < 4; ++quarter) {
            QList<QPoint> path;
            for (int i = quarter * 6 + 1; i <= quarter * 6 + 6; ++i) {
                const double angle = M_PI + i * 2 * M_PI / 24;
                path << QPoint(
                    int(std::lround(720 + 280 * std::cos(angle))), int(std::lround(450 + 70 * std::sin(angle))));
            }
            if (!dragThrough(path))
                return false;
        }
        return xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    }

    XvfbSession xvfb {QSize(kWidth, kHeight)};
    FakeHttpServer server;
    QTemporaryDir m_scratch;
    ScopedEnvironment m_environment;
    QProcess m_words;
    RunningProgram program;
};

TEST_F(CircleSearchProgram, TheHotKeyCirclesTheWordsAndTheAnswerShowsInTheNotch)
{
    ASSERT_TRUE(xvfb.isRunning());
    server.route(OpenCodeGoClient::kPath,
        HttpResponse::json(QJsonDocument(
            QJsonObject {
                {"choices", QJsonArray {QJsonObject {{"message", QJsonObject {{"content", "Title: Fox\n\nA fox."}}}}}}})
                               .toJson(QJsonDocument::Compact)));
    const QByteArray hosts = R"(,"aiGatewayURL":")" + server.baseUrl().toUtf8() + R"(","instantAnswerURL":")"
        + server.baseUrl().toUtf8() + R"(","encyclopediaURL":")" + server.baseUrl().toUtf8() + "\"";
    QProcessEnvironment base = xvfb.environment();
    base.insert(QStringLiteral("QUILLBEAM_DEBUG"), QStringLiteral("1"));
    const auto environment = programHome(home(), base, hosts);
    ASSERT_TRUE(environment);
    ASSERT_TRUE(storeKey(*environment));

    ASSERT_TRUE(startWords());
    ASSERT_TRUE(program.start(QStringLiteral(QB_BIN_DIR "/quillbeam"), {}, *environment));
    ASSERT_TRUE(program.logged("Quillbeam: started\n")) << program.log().toStdString();

    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("super+shift+2")}));
    ASSERT_TRUE(program.logged("circle search: capturing")) << program.log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return lassoShown(); }, RunningProgram::kWaitMs));
    ASSERT_TRUE(circleTheWords());

    ASSERT_TRUE(server.waitForRequests(1, 60000)) << program.log().toStdString();
    const HttpRequest asked = server.requests().first();
    const QString prompt = QJsonDocument::fromJson(asked.body)["messages"][0]["content"].toString();
    EXPECT_TRUE(prompt.contains(QStringLiteral("quick brown fox"), Qt::CaseInsensitive)) << prompt.toStdString();
    EXPECT_TRUE(prompt.startsWith(QStringLiteral("The user circled a region of their screen.")));
    EXPECT_EQ(asked.header("authorization"), "Bearer sk-circle-e2e");

    ASSERT_TRUE(program.logged("circle search: result")) << program.log().toStdString();
    QString read;
    QImage shot;
    // The small body's full stop is often lost to the reading: its words are what count.
    const bool answered = waitUntil(
        [&] {
            shot = screenshot();
            read = shot.isNull() ? QString() : readScreen(shot, QRect(kWidth / 2 - 330, 0, 660, 560));
            return read.contains(QStringLiteral("Fox")) && read.contains(QStringLiteral("Answer"))
                && read.contains(QStringLiteral("A fox"));
        },
        // Each reading is a tesseract run, slow on a busy machine.
        RunningProgram::kWaitMs * 4);
    QDir().mkpath(picturesDir());
    shot.save(picturesDir() + QStringLiteral("/circle-search-program-answer.png"));
    EXPECT_TRUE(answered) << read.toStdString();

    // A new search over the open answer freezes what lies under the panel, not the panel.
    const QPoint inPanel(kWidth / 2, 300);
    const QImage before = screenshot();
    ASSERT_LT(qGray(before.pixel(inPanel)), 80) << "the answer panel is still open";
    program.forgetLog();
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("super+shift+2")}));
    ASSERT_TRUE(program.logged("circle search: capturing")) << program.log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return lassoShown(); }, RunningProgram::kWaitMs));
    const QImage frozen = screenshot();
    EXPECT_GT(qGray(frozen.pixel(inPanel)), 120) << "the dimmed page, where the panel was";

    // Escape while circling returns to idle, and the page shows again.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    EXPECT_TRUE(program.logged("circle search: idle")) << program.log().toStdString();
    EXPECT_TRUE(waitUntil([&] { return pageShown(); }, RunningProgram::kWaitMs));
    EXPECT_EQ(server.requests().size(), 1);
}

} // namespace
