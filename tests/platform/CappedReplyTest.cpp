// The capped reading of one reply, over a reply the test feeds piece by piece as Qt's HTTP
// thread would hand them over.
#include "platform/CappedReply.h"

#include <QNetworkReply>
#include <gtest/gtest.h>

namespace {

// Feeds a body to CappedReply::read in pieces of a chosen size and checks whether the reading ends
// early. Each feed grows a buffer and signals readyRead, the reader drains it through readData,
// and an abort sets a flag that stops the feeding loop and is compared with the expected outcome.
class FedReply final : public QNetworkReply
{
public:
    FedReply() { open(QIODevice::ReadOnly); }

    void feed(const QByteArray &piece)
    {
        m_buffer += piece;
        // No event loop runs in this test, so whatever the reader does with a piece has to happen
        // inside this emit.
        Q_EMIT readyRead();
    }
    bool aborted = false;

    void abort() override
    {
        aborted = true;
        setError(OperationCanceledError, QStringLiteral("aborted"));
        setFinished(true);
        Q_EMIT finished();
    }
    // Bytes that QIODevice has already moved into its own read buffer count too, or they would go
    // unreported.
    qint64 bytesAvailable() const override { return m_buffer.size() + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 size = qMin<qint64>(maxSize, m_buffer.size());
        std::memcpy(data, m_buffer.constData(), size_t(size));
        m_buffer.remove(0, size);
        return size;
    }

private:
    QByteArray m_buffer;
};

} // namespace

TEST(CappedReply, ABodyInThousandsOfTinyPiecesEndsButOrdinaryPiecesDoNot)
{
    const struct
    {
        const char *name;
        qsizetype pieceBytes;
        qint64 pieces;
        bool ended;
    } cases[] = {
        // 2-byte chunks, as an endless chunked answer sends them.
        {"tiny pieces", 2, CappedReply::kMaxPiecesBeforeJudging + 1, true},
        {"tiny pieces, not yet judged", 2, CappedReply::kMaxPiecesBeforeJudging, false},
        // A slow network's segments.
        {"segments", 536, 3 * CappedReply::kMaxPiecesBeforeJudging, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FedReply reply;
        const auto body = CappedReply::read(&reply, 16 * 1024 * 1024);
        const QByteArray piece(c.pieceBytes, 'x');
        // The count at the limit must still pass and one piece more must end it, so the two tiny
        // cases differ by a single piece.
        for (qint64 i = 0; i < c.pieces && !reply.aborted; ++i)
            reply.feed(piece);
        EXPECT_EQ(reply.aborted, c.ended);
        EXPECT_EQ(body->tooFragmented, c.ended);
        if (c.ended)
            EXPECT_TRUE(body->bytes.isEmpty()) << "nothing of it is kept";
        else
            EXPECT_EQ(body->bytes.size(), c.pieceBytes * c.pieces);
    }
}
