// Reads one network reply's body into memory under a byte cap. Qt is told to read ahead only a
// little (the read buffer), so a server sending faster than we take it is held back by the
// connection itself, and a body that grows past the cap ends the reply at once. Memory stays
// near the cap whatever is sent. Each piece Qt hands over costs a hand-over between threads, so
// a body sent in thousands of tiny pieces (2-byte chunks, say) ends the reply too.
#pragma once

#include <QByteArray>
#include <memory>

class QNetworkReply;

namespace CappedReply {

inline constexpr qint64 kReadBufferBytes = 64 * 1024;
// After this many pieces, a body whose pieces average less than kMinAveragePieceBytes is ended:
// an endless chunked answer of 2-byte chunks cost 25 s of CPU in 30 s. Real servers send
// chunks of kilobytes, and even a slow network's segments are over 500 bytes.
inline constexpr qint64 kMaxPiecesBeforeJudging = 4096;
inline constexpr qint64 kMinAveragePieceBytes = 256;

enum class OverCap {
    Drop, // nothing is kept, and a length announced past the cap ends the reply before its body
    KeepStart, // the first maxBytes are kept, for a caller that can use the start of a body
};

struct Body
{
    QByteArray bytes;
    bool tooLarge = false;
    bool tooFragmented = false;
    qint64 pieces = 0;
    qint64 maxBytes = 0;
    OverCap overCap = OverCap::Drop;
};

// Call right after the request is sent. The body grows as the reply is read; on `finished`,
// call finish() before looking at it.
std::shared_ptr<Body> read(QNetworkReply *reply, qint64 maxBytes, OverCap overCap = OverCap::Drop);
// Takes what is still unread, up to the cap.
void finish(QNetworkReply &reply, Body &body);

} // namespace CappedReply
