#include "services/ArtworkLoader.h"

#include <QBuffer>
#include <QImageReader>

ArtworkLoader::ArtworkLoader(QObject *parent)
    : QObject(parent)
    , m_fetcher(HttpsFetcher::Limits {kMaxBytes, kTimeoutMs, kDeadlineMs, false}, QStringLiteral("artwork"))
{
}

void ArtworkLoader::load(const QUrl &url, std::function<void(const QImage &)> done)
{
    m_fetcher.fetch(
        url, [done = std::move(done)](const HttpsFetcher::Answer &answer) { done(answer.value.value<QImage>()); },
        [](const QByteArray &body) { return QVariant(decode(body)); });
}

QImage ArtworkLoader::decode(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size(); // from the header, before any pixel is decoded
    if (!size.isValid() || qint64(size.width()) * size.height() > kMaxDecodedPixels)
        return {};
    return reader.read();
}
