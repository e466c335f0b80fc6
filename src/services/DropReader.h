// Turns what is dropped on the notch into file URLs: local files that exist, else image or
// PDF data written into a private subfolder of the drop scratch folder. The notch, the tray
// zone and the Share pill share the one accepted list.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QUrl>
#include <functional>

class QDropEvent;
class QMimeData;
class QObject;
class QWindow;

namespace DropReader {

// Whether a drag carries anything the drop targets take, its data at hand.
bool accepts(const QMimeData &mime);
// The same for a drag under way, decided on the types it offers when its data is another
// program's: asking that program for it would wait on it.
bool accepts(const QDropEvent &drag);
// The MIME types a drop is read from, in the order read() tries them.
QStringList accepted();

// What a drop holds, read on the main thread while the drop lasts.
struct Payload
{
    QList<QUrl> files; // local files that exist, in drop order
    QByteArray data; // else the first image type's data…
    QString extension; // …and its extension
    QImage image; // else a decoded image, written as PNG
    QString suggestedName; // from outside: reduced to a plain name before use
    QString defaultName; // "Screenshot " and the time of the drop
    QString scratch; // the scratch folder, made on the main thread when data must be written

    bool isEmpty() const { return files.isEmpty() && data.isEmpty() && image.isNull(); }
};
Payload read(const QMimeData &mime);
// What a drop holds, its data asked for now and read off the main thread (through the
// pasteboard's reader, within its bounds); `done` runs on the main thread unless `context` is
// gone by then. `window`: the top-level window the drop went to.
void readAsync(const QDropEvent &drop, QWindow *window, QObject *context, std::function<void(const Payload &)> done);

// The payload's files, or the one scratch file written for its data; empty when it has
// neither or the write failed. Safe on any thread; failure lines go to *failures when given.
QList<QUrl> fileUrls(const Payload &payload, QStringList *failures = nullptr);
// fileUrls on a worker; `done` runs on the main thread unless `context` is gone by then.
void fileUrlsAsync(const Payload &payload, QObject *context, std::function<void(const QList<QUrl> &)> done);

// Paths::temporaryDir()/Quillbeam-drops, without creating it (empty when there is no
// temporary folder); scratchDirectory() also creates it, 0700.
QString scratchPath();
QString scratchDirectory();

} // namespace DropReader
