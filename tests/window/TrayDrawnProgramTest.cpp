// The real program under a private X server with SVG and PDF bombs in the tray beside a photo:
// the photo's chip shows its picture while the drawings are still being tried, each drawing is
// stopped past its budget (its chip keeps the file's icon, or the placeholder where no icon
// theme is installed), and the debug channel keeps answering.
#include "DebugAnswer.h"
#include "ProgramDriver.h"
#include "support/DrawnBombs.h"

namespace {

const QColor kPhoto(230, 30, 30);

class TrayDrawnProgram : public ProgramDriver
{
protected:
    QString trayFolder() const { return home() + QStringLiteral("/data/quillbeam/Tray"); }
    void put(const QString &name, const QByteArray &bytes)
    {
        QFile file(trayFolder() + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    static int photoPixels(const QImage &shot, const QRect &area)
    {
        int count = 0;
        const QRect inside = area.intersected(shot.rect());
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            for (int x = inside.left(); x <= inside.right(); ++x) {
                const QColor pixel(shot.pixel(x, y));
                count += qAbs(pixel.red() - kPhoto.red()) < 30 && pixel.green() < 70 && pixel.blue() < 70 ? 1 : 0;
            }
        }
        return count;
    }
};

} // namespace

TEST_F(TrayDrawnProgram, DrawingsPastTheirBudgetAreStoppedWhileAPhotoBesideThemShowsAtOnce)
{
    ASSERT_TRUE(scratch.isValid());
    ASSERT_TRUE(QDir().mkpath(trayFolder()));
    // 20 MB SVGs, and a PDF of 2 KB making 10^8 fills: each far past the program's budget.
    put(QStringLiteral("circles-1.svg"), DrawnBombs::svg(300000));
    put(QStringLiteral("circles-2.svg"), DrawnBombs::svg(300000, "#a26"));
    put(QStringLiteral("fills.pdf"), DrawnBombs::nestedPdf());
    QImage photo(400, 300, QImage::Format_RGB32);
    photo.fill(kPhoto);
    ASSERT_TRUE(photo.save(trayFolder() + QStringLiteral("/photo.png")));
    ASSERT_NO_FATAL_FAILURE(start());
    send(QStringLiteral("open-tray"));
    ASSERT_TRUE(program.logged("opened (tray)")) << program.log().toStdString();

    const QByteArray stopped = "was stopped past its budget";
    std::optional<QRect> zone;
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto found = find(views(), QStringLiteral("FilesTrayZone"));
            zone = found ? std::optional<QRect>(found->toAlignedRect()) : std::nullopt;
            return zone && photoPixels(screenshot(), *zone) > 400;
        },
        RunningProgram::kWaitMs))
        << (keep(screenshot(), QStringLiteral("tray-drawn-no-photo")), "the photo's chip");
    EXPECT_LT(program.wholeLog().count(stopped), 3) << "the photo did not wait for every drawing";
    keep(screenshot(), QStringLiteral("tray-drawn-photo-first"));

    const std::optional<qint64> slowest = DebugAnswer::slowestWhile(
        program, [&] { send(QStringLiteral("media")); }, [&] { return program.wholeLog().count(stopped) < 3; }, 1000);
    ASSERT_TRUE(slowest) << "the debug channel stopped answering";
    EXPECT_LT(*slowest, DebugAnswer::kPromptWhileDrawingMs);
    ASSERT_TRUE(waitUntil([&] { return program.wholeLog().count(stopped) == 3; }, 120000))
        << program.wholeLog().toStdString();
    keep(screenshot(), QStringLiteral("tray-drawn-stopped"));
}
