#include "platform/HttpsFetcher.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <atomic>
#include <memory>

namespace {

// Read on the fetchers' threads too (redirect checks).
std::atomic<bool> loopbackHttpAllowed {false};

} // namespace

// Lives on the fetcher's thread, with the network manager it creates there.
class HttpsFetcherWorker final : public QObject
{
    Q_OBJECT

public:
    HttpsFetcherWorker(HttpsFetcher::Limits limits, std::function<void(quint64, const HttpsFetcher::Answer &)> fetched)
        : m_limits(limits)
        , m_fetched(std::move(fetched))
    {
    }

    void fetch(quint64 id, const QUrl &url, const HttpsFetcher::Transform &transform)
    {
        if (!m_network)
            m_network = new QNetworkAccessManager(this);
        QNetworkRequest request(url);
        request.setTransferTimeout(m_limits.timeoutMs);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
        QNetworkReply *reply = m_network->get(request);
        auto body = std::make_shared<QByteArray>();
        auto tooLarge = std::make_shared<bool>(false);
        const qint64 maxBytes = m_limits.maxBytes;
        connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl &target) {
            if (HttpsFetcher::isAllowed(target))
                Q_EMIT reply->redirectAllowed();
            else
                reply->abort();
        });
        connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, tooLarge, maxBytes] {
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && length.toLongLong() > maxBytes) {
                *tooLarge = true;
                reply->abort();
            }
        });
        connect(reply, &QNetworkReply::readyRead, reply, [reply, body, tooLarge, maxBytes] {
            *body += reply->readAll();
            if (body->size() > maxBytes) {
                *tooLarge = true;
                body->clear();
                reply->abort();
            }
        });
        connect(reply, &QNetworkReply::finished, this, [this, id, reply, body, tooLarge, maxBytes, transform] {
            reply->deleteLater();
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            HttpsFetcher::Answer answer;
            if (*tooLarge) {
                answer.failure = QStringLiteral("the answer is larger than %1 bytes").arg(maxBytes);
            } else if (reply->error() == QNetworkReply::OperationCanceledError) {
                answer.failure = QStringLiteral("no answer in time, or a redirect elsewhere");
            } else if (status && (status < 200 || status >= 300)) {
                answer.failure = QStringLiteral("status %1").arg(status);
            } else if (reply->error() != QNetworkReply::NoError) {
                answer.failure = QStringLiteral("network error %1").arg(int(reply->error()));
            } else {
                *body += reply->readAll();
                if (body->size() > maxBytes)
                    answer.failure = QStringLiteral("the answer is larger than %1 bytes").arg(maxBytes);
                else
                    answer.body = *body;
            }
            if (answer.body && transform)
                answer.value = transform(*answer.body);
            m_fetched(id, answer);
        });
    }

private:
    HttpsFetcher::Limits m_limits;
    std::function<void(quint64, const HttpsFetcher::Answer &)> m_fetched;
    QNetworkAccessManager *m_network = nullptr;
};

HttpsFetcher::HttpsFetcher(Limits limits, const QString &threadName, QObject *parent)
    : QObject(parent)
    , m_worker(new HttpsFetcherWorker(limits, [this](quint64 id, const Answer &answer) {
        // Back to the fetcher's thread; the fetcher waits for this thread before it goes.
        QMetaObject::invokeMethod(
            this, [this, id, answer] { finish(id, answer); }, Qt::QueuedConnection);
    }))
{
    m_thread.setObjectName(threadName);
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
}

HttpsFetcher::~HttpsFetcher()
{
    m_thread.quit();
    m_thread.wait();
}

bool HttpsFetcher::isAllowed(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    const QString host = url.host();
    return loopbackHttpAllowed && url.scheme() == QLatin1String("http")
        && (host == QLatin1String("localhost") || QHostAddress(host).isLoopback());
}

void HttpsFetcher::setLoopbackHttpAllowed(bool allowed)
{
    loopbackHttpAllowed = allowed;
}

void HttpsFetcher::fetch(const QUrl &url, std::function<void(const Answer &)> done, Transform transform)
{
    const quint64 id = m_nextId++;
    m_pending.emplace(id, std::move(done));
    if (!isAllowed(url)) {
        QMetaObject::invokeMethod(
            this,
            [this, id] {
                finish(id, Answer {std::nullopt, QStringLiteral("the address is not https"), {}});
            },
            Qt::QueuedConnection);
        return;
    }
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, id, url, transform = std::move(transform)] { worker->fetch(id, url, transform); },
        Qt::QueuedConnection);
}

void HttpsFetcher::finish(quint64 id, const HttpsFetcher::Answer &answer)
{
    auto it = m_pending.find(id);
    if (it == m_pending.end())
        return;
    auto done = std::move(it->second);
    m_pending.erase(it);
    done(answer);
}

#include "HttpsFetcher.moc"
