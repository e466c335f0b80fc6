#include "services/ArtworkLoader.h"

#include "core/PictureDecoder.h"

ArtworkLoader::ArtworkLoader(QObject *parent)
    : QObject(parent)
    , m_fetcher(
          HttpsFetcher::Limits {kMaxBytes, kTimeoutMs, kDeadlineMs, false, kMaxInFlight}, QStringLiteral("artwork"))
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
    return PictureDecoder::image(bytes);
}
