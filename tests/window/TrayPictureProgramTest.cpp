// The real program under a private X server with a hostile picture in its tray: a PNG whose cut
// text chunk once made libpng allocate 1.5 GB, in the tray folder and planted as the shared
// cache's thumbnails of a good picture. The tray opens at once, the bad file shows the same icon
// as a file of its type that is no picture, and the good one its own pixels.
#include "ProgramDriver.h"
#include "support/HostilePictures.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QUrl>

namespace {

class TrayPictureProgram : public ProgramDriver
{
protected:
    QString trayFile(const QString &name) const { return home() + QStringLiteral("/data/quillbeam/Tray/") + name; }

    // Written with its time, newest first as the tray lists them.
    static void put(const QString &path, const QByteArray &bytes, int minutesAgo)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
        ASSERT_TRUE(file.flush());
        ASSERT_TRUE(file.setFileTime(
            QDateTime::currentDateTime().addSecs(-60 * minutesAgo), QFileDevice::FileModificationTime));
    }

    // The picture square of the `index`th chip (its width less the 10 pt either side).
    static QRect pictureOf(const QRectF &chip)
    {
        const int side = int(chip.width()) - 20;
        return QRect(int(chip.left()) + 10, int(chip.top()), side, side).adjusted(2, 2, -2, -2);
    }
};

} // namespace

TEST_F(TrayPictureProgram, AHostilePictureShowsItsFilesIconAndTheTrayStillOpens)
{
    const QByteArray hostile = HostilePictures::cutTextChunkPng();
    put(trayFile(QStringLiteral("bad.png")), hostile, 1);
    put(trayFile(QStringLiteral("control.png")), "no picture", 2);
    QImage red(200, 200, QImage::Format_RGB32);
    red.fill(QColor(230, 20, 20));
    put(trayFile(QStringLiteral("photo.png")), HostilePictures::encoded(red, "PNG"), 3);
    const QByteArray uri = QUrl::fromLocalFile(trayFile(QStringLiteral("photo.png"))).toEncoded();
    const QString cached = QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex());
    for (const char *size : {"normal", "large"})
        put(home() + QStringLiteral("/cache/thumbnails/%1/%2.png").arg(size, cached), hostile, 0);

    // A desktop whose icon theme has type icons.
    QProcessEnvironment desktop;
    desktop.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
    start({}, desktop);
    ASSERT_TRUE(pointTo(QPoint(kScreenWidth / 2, 10)));
    send(QStringLiteral("open-tray"));
    ASSERT_TRUE(program.logged("opened (")) << program.log().toStdString();

    std::optional<QRectF> chips[3];
    QImage shot;
    const auto square = [&](int i) { return shot.copy(pictureOf(*chips[i])); };
    const auto redShare = [](const QImage &image) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                count += c.red() > 180 && c.green() < 70 && c.blue() < 70;
            }
        }
        return image.isNull() ? 0.0 : double(count) / (image.width() * image.height());
    };
    // Pictures arrive together once the last is made; then the bad chip matches the control.
    const bool shown = waitUntil(
        [&] {
            const QList<Placed> placed = views();
            for (int i = 0; i < 3; ++i)
                chips[i] = find(placed, QStringLiteral("TrayChip"), i);
            if (!chips[2])
                return false;
            shot = screenshot();
            return !shot.isNull() && redShare(square(2)) > 0.5 && square(0) == square(1);
        },
        RunningProgram::kWaitMs);
    keep(shot, QStringLiteral("tray-e2e-hostile-picture"));
    ASSERT_TRUE(shown) << program.log().toStdString();
    EXPECT_LT(redShare(square(0)), 0.05) << "the bad file is not shown as a picture";
    EXPECT_TRUE(program.cpuSeconds()) << "still running";
}
