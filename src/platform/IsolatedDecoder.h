// Pictures from outside whose decoders cannot be stopped once they run (SVG, a PDF's page) are
// decoded in a child process, quillbeam-preview, under a budget: the kernel holds it to its
// processor time and address space, and it is killed at its deadline. What it answers is read
// back no larger than the square asked for. Blocking: call from a worker thread only.
#pragma once

#include "core/PictureDecoder.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <atomic>

namespace IsolatedDecoder {

enum class Kind {
    picture, // any format PictureDecoder reads, under its limits
    pdfPage, // the first page of a PDF
};

struct Budget
{
    // A backstop for a decoder that waits rather than works; processor time is the budget.
    qint64 wallMs = 10000;
    int cpuSeconds = 4;
    qint64 memoryBytes = qint64(768) * 1024 * 1024;
};

struct Request
{
    Kind kind = Kind::picture;
    // The answer fits in a square of this side (never enlarged).
    int fitPx = 256;
    qint64 maxBytes = PictureDecoder::kMaxBytes;
    // As PictureDecoder::Limits::maxScaledPixels.
    qint64 maxScaledPixels = PictureDecoder::kMaxPixels;
    Budget budget;
    // When set, looked at while the child works: true kills it (the caller is going).
    const std::atomic<bool> *cancelled = nullptr;
};

enum class Outcome {
    Decoded,
    Failed, // nothing to show: no picture, damaged, or refused by the decoder's limits
    OverBudget, // stopped: past its time or memory
    Unavailable, // the child could not be started (tell it apart: the file is not to blame)
    Cancelled, // the caller gave up first
};

struct Result
{
    QImage image;
    Outcome outcome = Outcome::Failed;
};

// A regular file only (a FIFO or device is refused unread), handed to the child as its input.
[[nodiscard]] Result decodeFile(const QString &path, const Request &request);
[[nodiscard]] Result decodeBytes(const QByteArray &bytes, const Request &request);

// The child's side: its arguments for a request, and the answer it writes.
QStringList arguments(const Request &request);
// The image as the child writes it: a magic, the width and height, then the rows.
QByteArray answer(const QImage &image);
// An answer read back; a null image unless it is whole and fits in `fitPx`.
QImage readAnswer(const QByteArray &bytes, int fitPx);

// Where the child is: among the programs only Quillbeam runs (libexec/quillbeam), as for the tests.
QString childPath();

} // namespace IsolatedDecoder
