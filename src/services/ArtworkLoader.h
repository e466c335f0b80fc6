// Downloads album artwork from an address a player gave us, off the main thread: https
// only (http to this machine only when a test allows it), 2xx answers only, size-capped,
// decoded there. The rules are HttpsFetcher's; this adds the cap, the time limits and the decoding.
#pragma once

#include "core/PictureDecoder.h"
#include "platform/HttpsFetcher.h"
#include "platform/IsolatedDecoder.h"

#include <QImage>
#include <QObject>
#include <QUrl>
#include <atomic>
#include <functional>

class ArtworkLoader final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ArtworkLoader)

public:
    static constexpr qint64 kMaxBytes = PictureDecoder::kMaxBytes;
    static constexpr int kTimeoutMs = 12000;
    // However steadily a server drips, a picture is given up after this.
    static constexpr qint64 kDeadlineMs = 30000;
    // Connections open at once; a player cycling through silent servers waits behind them.
    static constexpr int kMaxInFlight = 4;

    // Pictures come out fitted in the largest size a cover is shown (the music dashboard's, at
    // twice its points). An SVG cover is drawn in a process of its own, and given up past
    // kDrawnBudget: the placeholder shows.
    static constexpr int kShownPx = 512;
    static constexpr IsolatedDecoder::Budget kDrawnBudget {8000, 3, qint64(768) * 1024 * 1024};

    explicit ArtworkLoader(QObject *parent = nullptr);

    // Whether an address from outside may be fetched at all.
    static bool isAllowed(const QUrl &url) { return HttpsFetcher::isAllowed(url); }
    // Tests only: also allow plain http to this machine, where their fixtures are served.
    // Off in the program, or any player could have us send requests to local services.
    static void setLoopbackHttpAllowed(bool allowed) { HttpsFetcher::setLoopbackHttpAllowed(allowed); }

    // Calls `done` later on this object's thread with the image, or a null image when the
    // address is not allowed, the answer is not 2xx, too large, late or not an image.
    void load(const QUrl &url, std::function<void(const QImage &)> done);
    // The same, but with the picture's bytes undecoded (nothing when refused), for a caller that
    // decodes them where it chooses.
    void loadBytes(const QUrl &url, std::function<void(const std::optional<QByteArray> &)> done);
    // Decodes artwork bytes from outside under the picture decoder's limits, fitted in kShownPx;
    // a null image when they are no picture or are refused. A large picture takes long and an
    // SVG is drawn under kDrawnBudget, which blocks: never on the main thread. Its drawing
    // stops, giving a null image, once `cancelled` is set.
    static QImage decode(const QByteArray &bytes, const std::atomic<bool> *cancelled = nullptr);
    // Whether decoding these bytes may take long (a drawn format).
    static bool needsWorker(const QByteArray &bytes);
    // Loads whose `done` has not run yet.
    qsizetype pendingCount() const { return m_fetcher.pendingCount(); }

private:
    HttpsFetcher m_fetcher;
};
