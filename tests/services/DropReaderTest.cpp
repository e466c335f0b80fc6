// The drop reader on crafted drags: existing files pass unchanged; image data becomes one
// scratch file in a private folder per drop, named from the drag's page address or the time.
#include "TrayFixture.h"

#include "services/DropReader.h"
#include "services/FileNames.h"
#include "support/DrawnBombs.h"
#include "support/FakeWallClock.h"
#include "support/HostilePictures.h"
#include "support/ScopedTimeZone.h"

#include <QBuffer>
#include <QFileInfo>
#include <QMimeData>
#include <fcntl.h>
#include <unistd.h>

namespace {

class DropReaderTest : public TrayFixture
{
protected:
    // The one scratch file a drop gave; empty when it gave none.
    QString written(const QMimeData &mime)
    {
        const QList<QUrl> urls = DropReader::fileUrls(DropReader::read(mime));
        // EXPECT rather than ASSERT, because the fatal form needs a function that returns void.
        EXPECT_LE(urls.size(), 1);
        return urls.isEmpty() ? QString() : urls[0].toLocalFile();
    }
    // Tests call this again for the expected bytes, so the picture has to encode to the same PNG
    // on every call.
    static QByteArray png()
    {
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }
    // A path directly in a drop's own folder inside the scratch folder.
    static bool inADropFolder(const QString &path)
    {
        const QFileInfo parent(QFileInfo(path).absolutePath());
        return parent.absolutePath() == DropReader::scratchPath() && parent.fileName().startsWith("drop-");
    }

    // Declared before clock because members are built in order, and the clock's Qt::LocalTime
    // value is meant as Berlin time.
    ScopedTimeZone zone {"Europe/Berlin"};
    ScopedWallClock clock {QDateTime(QDate(2024, 5, 1), QTime(14, 3, 27), Qt::LocalTime), &*scheduler};
};

} // namespace

TEST_F(DropReaderTest, ImageDataIsNamedFromTheDragsAddressAndItsType)
{
    struct Case
    {
        QString address; // a page address the browser puts beside the image
        QString type;
        QString stored;
    };
    // The declared type sets the ending. A .jpeg in the address gives way to .png, while .final
    // stays as part of the name. In the fourth case %2F decodes to a slash, so the name is
    // ../../evil and only its last part is kept. A leading dot is dropped, and image/heif is
    // stored as .heic. Without an address the fixed clock supplies the name.
    const QList<Case> cases {
        {"https://example.com/img/photo.jpeg", "image/png", "photo.png"},
        {"https://example.com/report.final", "image/png", "report.final.png"},
        {"https://example.com/papers/Invoice", "application/pdf", "Invoice.pdf"},
        {"https://example.com/a/..%2F..%2Fevil", "image/png", "evil.png"},
        {"https://example.com/.hidden", "image/gif", "hidden.gif"},
        {"", "image/jpeg", "Screenshot 2024-05-01 at 14.03.27.jpeg"},
        {"", "image/heif", "Screenshot 2024-05-01 at 14.03.27.heic"},
        {"", "image/tiff", "Screenshot 2024-05-01 at 14.03.27.tiff"},
    };
    for (const Case &c : cases) {
        QMimeData mime;
        // Every case carries PNG bytes whatever its type says, so the name can only come from the
        // declared type, and the bytes must reach the file undecoded and unchanged.
        mime.setData(c.type, png());
        if (!c.address.isEmpty())
            mime.setUrls({QUrl(c.address)});
        const QString path = written(mime);
        EXPECT_EQ(QFileInfo(path).fileName(), c.stored) << c.address.toStdString();
        EXPECT_TRUE(inADropFolder(path)) << path.toStdString();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), png());
    }
}

TEST_F(DropReaderTest, ANameFromOutsideNeverLeavesTheDropsFolder)
{
    QMimeData mime;
    mime.setData("image/png", png());
    const DropReader::Payload base = DropReader::read(mime);
    for (const char *name : {"../../evil", "/etc/passwd", "..", ".", "a\nb/..", "\x01..\x7f"}) {
        DropReader::Payload payload = base;
        // Setting the name on the payload skips the naming that read() does from an address, so
        // fileUrls() itself has to reduce it to a plain file name. The list covers parent steps,
        // an absolute path, bare dots, a line feed and control characters around dots.
        payload.suggestedName = QString::fromUtf8(name);
        const QList<QUrl> urls = DropReader::fileUrls(payload);
        ASSERT_EQ(urls.size(), 1);
        EXPECT_TRUE(inADropFolder(urls[0].toLocalFile())) << urls[0].toLocalFile().toStdString();
        EXPECT_FALSE(QFileInfo(urls[0].toLocalFile()).fileName().startsWith('.'));
    }
    DropReader::Payload payload = base;
    // The name is 304 bytes long. It has to be cut to at most 200 with .png still at the end, so
    // the shortening must come out of the part before the ending.
    payload.suggestedName = QString(300, QLatin1Char('n')) + QStringLiteral(".png");
    const QString path = DropReader::fileUrls(payload).value(0).toLocalFile();
    EXPECT_LE(QFileInfo(path).fileName().toUtf8().size(), 200);
    EXPECT_TRUE(QFileInfo(path).fileName().endsWith(".png"));
}

TEST_F(DropReaderTest, TwoUnnamedImagesInOneSecondAreBothKept)
{
    QMimeData mime;
    mime.setData("image/png", png());
    // Both drops get the same name from the same second. Their paths differ because each drop has
    // its own folder; the name is numbered only when the two files meet in the tray.
    const QString first = written(mime);
    const QString second = written(mime);
    EXPECT_NE(first, second);
    EXPECT_TRUE(QFileInfo::exists(first));
    EXPECT_TRUE(QFileInfo::exists(second));

    // Both reach the tray, the second numbered.
    const std::optional<int> told
        = addAndWait(TrayController::shared(), {QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)});
    EXPECT_EQ(told, 2);
    EXPECT_EQ(names(TrayController::shared()),
        (QStringList {"Screenshot 2024-05-01 at 14.03.27 2.png", "Screenshot 2024-05-01 at 14.03.27.png"}));
}

TEST_F(DropReaderTest, DataTypesAreTriedInOrderAndEmptyDataIsPassedOver)
{
    QMimeData mime;
    // An empty PNG entry must not end the search. The PDF is set before the JPEG and still loses
    // to it, so the reader's own order of types decides, not the order in the drag.
    mime.setData("image/png", QByteArray());
    mime.setData("application/pdf", "%PDF");
    mime.setData("image/jpeg", "jpeg bytes");
    EXPECT_TRUE(written(mime).endsWith(".jpeg"));

    QMimeData imageOnly;
    QImage image(3, 3, QImage::Format_ARGB32);
    image.fill(Qt::green);
    // Here the drag holds a decoded QImage and no encoded bytes, so the reader has to encode it,
    // and does so as PNG.
    imageOnly.setImageData(image);
    const QString path = written(imageOnly);
    EXPECT_TRUE(path.endsWith(".png"));
    EXPECT_EQ(QImage(path).size(), QSize(3, 3));
}

TEST_F(DropReaderTest, ImageBytesOfOtherTypesAreDecodedUnderThePictureLimits)
{
    QMimeData bmp;
    // BMP is not among the types stored as they come, so it is decoded and written as PNG; the 5
    // by 4 size shows the picture survived.
    bmp.setData("image/bmp", HostilePictures::encoded(HostilePictures::noise(5, 4), "BMP"));
    const QString path = written(bmp);
    EXPECT_TRUE(path.endsWith(".png"));
    EXPECT_EQ(QImage(path).size(), QSize(5, 4));

    // Offered as a type of its own, the PNG that had libpng allocate 1.5 GB gives nothing.
    for (const HostilePictures::Case &c : HostilePictures::all()) {
        SCOPED_TRACE(c.name);
        QMimeData hostile;
        // The made-up subtype forces decoding, where the limits apply. Bytes under a listed type
        // are kept without decoding, as "jpeg bytes" in the test above shows.
        hostile.setData("image/x-other", c.bytes);
        EXPECT_TRUE(DropReader::read(hostile).isEmpty());
    }
    // A drawing is not drawn where the drop waits, however it is offered.
    QMimeData drawing;
    drawing.setData("image/svg+xml", DrawnBombs::svg(40000));
    EXPECT_TRUE(DropReader::read(drawing).isEmpty());
}

TEST_F(DropReaderTest, FilesPassUnchangedAndNothingIsWritten)
{
    const QString a = makeFile("a.txt");
    const QString b = makeFile("b.txt");
    QMimeData mime;
    // Of four addresses only the two existing local files remain, in their order. Because files
    // were found, the PNG set beside them is ignored and the scratch folder stays empty.
    mime.setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(home.file("gone.txt")), QUrl("https://example.com/x.png"),
        QUrl::fromLocalFile(b)});
    mime.setData("image/png", png());
    EXPECT_EQ(
        DropReader::fileUrls(DropReader::read(mime)), (QList<QUrl> {QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)}));
    EXPECT_TRUE(QDir(DropReader::scratchPath()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());

    // A name that is not UTF-8 comes percent-encoded in another program's list, and passes
    // naming the very same bytes.
    const QByteArray bad = QFile::encodeName(home.file(QString())) + "/caf\xe9.txt";
    // The byte 0xe9 alone is not valid UTF-8 and would be lost in a QString, so the file is made
    // with the system call on the raw bytes. O_EXCL makes the call fail if the name already
    // exists.
    const int fd = ::open(bad.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    QMimeData raw;
    // Slashes are left out of the encoding so the path keeps its structure, while 0xe9 becomes
    // %E9. Entries in a text/uri-list end with CR LF.
    raw.setData(QStringLiteral("text/uri-list"), "file://" + bad.toPercentEncoding("/") + "\r\n");
    const QList<QUrl> passed = DropReader::fileUrls(DropReader::read(raw));
    ASSERT_EQ(passed.size(), 1);
    // Compared as bytes, since a comparison through QString could hide a replaced character.
    EXPECT_EQ(FileNames::localPath(passed[0]), bad);

    QMimeData nothing;
    nothing.setText("words");
    EXPECT_FALSE(DropReader::accepts(nothing));
    EXPECT_TRUE(DropReader::read(nothing).isEmpty());
    EXPECT_TRUE(DropReader::fileUrls(DropReader::read(nothing)).isEmpty());
}

TEST_F(DropReaderTest, TheAcceptedListIsFilesAndTheImageTypes)
{
    const QList<std::pair<QString, bool>> cases {
        {"image/png", true},
        {"image/jpeg", true},
        {"image/tiff", true},
        {"image/heic", true},
        {"image/heif", true},
        {"image/gif", true},
        {"application/pdf", true},
        {"text/html", false},
        {"text/plain", false},
    };
    for (const auto &[type, accepted] : cases) {
        QMimeData mime;
        // One letter is no valid picture or PDF, so the answer rests on the type's name alone and
        // not on the content.
        mime.setData(type, "x");
        EXPECT_EQ(DropReader::accepts(mime), accepted) << type.toStdString();
    }
    QMimeData web;
    web.setUrls({QUrl("https://example.com/a.png")});
    EXPECT_FALSE(DropReader::accepts(web)) << "a web address alone is never fetched";
}
