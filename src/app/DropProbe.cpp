/*
 * Runs two simulated drops through DropReader, one carrying only pixels and one carrying a file
 * URL, and prints what came back. The steps form a chain: each drop is reported in its callback,
 * which then starts the next step, and the last one cleans up and calls the quit function. With
 * stashing on, results also go to the shared tray, and the end waits for it to settle.
 */
#include "app/DropProbe.h"

#include "core/Paths.h"
#include "core/Scheduler.h"
#include "core/SystemColours.h"
#include "services/DropReader.h"
#include "services/TrayController.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QMimeData>
#include <QPointer>

namespace {

// An empty array stands for any failure, which run() checks before starting the chain.
QByteArray testImage()
{
    QImage image(DropProbe::kImageWidthPx, DropProbe::kImageHeightPx, QImage::Format_ARGB32);
    if (image.isNull())
        return {};
    image.fill(QColor(SystemColour::teal));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return {};
    QImageWriter writer(&buffer, "png");
    return writer.write(image) ? bytes : QByteArray();
}

} // namespace

// Both callbacks are called without a check, so neither may be empty.
DropProbe::DropProbe(bool stash, ProbeOutput::Print print, std::function<void()> quit, QObject *parent)
    : QObject(parent)
    , m_stash(stash)
    , m_print(std::move(print))
    , m_quit(std::move(quit))
{
}

void DropProbe::run()
{
    m_png = testImage();
    if (m_png.isEmpty()) {
        m_print(QStringLiteral("could not build a test image"));
        m_quit();
        return;
    }
    m_print(QStringLiteral("=== drop reader ==="));
    m_print(QStringLiteral("accepted types: ") + DropReader::accepted().join(QStringLiteral(", ")));
    readPixels();
}

void DropProbe::readPixels()
{
    // A screenshot dragged from its thumbnail: pixels and a name, no file.
    QMimeData mime;
    mime.setData(QStringLiteral("image/png"), m_png);
    DropReader::Payload payload = DropReader::read(mime);
    // Set after reading, since the mime data holds only image bytes and no name.
    payload.suggestedName = QString::fromLatin1(kSuggestedName);
    DropReader::fileUrlsAsync(payload, this, [this](const QList<QUrl> &urls) {
        // Recorded for deletion only when not stashing; the tray copies from this file later, so
        // it has to stay.
        if (!m_stash && !urls.isEmpty())
            m_scratchFiles << urls.first();
        report(QStringLiteral("pixels only (screenshot)"), urls);
        readFile();
    });
}

void DropProbe::readFile()
{
    const QString folder = Paths::temporaryDir();
    m_filePath = folder + QLatin1Char('/') + QString::fromLatin1(kFileName);
    if (!folder.isEmpty() && Paths::ensurePrivateDir(folder)) {
        QFile file(m_filePath);
        if (file.open(QIODevice::WriteOnly))
            file.write(m_png);
    }
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(m_filePath)});
    DropReader::fileUrlsAsync(DropReader::read(mime), this, [this](const QList<QUrl> &urls) {
        report(QStringLiteral("file url (file manager)"), urls);
        if (!m_stash) {
            finish();
            return;
        }
        // The tray copies on a worker; its count is read once the copies had time to land.
        const QPointer<DropProbe> self(this);
        // The scheduled call is not tied to this object's lifetime, hence the guarded pointer. The
        // count covers everything in the tray, including items from before this run.
        Scheduler::shared().schedule(kTraySettleMs, [self] {
            if (!self)
                return;
            self->m_print(QStringLiteral("tray now holds %1 item(s)").arg(TrayController::shared().items().size()));
            self->finish();
        });
    });
}

void DropProbe::report(const QString &label, const QList<QUrl> &urls)
{
    if (urls.isEmpty()) {
        m_print(QStringLiteral("  ") + label + QStringLiteral(": REJECTED \u2014 nothing came back"));
        return;
    }
    const QFileInfo file(urls.first().toLocalFile());
    // OK means a URL came back; a size of 0 can also mean that no file exists there.
    m_print(
        QStringLiteral("  %1: OK -> %2 (%3 bytes)").arg(label, file.fileName()).arg(file.exists() ? file.size() : 0));
    if (m_stash)
        TrayController::shared().add({urls.first()});
}

void DropProbe::finish()
{
    // Reached only after the settle delay when stashing, because the tray copies from this file
    // too.
    QFile::remove(m_filePath);
    // The pixels were written to a folder of their own in the drop scratch folder; a run that
    // does not stash them leaves nothing behind.
    for (const QUrl &url : std::as_const(m_scratchFiles)) {
        const QFileInfo file(url.toLocalFile());
        QFile::remove(file.filePath());
        // rmdir() removes only an empty folder, so the file has to go first.
        QDir().rmdir(file.path());
    }
    m_quit();
}
