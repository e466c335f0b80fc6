/*
 * Fetches pictures through one HttpsFetcher and turns their bytes into images. load gives the
 * fetcher decode as its conversion step, so the callback only unwraps a finished QImage, while
 * loadBytes hands on the raw body. decode picks one of two paths: PictureDecoder directly, or
 * IsolatedDecoder for drawn formats.
 */
#include "services/ArtworkLoader.h"

#include "core/Log.h"
#include "core/PictureDecoder.h"

ArtworkLoader::ArtworkLoader(QObject *parent)
    : QObject(parent)
    , m_fetcher(
          HttpsFetcher::Limits {kMaxBytes, kTimeoutMs, kDeadlineMs, false, kMaxInFlight}, QStringLiteral("artwork"))
{
}

void ArtworkLoader::load(const QUrl &url, std::function<void(const QImage &)> done)
{
    // An answer that carries no image gives a null QImage here, so failures reach done by the same
    // path.
    m_fetcher.fetch(
        url, [done = std::move(done)](const HttpsFetcher::Answer &answer) { done(answer.value.value<QImage>()); },
        [](const QByteArray &body) { return QVariant(decode(body)); });
}

void ArtworkLoader::loadBytes(const QUrl &url, std::function<void(const std::optional<QByteArray> &)> done)
{
    m_fetcher.fetch(url, [done = std::move(done)](const HttpsFetcher::Answer &answer) { done(answer.body); });
}

QImage ArtworkLoader::decode(const QByteArray &bytes, const std::atomic<bool> *cancelled)
{
    // The bytes themselves decide the path, not the address they came from.
    if (!needsWorker(bytes)) {
        PictureDecoder::Limits limits;
        limits.fitPx = kShownPx;
        return PictureDecoder::image(bytes, limits);
    }
    IsolatedDecoder::Request request;
    request.fitPx = kShownPx;
    request.maxBytes = kMaxBytes;
    request.budget = kDrawnBudget;
    request.cancelled = cancelled;
    const IsolatedDecoder::Result drawn = IsolatedDecoder::decodeBytes(bytes, request);
    if (drawn.outcome == IsolatedDecoder::Outcome::OverBudget)
        Log::info(QStringLiteral("artwork: a drawn picture was stopped past its budget"));
    return drawn.image;
}

bool ArtworkLoader::needsWorker(const QByteArray &bytes)
{
    return PictureDecoder::isDrawn(PictureDecoder::formatOf(bytes));
}
