// The heavy backends' modules: found beside the executable's folder, loaded once, and a module
// that is not there answers null and is logged once.
#include "platform/BackendModule.h"
#include "core/Log.h"
#include "platform/CameraBackend.h"
#include "platform/FaceBackend.h"
#include "platform/PdfBackend.h"
#include "platform/SpeechBackend.h"
#include "platform/TextBackend.h"

#include <QFileInfo>
#include <QStringList>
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

TEST(BackendModule, TheFaceBackendStraightensAPictureOntoItsCrop)
{
    FaceBackend *face = FaceBackend::shared();
    ASSERT_NE(face, nullptr);
    // A left-to-right ramp moved 10 pixels left: equalisation keeps the order, so every row of
    // the crop still rises from left to right (rows copied out of step would not).
    QImage ramp(64, 64, QImage::Format_Grayscale8);
    for (int y = 0; y < ramp.height(); ++y)
        for (int x = 0; x < ramp.width(); ++x)
            ramp.scanLine(y)[x] = uchar(x * 4);
    const QImage crop = face->alignedCrop(ramp, {1, 0, -10, 0, 1, 0}, 32);
    ASSERT_EQ(crop.size(), QSize(32, 32));
    ASSERT_EQ(crop.format(), QImage::Format_Grayscale8);
    for (int y = 0; y < 32; ++y)
        for (int x = 1; x < 32; ++x)
            ASSERT_GT(crop.constScanLine(y)[x], crop.constScanLine(y)[x - 1]) << x << ", " << y;
}
