// What a drop carries: the bytes after the first, cut at each 0x1E, are the data of successive
// MIME types (a uri-list, a browser's UTF-16 moz-url, image and PDF data, an image the drag
// offers as such); the first byte picks the type the first part goes under.
#include "FuzzSetup.h"
#include "services/DropReader.h"

#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>

namespace {

// As a drop from another program arrives: an image asked for as such is decoded from its bytes.
class DroppedData : public QMimeData
{
protected:
    QVariant retrieveData(const QString &type, QMetaType wanted) const override
    {
        const QVariant stored = QMimeData::retrieveData(type, wanted);
        if (type == QLatin1String("application/x-qt-image") && wanted.id() == QMetaType::QImage)
            return QImage::fromData(stored.toByteArray());
        return stored;
    }
};

const char *const kTypes[] = {"text/uri-list", "text/x-moz-url", "image/png", "image/jpeg", "image/tiff", "image/heic",
    "image/heif", "image/gif", "application/pdf", "application/x-qt-image"};
constexpr int kTypeCount = int(sizeof kTypes / sizeof *kTypes);

} // namespace

QB_FUZZ_TARGET({
    // A drop that holds data makes the scratch folder; keep it out of the user's own.
    static QTemporaryDir runtime;
    static const bool privateRuntime = qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    (void)privateRuntime;
    if (input.isEmpty())
        return 0;
    DroppedData mime;
    const int first = uchar(input.at(0));
    const QList<QByteArray> parts = input.mid(1).split('\x1e');
    for (qsizetype i = 0; i < parts.size() && i < kTypeCount; ++i)
        mime.setData(QString::fromLatin1(kTypes[(first + i) % kTypeCount]), parts.at(i));
    (void)DropReader::accepts(mime);
    (void)DropReader::read(mime);
})
