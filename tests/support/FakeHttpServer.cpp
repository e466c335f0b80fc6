/*
 * Runs a small HTTP server on a thread of its own, with a worker that owns the sockets. The worker
 * collects bytes until a request is whole, has FakeHttpServer record it and pick a response, then
 * writes that response in the manner its kind asks for. Routes, the default response and the
 * request list are shared with the test under m_mutex, while the count of huge bytes is atomic.
 * The constructor waits until the worker has tried to listen, so the port is settled when it
 * returns.
 */
#include "support/FakeHttpServer.h"

#include "support/Wait.h"

#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSemaphore>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

namespace {

// Both members are null when makeIdentity fails, and also for a plain server, which never fills
// them.
struct Identity
{
    QSslCertificate certificate;
    QSslKey key;
};

// A fresh self-signed certificate for 127.0.0.1, made by the openssl program.
Identity makeIdentity()
{
    QTemporaryDir folder;
    const QString keyPath = folder.filePath(QStringLiteral("key.pem"));
    const QString certificatePath = folder.filePath(QStringLiteral("certificate.pem"));
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    openssl.start(QStringLiteral("openssl"),
        {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
            QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
            QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
            QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost"),
            QStringLiteral("-keyout"), keyPath, QStringLiteral("-out"), certificatePath});
    // Also reached when openssl cannot be started, since waitForFinished then returns false.
    if (!openssl.waitForFinished(kFaultWaitMs) || openssl.exitCode() != 0)
        return Identity();
    QFile keyFile(keyPath);
    QFile certificateFile(certificatePath);
    if (!keyFile.open(QIODevice::ReadOnly) || !certificateFile.open(QIODevice::ReadOnly))
        return Identity();
    // Both files are read in full here, because the temporary folder is deleted with them on
    // return.
    return {QSslCertificate(certificateFile.readAll(), QSsl::Pem), QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem)};
}

} // namespace

QByteArray HttpRequest::header(const QByteArray &name) const
{
    // Stored names are already in lower case, so only the name asked for needs converting. The
    // first match wins, and a missing header gives the same empty result as an empty one.
    const QByteArray lower = name.toLower();
    for (const auto &[key, value] : headers) {
        if (key == lower)
            return value;
    }
    return {};
}

HttpResponse HttpResponse::json(const QByteArray &body, int status)
{
    HttpResponse response;
    response.status = status;
    response.body = body;
    return response;
}

HttpResponse HttpResponse::fixture(const QString &name, const QByteArray &contentType)
{
    QFile file(FakeHttpServer::fixturePath(name));
    HttpResponse response;
    response.contentType = contentType;
    if (file.open(QIODevice::ReadOnly))
        response.body = file.readAll();
    else
        response.status = 500;
    return response;
}

HttpResponse HttpResponse::withStatus(int status, const QByteArray &body)
{
    HttpResponse response;
    response.status = status;
    response.body = body;
    response.contentType = "text/plain";
    return response;
}

HttpResponse HttpResponse::stall()
{
    HttpResponse response;
    response.kind = Kind::Stall;
    return response;
}

HttpResponse HttpResponse::junk()
{
    HttpResponse response;
    response.kind = Kind::Junk;
    return response;
}

HttpResponse HttpResponse::drip(const QByteArray &body, int intervalMs, const QByteArray &contentType)
{
    // Starts from json() for the body and status 200, then replaces the content type.
    HttpResponse response = json(body);
    response.kind = Kind::Drip;
    response.contentType = contentType;
    response.dripIntervalMs = intervalMs;
    return response;
}

HttpResponse HttpResponse::huge(qint64 bytes, bool announceLength, char fill)
{
    HttpResponse response;
    response.kind = Kind::Huge;
    // The body stays empty; sendHuge makes the bytes from this count and the fill character.
    response.hugeBytes = bytes;
    response.announceLength = announceLength;
    response.fill = fill;
    return response;
}

HttpResponse HttpResponse::retryAfter(int status, const QByteArray &retryAfter)
{
    HttpResponse response = withStatus(status);
    response.headers.append({"Retry-After", retryAfter});
    return response;
}

// Lives in the server thread; parses requests and writes answers.
class FakeHttpWorker : public QObject
{
public:
    explicit FakeHttpWorker(FakeHttpServer *owner)
        : m_owner(owner)
    {
    }

    // Over TLS when `identity` holds a certificate.
    quint16 listen(const Identity &identity)
    {
        if (identity.certificate.isNull()) {
            m_server = new QTcpServer(this);
        } else {
            auto *server = new QSslServer(this);
            QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
            configuration.setLocalCertificate(identity.certificate);
            configuration.setPrivateKey(identity.key);
            configuration.setPeerVerifyMode(QSslSocket::VerifyNone); // clients show no certificate
            server->setSslConfiguration(configuration);
            m_server = server;
        }
        // Port 0 lets the system choose a free one, which serverPort() then reports.
        if (!m_server->listen(QHostAddress::LocalHost, 0))
            return 0;
        // Over TLS a connection is pending only once its handshake is done.
        connect(m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket *socket = m_server->nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                // A request may have come with the end of the handshake.
                if (socket->bytesAvailable() > 0)
                    readFrom(socket);
            }
        });
        return m_server->serverPort();
    }

private:
    // Called again for each piece that arrives; the bytes so far are kept in a property on the
    // socket, and nothing is recorded until the headers and the announced body are complete.
    void readFrom(QTcpSocket *socket)
    {
        QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
        socket->setProperty("buffer", buffer);
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        HttpRequest request;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        // For "GET /a?x=1 HTTP/1.1" the method is "GET", the path "/a" and the query "x=1".
        // value() gives an empty string for a missing part, where an index would be out of range.
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        const QByteArray target = first.value(1);
        const qsizetype question = target.indexOf('?');
        request.path = question < 0 ? target : target.left(question);
        request.query = question < 0 ? QByteArray() : target.mid(question + 1);
        qsizetype contentLength = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = lines[i].left(colon).trimmed().toLower();
            const QByteArray value = lines[i].mid(colon + 1).trimmed();
            request.headers.append({name, value});
            if (name == "content-length")
                contentLength = value.toLongLong();
        }
        // The 4 is the blank line's "\r\n\r\n". With headerEnd at 40 and a Content-Length of 5,
        // the request is whole at 49 bytes. Without that header the length is 0 and the headers
        // alone are enough.
        if (buffer.size() < headerEnd + 4 + contentLength)
            return;
        request.body = buffer.mid(headerEnd + 4, contentLength);
        // Drops whatever followed the body as well, so a second request sent in the same burst is
        // not answered.
        socket->setProperty("buffer", QByteArray());
        // responseFor records the request before anything is written, so a stalled or delayed
        // request is counted too.
        answer(socket, m_owner->responseFor(request));
    }

    void answer(QTcpSocket *socket, const HttpResponse &response)
    {
        switch (response.kind) {
        case HttpResponse::Kind::Stall:
            return; // keep the connection open and say nothing
        case HttpResponse::Kind::Close:
            socket->disconnectFromHost();
            return;
        case HttpResponse::Kind::Junk:
            socket->write("\x01\x02 this is not HTTP \xff\xfe\r\n\r\n");
            socket->disconnectFromHost();
            return;
        case HttpResponse::Kind::Drip:
            drip(socket, response);
            return;
        case HttpResponse::Kind::Huge:
            sendHuge(socket, response);
            return;
        case HttpResponse::Kind::Answer:
            break;
        }
        const QByteArray bytes = head(response, response.body.size()) + response.body;
        if (response.delayMs > 0) {
            // With the socket as context, the timer does nothing if the client has hung up and the
            // socket is gone.
            QTimer::singleShot(response.delayMs, socket, [socket, bytes] {
                socket->write(bytes);
                socket->disconnectFromHost();
            });
            return;
        }
        socket->write(bytes);
        // Closes only after the buffered bytes are written, so the answer is not cut short.
        socket->disconnectFromHost();
    }

    // The status line and headers, with a length unless it is negative.
    static QByteArray head(const HttpResponse &response, qint64 length)
    {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\n";
        head += "Content-Type: " + response.contentType + "\r\n";
        if (length >= 0)
            head += "Content-Length: " + QByteArray::number(length) + "\r\n";
        head += "Connection: close\r\n";
        for (const auto &[name, value] : response.headers)
            head += name + ": " + value + "\r\n";
        return head + "\r\n";
    }

    // The first byte leaves one interval after the head, and the close comes one interval after
    // the last byte. A 3-byte body at 1000 ms sends at 1, 2 and 3 seconds and closes at 4.
    void drip(QTcpSocket *socket, const HttpResponse &response)
    {
        socket->write(head(response, response.body.size()));
        // Owned by the socket, so a client that hangs up early ends the drip.
        auto *timer = new QTimer(socket);
        auto sent = std::make_shared<qsizetype>(0);
        // The body is copied into the lambda because the response does not outlive this call.
        QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, sent, body = response.body] {
            if (*sent >= body.size()) {
                timer->stop();
                socket->disconnectFromHost();
                return;
            }
            socket->write(body.mid((*sent)++, 1));
        });
        timer->start(response.dripIntervalMs);
    }

    // Writes the next chunk only once the last one left, so neither side holds much.
    void sendHuge(QTcpSocket *socket, const HttpResponse &response)
    {
        static constexpr qint64 kChunkBytes = 64 * 1024;
        socket->write(head(response, response.announceLength ? response.hugeBytes : -1));
        // Shared because connect() stores a copy of the lambda; that copy and the direct call
        // below must count down the same number.
        auto left = std::make_shared<qint64>(response.hugeBytes);
        const QByteArray chunk(kChunkBytes, response.fill);
        auto more = [this, socket, left, chunk] {
            // bytesWritten also comes after partial writes, so this waits until the buffer is
            // empty.
            if (socket->bytesToWrite() > 0)
                return;
            if (*left <= 0) {
                socket->disconnectFromHost();
                return;
            }
            // The last chunk may be short: 150 KB goes out as 64, 64 and 22 KB, and the next call
            // finds nothing left and closes.
            const qint64 size = qMin(*left, kChunkBytes);
            *left -= size;
            socket->write(chunk.constData(), size);
            m_owner->m_hugeBytesSent += size;
        };
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, more);
        // If the head is still buffered this returns at once, and the head's own bytesWritten
        // starts the first chunk.
        more();
    }

    FakeHttpServer *m_owner;
    QTcpServer *m_server = nullptr;
};

FakeHttpServer::FakeHttpServer(Transport transport)
    : m_transport(transport)
{
    Identity identity;
    if (transport == Transport::Tls) {
        identity = makeIdentity();
        // Leaves before the thread starts, so the port stays 0. Going on with a null certificate
        // would make listen() serve plain HTTP.
        if (identity.certificate.isNull() || identity.key.isNull())
            return;
        m_certificate = identity.certificate;
    }
    auto *worker = new FakeHttpWorker(this);
    worker->moveToThread(&m_thread);
    // The worker has no parent, so this is what deletes it, along with its server and sockets, as
    // the thread ends.
    QObject::connect(&m_thread, &QThread::finished, worker, &QObject::deleteLater);
    m_thread.start();
    // Blocks until listen() has run on the server thread, so m_port is written before anyone can
    // read it and needs no lock. The call needs the thread started above, or it would wait
    // forever.
    QMetaObject::invokeMethod(
        worker, [this, worker, identity] { m_port = worker->listen(identity); }, Qt::BlockingQueuedConnection);
}

FakeHttpServer::~FakeHttpServer()
{
    // Waits for the thread to end before the members go, since the worker uses them through
    // m_owner. If the thread was never started, both calls return at once.
    m_thread.quit();
    m_thread.wait();
}

QString FakeHttpServer::baseUrl() const
{
    return (
        m_transport == Transport::Tls ? QStringLiteral("https://127.0.0.1:%1") : QStringLiteral("http://127.0.0.1:%1"))
        .arg(m_port);
}

TrustedCertificate::TrustedCertificate(const QSslCertificate &certificate)
    : m_previous(QSslConfiguration::defaultConfiguration())
{
    // Works on a copy, so m_previous can be put back unchanged. Sockets that already exist keep
    // their settings. Nested instances must end in reverse order, or an outer one's certificate is
    // restored after it should be gone.
    QSslConfiguration configuration = m_previous;
    configuration.addCaCertificate(certificate);
    QSslConfiguration::setDefaultConfiguration(configuration);
}

TrustedCertificate::~TrustedCertificate()
{
    QSslConfiguration::setDefaultConfiguration(m_previous);
}

void FakeHttpServer::route(const QByteArray &path, const HttpResponse &response)
{
    QMutexLocker lock(&m_mutex);
    // Replaces an earlier response for the same path; requests already answered are not affected.
    m_routes[path] = response;
}

void FakeHttpServer::setDefault(const HttpResponse &response)
{
    QMutexLocker lock(&m_mutex);
    m_default = response;
}

QList<HttpRequest> FakeHttpServer::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

bool FakeHttpServer::waitForRequests(int count, int timeoutMs) const
{
    // Polls through requests(), which takes the lock anew each time, so the worker can record in
    // between.
    return waitUntil([this, count] { return requests().size() >= count; }, timeoutMs);
}

QString FakeHttpServer::fixturePath(const QString &name)
{
    return QStringLiteral(QB_SOURCE_DIR "/tests/support/fixtures/") + name;
}

HttpResponse FakeHttpServer::responseFor(const HttpRequest &request)
{
    QMutexLocker lock(&m_mutex);
    m_requests.append(request);
    auto it = m_routes.find(request.path);
    // Returns a copy, so the worker writes it after the lock is released, and a later route()
    // cannot change an answer under way.
    return it == m_routes.end() ? m_default : it->second;
}
