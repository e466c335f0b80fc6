/*
 * Gathers a reply's body while it downloads. read() ties handlers to the reply that judge the
 * announced length and the size of the pieces, and finish() moves what has come into the Body they
 * share. A flag set in Body ends all further reading, so it is set before abort(), which emits
 * finished.
 */
#include "platform/CappedReply.h"

#include <QNetworkReply>
#include <QNetworkRequest>

namespace CappedReply {

std::shared_ptr<Body> read(QNetworkReply *reply, qint64 maxBytes, OverCap overCap)
{
    auto body = std::make_shared<Body>();
    body->maxBytes = maxBytes;
    body->overCap = overCap;
    reply->setReadBufferSize(kReadBufferBytes);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, body] {
        // Again once the transfer has begun, so the connection's reader surely knows it.
        reply->setReadBufferSize(kReadBufferBytes);
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (body->overCap == OverCap::Drop && length.isValid() && length.toLongLong() > body->maxBytes
            && !body->tooLarge) {
            body->tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, body] {
        if (body->tooLarge || body->tooFragmented)
            return;
        // The 4097th piece is the first judged: unless 4097 × 256 = 1,048,832 bytes have come by
        // then, the reply ends.
        if (++body->pieces > kMaxPiecesBeforeJudging
            && body->bytes.size() + reply->bytesAvailable() < body->pieces * kMinAveragePieceBytes) {
            body->tooFragmented = true;
            body->bytes = QByteArray();
            reply->abort();
            return;
        }
        finish(*reply, *body);
    });
    return body;
}

void finish(QNetworkReply &reply, Body &body)
{
    if (body.tooLarge || body.tooFragmented)
        return;
    // Never negative, since bytes never outgrows maxBytes; a body of exactly maxBytes still counts
    // as whole.
    const qint64 room = body.maxBytes - body.bytes.size();
    if (reply.bytesAvailable() <= room) {
        body.bytes += reply.readAll();
        return;
    }
    body.tooLarge = true;
    if (body.overCap == OverCap::KeepStart)
        body.bytes += reply.read(room);
    else
        body.bytes = QByteArray();
    reply.abort();
}

} // namespace CappedReply
