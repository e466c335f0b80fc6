// Downloads addresses that came from outside on a thread of its own: https only (plain http to
// this machine only when a test allows it), every redirect hop checked the same way, 2xx
// answers only, a cap on the size and a transfer timeout.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QThread>
#include <QUrl>
#include <functional>
#include <map>
#include <optional>

class HttpsFetcherWorker;

class HttpsFetcher final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HttpsFetcher)

public:
    struct Limits
    {
        qint64 maxBytes = 0;
        int timeoutMs = 0;
        // Tests only: their servers answer plain http on this machine. Off in the program, or
        // an address from outside could have us send requests to local services.
        bool allowLoopbackHttp = false;
    };
    // The body, or nothing with a short reason that never quotes the address.
    struct Answer
    {
        std::optional<QByteArray> body;
        QString failure;
    };

    explicit HttpsFetcher(Limits limits, QObject *parent = nullptr);
    ~HttpsFetcher() override;

    static bool isAllowed(const QUrl &url, bool allowLoopbackHttp);

    // Calls `done` later on this object's thread.
    void fetch(const QUrl &url, std::function<void(const Answer &)> done);

private:
    void finish(quint64 id, const HttpsFetcher::Answer &answer);

    Limits m_limits;
    QThread m_thread;
    HttpsFetcherWorker *m_worker = nullptr;
    std::map<quint64, std::function<void(const Answer &)>> m_pending;
    quint64 m_nextId = 1;
};
