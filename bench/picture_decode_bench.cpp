// What each hostile picture costs: wall time and peak memory of one decode, each in a child
// process of its own so that one's peak does not hide another's, through the picture decoder
// and, for comparison, through a bare QImageReader (a header check and read(), as pictures
// were decoded before). Prints a table.
#include "core/PictureDecoder.h"
#include "support/HostilePictures.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImageReader>
#include <QLoggingCategory>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Cost
{
    double ms = 0;
    double peakMb = 0;
};

long maxRssKb()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

QImage bareRead(const QByteArray &bytes)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || qint64(size.width()) * size.height() > PictureDecoder::kMaxPixels)
        return {};
    return reader.read();
}

// Measured in a child: its peak above what it held before the decode.
Cost measure(const QByteArray &bytes, bool bare)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        const long before = maxRssKb();
        QElapsedTimer timer;
        timer.start();
        const QImage image = bare ? bareRead(bytes) : PictureDecoder::image(bytes);
        Cost cost {timer.nsecsElapsed() / 1e6, (maxRssKb() - before) / 1024.0};
        (void)image;
        (void)!::write(pipeFds[1], &cost, sizeof cost);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    Cost cost;
    (void)!::read(pipeFds[0], &cost, sizeof cost);
    ::close(pipeFds[0]);
    ::waitpid(child, nullptr, 0);
    return cost;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("qt.gui.imageio.warning=false"));
    QList<HostilePictures::Case> cases = HostilePictures::all();
    // For scale: what the largest picture let through costs (8-bit grey, so a quarter of RGBA).
    cases.append({"(accepted) a PNG of 4096 x 4096 zeros",
        HostilePictures::pngHeader(4096, 4096)
            + HostilePictures::pngChunk("IDAT", HostilePictures::deflatedZeros(4097LL * 4096))
            + HostilePictures::pngChunk("IEND", {})});
    // A first decode loads the format plugins, which would count against the first case.
    (void)PictureDecoder::image(HostilePictures::encoded(HostilePictures::noise(8, 8), "PNG"));
    (void)bareRead(HostilePictures::encoded(HostilePictures::noise(8, 8), "JPEG"));
    std::printf("%-40s %9s %12s | %12s %14s\n", "picture", "bytes", "decoder ms / MB", "", "bare reader ms / MB");
    for (const HostilePictures::Case &c : cases) {
        const Cost ours = measure(c.bytes, false);
        const Cost bare = measure(c.bytes, true);
        std::printf("%-40s %9lld %10.2f ms %7.1f MB | %10.2f ms %7.1f MB\n", c.name, qint64(c.bytes.size()), ours.ms,
            ours.peakMb, bare.ms, bare.peakMb);
    }
    return 0;
}
