// Memory and time of hostile web answers to the widgets' JSON fetch, from a local server:
// 100 MB of JSON made as it is sent (far over the cap), 15 MiB of tiny arrays (under the cap,
// four million containers) and an endless chunked answer of 2-byte chunks. Counters: the peak
// resident size of the process, the CPU time of the process for the fetch, and the main
// thread's longest stall (the largest gap between ticks of a 5 ms timer while the fetch runs).
#include "services/HttpJson.h"

#include "QtBenchmarkMain.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <ctime>
#include <memory>
#include <sys/resource.h>

namespace {

enum class Answer { Huge, TinyArrays, ChunkedDrip };

constexpr qint64 kHugeBytes = 100 * 1000 * 1000;
constexpr qint64 kTinyArrayCount = 15 * 1024 * 1024 / 4;

// Answers every request with one hostile answer, writing a block only when the last one left.
class HostileServer : public QObject
{
public:
    explicit HostileServer(Answer answer)
        : m_answer(answer)
    {
    }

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
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            if (!socket->readAll().contains("\r\n\r\n") || socket->property("sending").toBool())
                return;
            socket->setProperty("sending", true);
            switch (m_answer) {
            case Answer::Huge:
                send(socket, "", QByteArray(64 * 1024, ' '), kHugeBytes);
                break;
            case Answer::TinyArrays: {
                // "[[0],[0],…,[0]]" as one body with its length.
                QByteArray body = "[" + QByteArray("[0],").repeated(kTinyArrayCount) + "[0]]";
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                    + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n");
                socket->write(body);
                break;
            }
            case Answer::ChunkedDrip:
                // Each 2-byte chunk written on its own, as fast as the reader takes them.
                socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                send(socket, "Transfer-Encoding: chunked\r\n", QByteArray("2\r\n[]\r\n"), -1);
                break;
            }
        });
    }

    // Writes `block` again each time the last one left, `total` bytes in all (-1: for ever).
    static void send(QTcpSocket *socket, const QByteArray &header, const QByteArray &block, qint64 total)
    {
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n" + header + "Connection: close\r\n\r\n");
        auto left = std::make_shared<qint64>(total);
        auto more = [socket, left, block] {
            if (socket->bytesToWrite() > 0)
                return;
            if (*left == 0) {
                socket->disconnectFromHost();
                return;
            }
            if (*left > 0)
                *left = std::max<qint64>(0, *left - block.size());
            socket->write(block);
        };
        connect(socket, &QTcpSocket::bytesWritten, socket, more);
        more();
    }

    Answer m_answer;
    QTcpServer *m_server = nullptr;
};

double peakResidentMiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

double processCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

void fetchHostile(benchmark::State &state, Answer answer)
{
    QThread thread;
    auto *server = new HostileServer(answer);
    server->moveToThread(&thread);
    thread.start();
    quint16 port = 0;
    QMetaObject::invokeMethod(
        server, [&] { port = server->listen(); }, Qt::BlockingQueuedConnection);
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/answer").arg(port));
    QObject context;
    state.counters["before_rss_MiB"] = peakResidentMiB();
    qint64 longestStallMs = 0;
    double cpuSeconds = 0;
    QString outcome;
    for (auto _ : state) {
        QEventLoop loop;
        QElapsedTimer sinceTick;
        QTimer ticks;
        QObject::connect(
            &ticks, &QTimer::timeout, [&] { longestStallMs = std::max(longestStallMs, sinceTick.restart()); });
        ticks.start(5);
        sinceTick.start();
        const double cpuBefore = processCpuSeconds();
        HttpJson::get(url, &context, [&](const HttpJson::Outcome &result) {
            outcome = result ? QStringLiteral("JSON") : HttpJson::toString(result.error());
            loop.quit();
        });
        loop.exec();
        cpuSeconds += processCpuSeconds() - cpuBefore;
    }
    state.counters["peak_rss_MiB"] = peakResidentMiB();
    state.counters["cpu_s"] = cpuSeconds / double(state.iterations());
    state.counters["longest_stall_ms"] = double(longestStallMs);
    state.SetLabel(outcome.toStdString());
    QMetaObject::invokeMethod(
        server, [server] { delete server; }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
}

} // namespace

static void HugeJsonAnswer(benchmark::State &state)
{
    fetchHostile(state, Answer::Huge);
}
BENCHMARK(HugeJsonAnswer)->Unit(benchmark::kMillisecond)->Iterations(3);

static void TinyArraysUnderTheCap(benchmark::State &state)
{
    fetchHostile(state, Answer::TinyArrays);
}
BENCHMARK(TinyArraysUnderTheCap)->Unit(benchmark::kMillisecond)->Iterations(1);

// Ends at the 30 s deadline at the latest.
static void EndlessTwoByteChunks(benchmark::State &state)
{
    fetchHostile(state, Answer::ChunkedDrip);
}
BENCHMARK(EndlessTwoByteChunks)->Unit(benchmark::kMillisecond)->Iterations(1);

QB_BENCHMARK_MAIN_WITH_QT()
