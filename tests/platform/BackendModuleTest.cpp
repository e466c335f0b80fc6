// The heavy backends' modules: found beside the executable's folder, loaded once, and a module
// that is not there answers null and is logged once; what some of them do with a picture.
#include "platform/BackendModule.h"
#include "core/Log.h"
#include "platform/CameraBackend.h"
#include "platform/FaceBackend.h"
#include "platform/IcalFunctions.h"
#include "platform/LottieFunctions.h"
#include "platform/PamFunctions.h"
#include "platform/PdfBackend.h"
#include "platform/PulseFunctions.h"
#include "platform/SoxrFunctions.h"
#include "platform/SpeechBackend.h"
#include "platform/TextBackend.h"

#include <QColor>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <ctime>
#include <gtest/gtest.h>

TEST(BackendModule, EveryFamilyLoadsFromTheBuildTreeOnceAndForAll)
{
    const std::vector<std::pair<void *, void *>> loads = {
        {CameraBackend::shared(), CameraBackend::shared()},
        {FaceBackend::shared(), FaceBackend::shared()},
        {TextBackend::shared(), TextBackend::shared()},
        {PdfBackend::shared(), PdfBackend::shared()},
        {SpeechBackend::shared(), SpeechBackend::shared()},
    };
    for (const auto &[first, second] : loads) {
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first, second);
    }
    EXPECT_TRUE(QFileInfo(BackendModule::folder() + QStringLiteral("/quillbeam-camera.so")).isFile());
}

// Each library's table comes whole from its module: every function the program calls is there.
TEST(BackendModule, EveryLibraryTableLoadsWithEveryFunction)
{
#define QB_EXPECT_FUNCTION(name) EXPECT_NE(table->name, nullptr) << #name;
    {
        const PulseFunctions *table = PulseFunctions::shared();
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table, PulseFunctions::shared());
        QB_PULSE_FUNCTIONS(QB_EXPECT_FUNCTION)
    }
    {
        const IcalFunctions *table = IcalFunctions::shared();
        ASSERT_NE(table, nullptr);
        QB_ICAL_FUNCTIONS(QB_EXPECT_FUNCTION)
    }
    {
        const LottieFunctions *table = LottieFunctions::shared();
        ASSERT_NE(table, nullptr);
        QB_LOTTIE_FUNCTIONS(QB_EXPECT_FUNCTION)
    }
    {
        const PamFunctions *table = PamFunctions::shared();
        ASSERT_NE(table, nullptr);
        QB_PAM_FUNCTIONS(QB_EXPECT_FUNCTION)
    }
    {
        const SoxrFunctions *table = SoxrFunctions::shared();
        ASSERT_NE(table, nullptr);
        QB_SOXR_FUNCTIONS(QB_EXPECT_FUNCTION)
    }
#undef QB_EXPECT_FUNCTION
}

TEST(BackendModule, AMissingModuleIsNullAndLoggedOnce)
{
    QStringList lines;
    Log::setSink([&lines](Log::Level, const QString &line) { lines << line; });
    EXPECT_EQ(BackendModule::load(QStringLiteral("absent")), nullptr);
    EXPECT_EQ(BackendModule::load(QStringLiteral("absent")), nullptr);
    Log::setSink({});
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.front().contains(QStringLiteral("module absent cannot be loaded")))
        << lines.front().toStdString();
}

TEST(BackendModule, TheFaceBackendStraightensAColourPictureOntoItsChip)
{
    FaceBackend *face = FaceBackend::shared();
    ASSERT_NE(face, nullptr);
    // A red ramp from left to right over constant green and blue, moved 10 pixels left: every
    // row of the chip still rises in red (rows copied out of step would not) and the channels
    // keep their order (the descriptor learned RGB).
    QImage ramp(64, 64, QImage::Format_RGB888);
    for (int y = 0; y < ramp.height(); ++y)
        for (int x = 0; x < ramp.width(); ++x)
            ramp.setPixelColor(x, y, QColor(x * 4, 20, 200));
    const QImage chip = face->chip(ramp, {1, 0, -10, 0, 1, 0}, 32);
    ASSERT_EQ(chip.size(), QSize(32, 32));
    ASSERT_EQ(chip.format(), QImage::Format_RGB888);
    for (int y = 0; y < 32; ++y) {
        for (int x = 1; x < 32; ++x)
            ASSERT_GT(chip.pixelColor(x, y).red(), chip.pixelColor(x - 1, y).red()) << x << ", " << y;
        ASSERT_EQ(chip.pixelColor(0, y), QColor(40, 20, 200)) << y;
    }
    EXPECT_TRUE(face->chip(ramp.convertToFormat(QImage::Format_Grayscale8), {1, 0, 0, 0, 1, 0}, 32).isNull());
}

TEST(BackendModule, TheTextBackendReadsWithinItsProcessorBudgetAndStopsPastIt)
{
    TextBackend *text = TextBackend::shared();
    ASSERT_NE(text, nullptr);
    const QString dataDir = QStringLiteral("/usr/share/tesseract-ocr/5/tessdata");
    if (!QFileInfo::exists(dataDir + QStringLiteral("/eng.traineddata")))
        GTEST_SKIP() << "no English data for Tesseract";
    QImage page(900, 120, QImage::Format_Grayscale8);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(48);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(page.rect(), Qt::AlignCenter, QStringLiteral("quick brown fox"));
    }
    QString read;
    ASSERT_EQ(text->read(page, dataDir, "eng", 20000, &read), TextBackend::Read::done);
    EXPECT_TRUE(read.contains(QStringLiteral("brown"), Qt::CaseInsensitive)) << read.toStdString();
    // With no processor time to spend, the engine stops at its first look at the budget.
    QString none;
    EXPECT_EQ(text->read(page, dataDir, "eng", 0, &none), TextBackend::Read::stopped);
    EXPECT_TRUE(none.isEmpty());
}

namespace {

qint64 processorNs(clockid_t clock)
{
    timespec now {};
    ::clock_gettime(clock, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

} // namespace

TEST(BackendModule, TheWholeTextReadingRunsOnTheThreadWhoseProcessorTimeIsBudgeted)
{
    // The engine's own worker threads would spend processor time the budget does not see:
    // the process may use no more than the reading's thread (and this test's idle ones).
    TextBackend *text = TextBackend::shared();
    ASSERT_NE(text, nullptr);
    const QString dataDir = QStringLiteral("/usr/share/tesseract-ocr/5/tessdata");
    if (!QFileInfo::exists(dataDir + QStringLiteral("/eng.traineddata")))
        GTEST_SKIP() << "no English data for Tesseract";
    QImage page(1400, 900, QImage::Format_Grayscale8);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(22);
        painter.setFont(font);
        painter.setPen(Qt::black);
        for (int line = 0; line < 30; ++line)
            painter.drawText(20, 28 + line * 29,
                QStringLiteral("Line %1: the quick brown fox jumps over the lazy dog, then sleeps a while.").arg(line));
    }
    const qint64 threadBefore = processorNs(CLOCK_THREAD_CPUTIME_ID);
    const qint64 processBefore = processorNs(CLOCK_PROCESS_CPUTIME_ID);
    QString read;
    ASSERT_EQ(text->read(page, dataDir, "eng", 60000, &read), TextBackend::Read::done);
    const qint64 thread = processorNs(CLOCK_THREAD_CPUTIME_ID) - threadBefore;
    const qint64 process = processorNs(CLOCK_PROCESS_CPUTIME_ID) - processBefore;
    EXPECT_TRUE(read.contains(QStringLiteral("lazy dog"))) << read.toStdString();
    EXPECT_LT(double(process), 1.15 * double(thread) + 50e6)
        << "the reading's thread used " << thread / 1000000 << " ms, the process " << process / 1000000 << " ms";
}
