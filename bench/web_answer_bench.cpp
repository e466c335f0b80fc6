// Memory and time of a web answer far larger than its cap: a local server sends 100 MB of
// JSON, made as it is sent, to the widgets' JSON fetch. The peak resident size of the
// process is reported as a counter; it should stay near the 16 MiB cap plus the program.
#include "services/HttpJson.h"

#include "QtBenchmarkMain.h"
#include <QCoreApplication>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <benchmark/benchmark.h>
#include <memory>
#include <sys/resource.h>

namespace {

constexpr qint64 kAnswerBytes = 100 * 1000 * 1000;

// Answers every request with kAnswerBytes of blanks, writing a chunk only when the last left.
class HugeServer : public QObject
{
public:
    quint16 listen()
    {
        m_server = new QTcpServer(this);
        m_server->listen(QHostAddress::LocalHost, 0);
        connect(m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server->nextPendingConnection())
                serve(socket);
        });
        return m_server->serverPort();
    }

private:
    void serve(QTcpSocket *socket)
    {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            if (!socket->readAll().contains("\r\n\r\n") || socket->property("sending").toBool())
                return;
            socket->setProperty("sending", true);
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n");
            auto left = std::make_shared<qint64>(kAnswerBytes);
            const QByteArray chunk(64 * 1024, ' ');
            auto more = [socket, left, chunk] {
                if (socket->bytesToWrite() > 0)
                    return;
                if (*left <= 0) {
                    socket->disconnectFromHost();
                    return;
                }
                *left -= chunk.size();
                socket->write(chunk);
            };
            connect(socket, &QTcpSocket::bytesWritten, socket, more);
            more();
        });
    }

    QTcpServer *m_server = nullptr;
};

double peakResidentMiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

} // namespace

static void HugeJsonAnswer(benchmark::State &state)
{
    QThread thread;
    auto *server = new HugeServer;
    server->moveToThread(&thread);
    thread.start();
    quint16 port = 0;
    QMetaObject::invokeMethod(
        server, [&] { port = server->listen(); }, Qt::BlockingQueuedConnection);
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/answer").arg(port));
    QObject context;
    state.counters["before_rss_MiB"] = peakResidentMiB();
    for (auto _ : state) {
        QEventLoop loop;
        HttpJson::get(url, &context, [&loop](const HttpJson::Outcome &outcome) {
            benchmark::DoNotOptimize(outcome.hasValue());
            loop.quit();
        });
        loop.exec();
    }
    state.counters["peak_rss_MiB"] = peakResidentMiB();
    QMetaObject::invokeMethod(
        server, [server] { delete server; }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
}
BENCHMARK(HugeJsonAnswer)->Unit(benchmark::kMillisecond)->Iterations(3);

QB_BENCHMARK_MAIN_WITH_QT()
