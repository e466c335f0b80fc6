// "quillbeam --export-icon DIR" run for real: the ten files of the icon at their exact sizes
// and 72 dpi, the mark centred with its margin free, the closing line, and a second run that
// writes the files again.
#include "support/ProgramHome.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Ended a minute before the test's own time-out, so the failure says what it waited for.
constexpr int kRunMs = (QB_TEST_TIMEOUT_S - 60) * 1000;

struct Rung
{
    const char *name;
    int pixels;
};

constexpr Rung kRungs[] = {
    {"icon_16x16", 16},
    {"icon_16x16@2", 32},
    {"icon_32x32", 32},
    {"icon_32x32@2", 64},
    {"icon_128x128", 128},
    {"icon_128x128@2", 256},
    {"icon_256x256", 256},
    {"icon_256x256@2", 512},
    {"icon_512x512", 512},
    {"icon_512x512@2", 1024},
};

class IconExport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_scratch.isValid());
        auto environment
            = programHome(m_scratch.filePath(QStringLiteral("home")), QProcessEnvironment::systemEnvironment());
        ASSERT_TRUE(environment);
        environment->insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_environment = *environment;
    }

    // The program's standard output, or nothing when it failed.
    std::optional<QByteArray> exportInto(const QString &folder)
    {
        QProcess program;
        program.setProcessEnvironment(m_environment);
        program.start(QStringLiteral(QB_BIN_DIR "/quillbeam"), {QStringLiteral("--export-icon"), folder});
        if (!program.waitForFinished(kRunMs) || program.exitStatus() != QProcess::NormalExit || program.exitCode() != 0)
            return std::nullopt;
        return program.readAllStandardOutput();
    }

    QString folder() const { return m_scratch.filePath(QStringLiteral("out/quillbeam-icons")); }

    QTemporaryDir m_scratch;
    QProcessEnvironment m_environment;
};

bool transparentEdges(const QImage &image)
{
    const int last = image.width() - 1;
    for (int i = 0; i <= last; ++i) {
        if (qAlpha(image.pixel(i, 0)) || qAlpha(image.pixel(i, last)) || qAlpha(image.pixel(0, i))
            || qAlpha(image.pixel(last, i)))
            return false;
    }
    return true;
}

} // namespace

TEST_F(IconExport, WritesTheTenSizesAt72DpiWithTheMarkCentredInItsMargin)
{
    const auto output = exportInto(folder());
    ASSERT_TRUE(output);
    EXPECT_EQ(*output, "icon sizes written to " + folder().toUtf8() + '\n');
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files).size(), 10);
    for (const Rung &rung : kRungs) {
        const QImage image(folder() + QLatin1Char('/') + QLatin1String(rung.name) + QStringLiteral(".png"));
        ASSERT_FALSE(image.isNull()) << rung.name;
        EXPECT_EQ(image.size(), QSize(rung.pixels, rung.pixels)) << rung.name;
        EXPECT_EQ(image.dotsPerMeterX(), 2835) << rung.name;
        EXPECT_EQ(image.dotsPerMeterY(), 2835) << rung.name;
        EXPECT_TRUE(transparentEdges(image)) << rung.name;
        const int centre = rung.pixels / 2;
        EXPECT_EQ(qAlpha(image.pixel(centre, centre)), 255) << rung.name;
        // The mark's square starts 100/1024 of the side in: opaque just inside it, across the
        // middle row (the island hangs from the top edge, so the middle row is the tile's).
        const int margin = int(std::ceil(rung.pixels * 100.0 / 1024.0));
        EXPECT_EQ(qAlpha(image.pixel(margin + 1, centre)), 255) << rung.name;
        EXPECT_EQ(qAlpha(image.pixel(rung.pixels - margin - 2, centre)), 255) << rung.name;
        EXPECT_LT(qAlpha(image.pixel(margin - 2 > 0 ? margin - 2 : 0, centre)), 255) << rung.name;
    }
}

TEST_F(IconExport, ASecondRunWritesEveryFileAgain)
{
    ASSERT_TRUE(exportInto(folder()));
    const QString damaged = folder() + QStringLiteral("/icon_32x32.png");
    {
        QFile file(damaged);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("not a picture");
    }
    const auto output = exportInto(folder());
    ASSERT_TRUE(output);
    EXPECT_EQ(*output, "icon sizes written to " + folder().toUtf8() + '\n');
    EXPECT_EQ(QImage(damaged).size(), QSize(32, 32));
}
