// The bridge's line writer against the program's reader: any texts, numbers and artwork
// give one line of printable bytes and valid escapes, which the program reads back to the
// same texts whenever they were UTF-8, as everything from the bus is.
#include "FuzzSetup.h"
#include "services/BridgeLineReader.h"
#include "services/SystemTunewire.h"

extern "C" {
#include "line_writer.h"
}

#include <cstdlib>
#include <cstring>

namespace {

// Cuts the input into a flag byte, two doubles, a pid, four zero-ended texts and artwork from the
// rest, fills a tw_now_playing with them, formats it, then feeds the line to BridgeLineReader and
// SystemNowPlaying::decode. The order of the takes is the input's layout, so changing it changes
// what stored inputs mean. The info only points into the byte arrays, which must stay alive and
// unchanged until the comparison is done.
struct Reader
{
    const uint8_t *bytes;
    size_t left;

    QByteArray take(size_t count)
    {
        // A short input gives short or empty pieces: of 5 bytes, the flags take 1, the duration 4,
        // the elapsed time none.
        count = std::min(count, left);
        const QByteArray taken(reinterpret_cast<const char *>(bytes), qsizetype(count));
        bytes += count;
        left -= count;
        return taken;
    }
    // Up to the next zero byte, which is dropped.
    QByteArray field()
    {
        const void *zero = std::memchr(bytes, 0, left);
        const size_t count = zero ? size_t(static_cast<const uint8_t *>(zero) - bytes) : left;
        QByteArray text = take(count);
        take(1);
        return text;
    }
};

double toDouble(const QByteArray &bytes)
{
    double value = 0;
    // Missing bytes become zeros, so the copy always has eight to read; any bit pattern may come
    // out, NaN and infinity included.
    std::memcpy(&value, bytes.leftJustified(8, '\0').constData(), sizeof value);
    return value;
}

bool isUtf8(const QByteArray &bytes)
{
    // An invalid byte decodes to U+FFFD and comes back as three other bytes, so the two differ.
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

char *orNull(QByteArray &bytes, bool present)
{
    return present ? bytes.data() : nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzSetUp();
    Reader in {data, size};
    const QByteArray first = in.take(1);
    // For example 0x0B sets present, playing and the title, and leaves the other texts null.
    const uint8_t flags = first.isEmpty() ? 0 : uint8_t(first.at(0));
    const double duration = toDouble(in.take(8));
    const double elapsed = toDouble(in.take(8));
    const QByteArray pidBytes = in.take(4).leftJustified(4, '\0');
    QByteArray title = in.field(), artist = in.field(), album = in.field(), artUrl = in.field();
    QByteArray artwork = in.take(in.left);

    tw_now_playing info {};
    info.present = flags & 1;
    info.playing = flags >> 1 & 1;
    info.has_artwork = flags >> 2 & 1;
    info.title = orNull(title, flags & 8);
    info.artist = orNull(artist, flags & 16);
    info.album = orNull(album, flags & 32);
    info.art_url = orNull(artUrl, (flags & 64) && !info.has_artwork);
    info.duration = duration;
    info.elapsed = elapsed;
    std::memcpy(&info.pid, pidBytes.constData(), sizeof info.pid);
    info.artwork = reinterpret_cast<unsigned char *>(artwork.data());
    info.artwork_length = size_t(artwork.size());
    if (flags & 128)
        tw_forget_artwork();

    size_t length = 0;
    char *written = tw_format_line(&info, &length);
    if (!written)
        return 0;
    const QByteArray line(written, qsizetype(length));
    std::free(written);
    if (!line.endsWith('\n'))
        std::abort();
    // Stops before the final newline, so a second one inside the line aborts too. Without the
    // cast, bytes from 0x80 up could be negative and fail the test.
    for (qsizetype i = 0; i + 1 < line.size(); ++i) {
        if (uchar(line.at(i)) < 0x20)
            std::abort();
    }

    int lines = 0;
    BridgeLineReader reader([&](const QByteArray &read) {
        // Counted before any early return, so the check for exactly one line also covers texts
        // that are not compared.
        ++lines;
        // The reader cuts texts past its cap: compared only when the whole line is under it.
        if (!isUtf8(title) || !isUtf8(artist) || !isUtf8(album) || !isUtf8(artUrl)
            || line.size() > BridgeLineReader::kMaxTextBytes)
            return;
        const auto record = SystemNowPlaying::decode(read);
        if (!record)
            std::abort();
        if (!info.present) {
            if (record->empty != true)
                std::abort();
            return;
        }
        // A null text is expected to read back as an empty one.
        const auto text = [](const char *value) { return QString::fromUtf8(value ? value : ""); };
        if (record->title != text(info.title) || record->artist != text(info.artist)
            || record->album != text(info.album) || record->playing != bool(info.playing)
            || record->pid != qint64(info.pid))
            std::abort();
        if (info.art_url && record->artworkUrl != text(info.art_url))
            std::abort();
    });
    reader.consume(line);
    if (lines != 1)
        std::abort();
    return 0;
}
