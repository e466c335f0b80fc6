// An HTTP/1.1 server on 127.0.0.1 in its own thread: answers fixtures, any status, a
// stall, junk, a body dripped a byte at a time or a huge body made as it is sent, and
// records every request. Tests point service hosts at baseUrl().
// Over TLS it serves a self-signed certificate made for the test, which only a test that
// trusts it (TrustedCertificate) accepts.
#pragma once

#include "support/Wait.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QThread>
#include <atomic>
#include <map>

struct HttpRequest
{
    QByteArray method;
    QByteArray path; // without the query
    QByteArray query; // after '?', undecoded
    QList<QPair<QByteArray, QByteArray>> headers; // names in lower case
    QByteArray body;

    QByteArray header(const QByteArray &name) const;
};

struct HttpResponse
{
    enum class Kind { Answer, Stall, Junk, Close, Drip, Huge };

    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QList<QPair<QByteArray, QByteArray>> headers;
    Kind kind = Kind::Answer;
    // An answer written this long after the request arrived (the request is recorded at once).
    int delayMs = 0;
    // Drip: the head, then one byte of `body` every this many milliseconds (wall time).
    int dripIntervalMs = 1000;
    // Huge: this many bytes of `fill`, written only as fast as the client reads them.
    qint64 hugeBytes = 0;
    char fill = ' ';
    // Huge: whether the head says how long the body is (else it ends when the connection does).
    bool announceLength = true;

    static HttpResponse json(const QByteArray &body, int status = 200);
    static HttpResponse fixture(const QString &name, const QByteArray &contentType = "application/json");
    static HttpResponse withStatus(int status, const QByteArray &body = {});
    static HttpResponse stall();
    static HttpResponse junk();
    static HttpResponse drip(
        const QByteArray &body, int intervalMs, const QByteArray &contentType = "application/json");
    // A JSON-typed body of `bytes` bytes; a body this large never exists in the test's memory.
    static HttpResponse huge(qint64 bytes, bool announceLength = true, char fill = ' ');
    // The status with a Retry-After header of `retryAfter` (seconds or an HTTP date).
    static HttpResponse retryAfter(int status, const QByteArray &retryAfter);
};

class FakeHttpServer
{
    Q_DISABLE_COPY_MOVE(FakeHttpServer)

public:
    enum class Transport { Plain, Tls };

    explicit FakeHttpServer(Transport transport = Transport::Plain);
    ~FakeHttpServer();

    // False when the server could not listen (or, over TLS, make its certificate).
    bool isListening() const { return m_port != 0; }
    quint16 port() const { return m_port; }
    // "http://127.0.0.1:<port>", or "https://..." over TLS.
    QString baseUrl() const;
    // The TLS certificate, for 127.0.0.1 and localhost; null for a plain server.
    QSslCertificate certificate() const { return m_certificate; }

    // Answers requests for exactly this path (any query); others get the default (404).
    void route(const QByteArray &path, const HttpResponse &response);
    void setDefault(const HttpResponse &response);

    QList<HttpRequest> requests() const;
    // Body bytes of huge answers that left the server so far.
    qint64 hugeBytesSent() const { return m_hugeBytesSent; }
    // Runs the event loop until `count` requests arrived or the timeout passed.
    bool waitForRequests(int count, int timeoutMs = kFaultWaitMs) const;

    // The folder of fixture files under tests/support/fixtures.
    static QString fixturePath(const QString &name);

private:
    friend class FakeHttpWorker;
    HttpResponse responseFor(const HttpRequest &request);

    QThread m_thread;
    mutable QMutex m_mutex;
    std::map<QByteArray, HttpResponse> m_routes;
    HttpResponse m_default = HttpResponse::withStatus(404, "not found");
    QList<HttpRequest> m_requests;
    std::atomic<qint64> m_hugeBytesSent {0};
    quint16 m_port = 0;
    Transport m_transport;
    QSslCertificate m_certificate;
};

// While it lives, this process's TLS connections also trust `certificate` (besides the
// system's authorities); checks stay as strict as ever.
class TrustedCertificate
{
    Q_DISABLE_COPY_MOVE(TrustedCertificate)

public:
    explicit TrustedCertificate(const QSslCertificate &certificate);
    ~TrustedCertificate();

private:
    QSslConfiguration m_previous;
};
