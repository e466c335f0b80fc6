// quillbeam-preview: decodes one picture or a PDF's first page from outside, given as its
// standard input, and writes it fitted in a square to its standard output. The program runs
// it for the decoders it cannot stop once they run (SVG, PDF); here the kernel holds it to
// the processor time and address space it is given, and the program kills it at its deadline.
//   quillbeam-preview picture|pdf FIT_PX MAX_BYTES MAX_SCALED_PIXELS CPU_SECONDS MEMORY_BYTES
#include "core/PictureDecoder.h"
#include "platform/IsolatedDecoder.h"
#include "platform/PdfThumbnail.h"

#include <QFile>
#include <QGuiApplication>
#include <QThreadPool>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Exit codes: 0 an answer written, 1 nothing to show, 2 called wrongly.
constexpr int kNothing = 1;
constexpr int kUsage = 2;

bool number(const char *text, long long *out)
{
    char *end = nullptr;
    errno = 0;
    *out = std::strtoll(text, &end, 10);
    return errno == 0 && end != text && *end == '\0' && *out > 0;
}

void limit(int resource, rlim_t soft, rlim_t hard)
{
    const rlimit value {soft, hard};
    ::setrlimit(resource, &value);
}

bool writeOut(const QByteArray &bytes)
{
    QFile out;
    return out.open(STDOUT_FILENO, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)
        && out.write(bytes) == bytes.size() && out.flush();
}

} // namespace

int main(int argc, char *argv[])
{
    long long fitPx = 0, maxBytes = 0, maxScaledPixels = 0, cpuSeconds = 0, memoryBytes = 0;
    if (argc != 7 || (std::strcmp(argv[1], "picture") != 0 && std::strcmp(argv[1], "pdf") != 0)
        || !number(argv[2], &fitPx) || !number(argv[3], &maxBytes) || !number(argv[4], &maxScaledPixels)
        || !number(argv[5], &cpuSeconds) || !number(argv[6], &memoryBytes))
        return kUsage;
    // Before anything else runs: past its processor time the kernel sends SIGXCPU, and a
    // second later SIGKILL.
    limit(RLIMIT_CPU, rlim_t(cpuSeconds), rlim_t(cpuSeconds + 1));
    limit(RLIMIT_CORE, 0, 0);
#if !defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer reserves terabytes of address space for itself.
    limit(RLIMIT_AS, rlim_t(memoryBytes), rlim_t(memoryBytes));
#endif
    // One heap: each thread's own would reserve 64 MB of the address space it is held to.
    mallopt(M_ARENA_MAX, 1);
    const bool pdf = std::strcmp(argv[1], "pdf") == 0;

    // An SVG's text needs fonts, and so a GUI application; it never shows anything.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Qt would split large fills and conversions over a thread per core: one is enough here.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    // Standard input is a regular file (the caller's, or bytes in memory): opened again by
    // name, as the decoders want a path.
    const QString input = QStringLiteral("/proc/self/fd/0");
    QImage image;
    if (pdf) {
        image = PdfThumbnail::firstPage(input, int(fitPx));
    } else {
        PictureDecoder::Limits limits;
        limits.maxBytes = maxBytes;
        limits.fitPx = int(fitPx);
        limits.maxScaledPixels = maxScaledPixels;
        limits.autoTransform = true;
        image = PictureDecoder::imageFile(input, limits);
    }
    if (image.isNull())
        return kNothing;
    if (image.width() > fitPx || image.height() > fitPx)
        image = image.scaled(int(fitPx), int(fitPx), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return writeOut(IsolatedDecoder::answer(image)) ? 0 : kNothing;
}
