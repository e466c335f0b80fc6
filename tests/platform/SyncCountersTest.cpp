// The SYNC extension's counter list as the X server sends it: the named counter's id, and
// nothing read past what the reply holds.
#include "platform/SyncCounters.h"

#include <QByteArray>
#include <cstring>
#include <gtest/gtest.h>

namespace {

struct Counter
{
    quint32 id;
    QByteArray name;
};

// A reply as the server writes it: header, then each entry padded to 4 bytes.
QByteArray reply(const std::vector<Counter> &counters, qint64 claimedCount = -1)
{
    QByteArray entries;
    for (const Counter &c : counters) {
        QByteArray entry(14, '\0');
        std::memcpy(entry.data(), &c.id, 4);
        const quint16 length = quint16(c.name.size());
        std::memcpy(entry.data() + 12, &length, 2);
        entry += c.name;
        entry.append((4 - entry.size() % 4) % 4, '\0');
        entries += entry;
    }
    QByteArray header(32, '\0');
    header[0] = 1;
    const quint32 words = quint32(entries.size() / 4);
    const quint32 count = claimedCount < 0 ? quint32(counters.size()) : quint32(claimedCount);
    std::memcpy(header.data() + 4, &words, 4);
    std::memcpy(header.data() + 8, &count, 4);
    return header + entries;
}

} // namespace

TEST(SyncCounters, FindsTheNamedCounterAndNothingBeyondTheReply)
{
    const std::vector<Counter> xorg {{1302, "DEVICEIDLETIME 7"}, {62, "IDLETIME"}, {61, "SERVERTIME"}};
    const QByteArray whole = reply(xorg);
    struct Case
    {
        const char *name;
        QByteArray bytes;
        quint32 expected;
    };
    const std::vector<Case> cases {
        {"as the server sends it", whole, 61},
        {"the counter first", reply({{61, "SERVERTIME"}, {62, "IDLETIME"}}), 61},
        {"a longer name that begins the same", reply({{9, "SERVERTIMEX"}, {61, "SERVERTIME"}}), 61},
        {"not listed", reply({{62, "IDLETIME"}}), 0},
        {"no counters", reply({}), 0},
        {"cut inside the last entry", whole.left(whole.size() - 6), 0},
        {"cut inside the header", whole.left(20), 0},
        {"more counters claimed than sent", reply({{62, "IDLETIME"}}, 1000), 0},
        {"fewer claimed: the rest unread", reply(xorg, 2), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SyncCounters::find(c.bytes, "SERVERTIME"), c.expected);
    }

    // A name length reaching past the end.
    QByteArray stretched = reply({{61, "SERVERTIME"}});
    const quint16 huge = 0xffff;
    std::memcpy(stretched.data() + 32 + 12, &huge, 2);
    EXPECT_EQ(SyncCounters::find(stretched, "SERVERTIME"), 0u);
}
