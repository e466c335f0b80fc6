#include "services/ArtworkLoader.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <atomic>

namespace {

// Read on the loader's thread too (redirect checks).
std::atomic<bool> loopbackHttpAllowed {false};

} // namespace

// Lives on the loader's thread, with the network manager it creates there.
class ArtworkLoaderWorker final : public QObject
{
    Q_OBJECT

public:
    void fetch(quint64 id, const QUrl &url)
    {
        if (!m_network)
            m_network = new QNetworkAccessManager(this);
        QNetworkRequest request(url);
        request.setTransferTimeout(ArtworkLoader::kTimeoutMs);
        // Every hop of a redirect must be an address we would fetch ourselves.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
        QNetworkReply *reply = m_network->get(request);
        auto body = std::make_shared<QByteArray>();
        connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl &target) {
            if (ArtworkLoader::isAllowed(target))
                Q_EMIT reply->redirectAllowed();
            else
                reply->abort();
        });
        connect(reply, &QNetworkReply::metaDataChanged, reply, [reply] {
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && length.toLongLong() > ArtworkLoader::kMaxBytes)
                reply->abort();
        });
        connect(reply, &QNetworkReply::readyRead, reply, [reply, body] {
            *body += reply->readAll();
            if (body->size() > ArtworkLoader::kMaxBytes) {
                body->clear();
                reply->abort();
            }
        });
        connect(reply, &QNetworkReply::finished, this, [this, id, reply, body] {
            reply->deleteLater();
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            QImage image;
            if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300) {
                *body += reply->readAll();
                if (body->size() <= ArtworkLoader::kMaxBytes)
                    image = QImage::fromData(*body);
            }
            Q_EMIT fetched(id, image);
        });
    }

Q_SIGNALS:
    void fetched(quint64 id, const QImage &image);

private:
    QNetworkAccessManager *m_network = nullptr;
};

ArtworkLoader::ArtworkLoader(QObject *parent)
    : QObject(parent)
    , m_worker(new ArtworkLoaderWorker)
{
    m_thread.setObjectName(QStringLiteral("artwork"));
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(m_worker, &ArtworkLoaderWorker::fetched, this, &ArtworkLoader::finish, Qt::QueuedConnection);
    m_thread.start();
}

ArtworkLoader::~ArtworkLoader()
{
    m_thread.quit();
    m_thread.wait();
}

bool ArtworkLoader::isAllowed(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    const QString host = url.host();
    return loopbackHttpAllowed && url.scheme() == QLatin1String("http")
        && (host == QLatin1String("localhost") || QHostAddress(host).isLoopback());
}

void ArtworkLoader::setLoopbackHttpAllowed(bool allowed)
{
    loopbackHttpAllowed = allowed;
}

void ArtworkLoader::load(const QUrl &url, std::function<void(const QImage &)> done)
{
    const quint64 id = m_nextId++;
    m_pending.emplace(id, std::move(done));
    if (!isAllowed(url)) {
        QMetaObject::invokeMethod(
            this, [this, id] { finish(id, QImage()); }, Qt::QueuedConnection);
        return;
    }
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, id, url] { worker->fetch(id, url); }, Qt::QueuedConnection);
}

void ArtworkLoader::finish(quint64 id, const QImage &image)
{
    auto it = m_pending.find(id);
    if (it == m_pending.end())
        return;
    auto done = std::move(it->second);
    m_pending.erase(it);
    done(image);
}

#include "ArtworkLoader.moc"
