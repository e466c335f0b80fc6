// The real program under a private X server with the stocks widget on, asked for quotes from a
// local server whose answer, within every limit of a web answer, names the company in 15 MB:
// the name is kept cut, and the Nook opens and closes with the main thread answering promptly.
#include "DebugAnswer.h"
#include "ProgramDriver.h"
#include "core/TextBounds.h"
#include "support/FakeHttpServer.h"
#include "support/StocksFixtures.h"

namespace {

class StocksLongNameProgram : public ProgramDriver
{
protected:
    // The quote's line of the stocks report, once there is one.
    QString quoteLine()
    {
        QString line;
        waitUntil(
            [&] {
                program.forgetLog();
                send(QStringLiteral("stocks-status"));
                if (!program.logged("ticker=", 5000))
                    return false;
                for (const QString &entry : QString::fromUtf8(program.log()).split(QLatin1Char('\n'))) {
                    if (entry.contains(QLatin1String("AAPL ")) && entry.contains(QLatin1String(" price=")))
                        line = entry;
                }
                return !line.isEmpty();
            },
            RunningProgram::kWaitMs);
        return line;
    }
};

// The chart answer of the stocks fixtures with its company name replaced.
QByteArray chartNamed(const QString &name)
{
    QJsonObject root = QJsonDocument::fromJson(afterHoursChart("AAPL", 189.5, 190.12)).object();
    QJsonObject chart = root[QStringLiteral("chart")].toObject();
    QJsonArray results = chart[QStringLiteral("result")].toArray();
    QJsonObject result = results.first().toObject();
    QJsonObject meta = result[QStringLiteral("meta")].toObject();
    meta[QStringLiteral("longName")] = name;
    result[QStringLiteral("meta")] = meta;
    results[0] = result;
    chart[QStringLiteral("result")] = results;
    root[QStringLiteral("chart")] = chart;
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

} // namespace

TEST_F(StocksLongNameProgram, AFifteenMegabyteCompanyNameIsCutAndTheNookStillOpensAndClosesPromptly)
{
    FakeHttpServer server;
    const QByteArray answer = chartNamed(QString(15 * 1000 * 1000, u'N'));
    ASSERT_LT(answer.size(), 16 * 1024 * 1024) << "within the size a web answer may have";
    server.route("/v8/finance/chart/AAPL", HttpResponse::json(answer));
    ASSERT_NO_FATAL_FAILURE(start(R"(,"showStocks":true,"stockSymbols":["AAPL"],"showBatteryIndicator":false,)"
                                  R"("stocksServiceURL":")"
        + server.baseUrl().toUtf8() + "\""));

    const QString line = quoteLine();
    ASSERT_FALSE(line.isEmpty()) << program.log().toStdString();
    const QString kept(TextBounds::maxClusters(TextBounds::Kind::Name), u'N');
    EXPECT_TRUE(line.contains(QLatin1String("AAPL ") + kept + QLatin1String(" price=")))
        << line.left(400).toStdString();

    // Each opening and closing lays out and draws the stocks card with the name: the reports
    // asked for during and after it wait behind that work.
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        for (const char *action : {"open-nook", "close"}) {
            SCOPED_TRACE(action);
            send(QString::fromLatin1(action));
            const std::optional<qint64> slowest = DebugAnswer::slowestWhile(
                program, [&] { send(QStringLiteral("media")); }, [] { return true; }, 6);
            ASSERT_TRUE(slowest) << "the debug channel stopped answering";
            EXPECT_LT(*slowest, DebugAnswer::kPromptMs);
        }
    }
    EXPECT_EQ(program.wholeLog().count("opened (nook)"), 4) << program.log().toStdString();
    keep(screenshot(), QStringLiteral("stocks-long-name-closed"));
}
