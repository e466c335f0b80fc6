// The real program under a private X server with a tray of 10,000 files: a click on the
// trash button shows the tray empty at once while the files are deleted in the background,
// and the debug channel keeps answering promptly meanwhile.
#include "DebugAnswer.h"
#include "ProgramDriver.h"

#include <QElapsedTimer>

namespace {

constexpr int kFiles = 10000;

class TrayEmptyProgram : public ProgramDriver
{
protected:
    QString trayFolder() const { return home() + QStringLiteral("/data/quillbeam/Tray"); }
    qsizetype entriesLeft() const
    {
        return QDir(trayFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size();
    }
};

} // namespace

TEST_F(TrayEmptyProgram, EmptyingTenThousandFilesShowsTheTrayEmptyAtOnceAndKeepsAnswering)
{
    ASSERT_TRUE(scratch.isValid());
    ASSERT_TRUE(QDir().mkpath(trayFolder()));
    for (int i = 0; i < kFiles; ++i) {
        QFile file(trayFolder() + QStringLiteral("/note-%1.txt").arg(i));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("n");
    }
    ASSERT_NO_FATAL_FAILURE(start());
    send(QStringLiteral("open-tray"));
    ASSERT_TRUE(program.logged("opened (tray)")) << program.log().toStdString();

    // The trash button: the button at the right end of the tray's header, above the chips
    // (whose own remove buttons are buttons too). A panel still settling on a loaded machine
    // can take the click elsewhere: clicked again until the tray shows empty.
    const auto trashButton = [&]() -> std::optional<QRectF> {
        const QList<Placed> placed = views();
        const auto zone = find(placed, QStringLiteral("FilesTrayZone"));
        const auto chip = find(placed, QStringLiteral("TrayChip"));
        std::optional<QRectF> trash;
        for (const Placed &view : placed) {
            if (zone && chip && view.name == QLatin1String("StyledButton") && zone->contains(view.rect)
                && view.rect.bottom() <= chip->top() && (!trash || view.rect.left() > trash->left()))
                trash = view.rect;
        }
        return trash;
    };
    qint64 slowest = 0;
    bool empty = false;
    QElapsedTimer sinceClick;
    for (int attempt = 0; attempt < 5 && !empty; ++attempt) {
        std::optional<QRectF> trash;
        ASSERT_TRUE(waitUntil([&] { return (trash = trashButton()).has_value(); }, RunningProgram::kWaitMs));
        ASSERT_TRUE(clickAt(trash->center().toPoint()));
        sinceClick.start();
        // Asked at once after the click, and again while files are left: a main thread
        // deleting them would answer only when done.
        const std::optional<qint64> answered = DebugAnswer::slowestWhile(
            program, [&] { send(QStringLiteral("media")); }, [&] { return entriesLeft() > 0; }, 30);
        ASSERT_TRUE(answered) << "the debug channel stopped answering";
        slowest = std::max(slowest, *answered);
        empty = waitUntil([&] { return !find(views(), QStringLiteral("TrayChip")); }, 2000);
    }
    ASSERT_TRUE(empty) << (keep(screenshot(), QStringLiteral("tray-empty-still-chips")), "the tray shows its chips");
    keep(screenshot(), QStringLiteral("tray-emptied"));
    ASSERT_TRUE(waitUntil([&] { return entriesLeft() == 0; }, 60000)) << entriesLeft() << " entries left";
    // A main thread deleting the files would answer only once they were gone, about the whole
    // deleting time after the click; a busy machine slows the deleting and the answers alike.
    const qint64 deletingMs = sinceClick.elapsed();
    EXPECT_LT(slowest, std::max(DebugAnswer::kPromptMs, deletingMs / 2)) << "the files took " << deletingMs << " ms to go";
}
