// The descriptor's weights file as shipped and as a hostile or damaged copy would be.
#include "platform/FaceWeights.h"

#include <QTemporaryDir>
#include <QDir>
#include <QFile>
#include <cstring>
#include <gtest/gtest.h>

namespace {

// Builds small weight manifests and matching binaries and runs them through FaceWeightsFile, first
// from memory with parse, then from disk with load. The manifest is one JSON group whose list
// names each tensor's shape, type and optional quantisation, and the binary holds the tensors'
// data back to back in that order. The two therefore have to be changed together: a changed shape
// needs a different number of bytes.
QByteArray manifestOf(const QByteArray &weights)
{
    return "[{\"paths\":[\"face_recognition_model.bin\"],\"weights\":[" + weights + "]}]";
}

// "q": a 2 × 2 tensor quantised to bytes; "f": two plain floats after it.
const QByteArray kWeights = R"({"name":"q","shape":[2,2],"dtype":"float32","quantization":{"dtype":"uint8","scale":0.5,"min":-1}},
    {"name":"f","shape":[2],"dtype":"float32"})";

// Lays out the quantised bytes first and the floats after them, as kWeights lists its tensors. The
// floats are copied in the machine's own byte order.
QByteArray binaryOf(std::initializer_list<uchar> bytes, std::initializer_list<float> floats)
{
    QByteArray data;
    for (uchar b : bytes)
        data.append(char(b));
    for (float f : floats) {
        char raw[4];
        std::memcpy(raw, &f, 4);
        data.append(raw, 4);
    }
    return data;
}

} // namespace

// With scale 0.5 and min -1, byte 0 gives -1, 1 gives -0.5, 2 gives 0 and 255 gives 127.5 - 1 =
// 126.5. All of these are exact in a float, so plain equality will do.
TEST(FaceWeights, QuantisedTensorsAreMinPlusScaleTimesByteAndPlainOnesAreFloats)
{
    QString error;
    const std::optional<FaceWeights> weights
        = FaceWeightsFile::parse(manifestOf(kWeights), binaryOf({0, 1, 2, 255}, {1.5f, -2.25f}), &error);
    ASSERT_TRUE(weights) << error.toStdString();
    ASSERT_EQ(weights->size(), 2u);
    EXPECT_EQ(weights->at("q").shape, (std::vector<int> {2, 2}));
    EXPECT_EQ(weights->at("q").values, (std::vector<float> {-1, -0.5f, 0, 126.5f}));
    EXPECT_EQ(weights->at("f").values, (std::vector<float> {1.5f, -2.25f}));
}

TEST(FaceWeights, AManifestThatDoesNotDescribeTheFileExactlyIsRefused)
{
    // 4 bytes for q and 2 × 4 for f make 12. Cutting it to 9 ends inside f's first float, and one
    // more byte leaves a rest that no tensor claims.
    const QByteArray good = binaryOf({0, 1, 2, 3}, {1, 2});
    const struct
    {
        const char *what;
        QByteArray manifest;
        // The length is chosen so that the named fault is what gets refused: the repeated name,
        // for instance, comes with four extra bytes for its one float, so the sizes still add up.
        // The three sides of 65536 ask for 2^48 values, a count that does not fit in 32 bits.
        QByteArray weights;
    } cases[] = {
        {"not JSON", "[{", good},
        {"two groups", "[{\"weights\":[]},{\"weights\":[]}]", good},
        {"no weights list", "[{\"paths\":[]}]", good},
        {"the file is longer", manifestOf(kWeights), good + "x"},
        {"the file ends inside a tensor", manifestOf(kWeights), good.left(9)},
        {"a name twice", manifestOf(kWeights + "," + R"({"name":"f","shape":[1],"dtype":"float32"})"), good + good.right(4)},
        {"another dtype", manifestOf(R"({"name":"a","shape":[1],"dtype":"int32"})"), QByteArray(4, 0)},
        {"another quantisation",
            manifestOf(R"({"name":"a","shape":[1],"dtype":"float32","quantization":{"dtype":"uint16","scale":1,"min":0}})"),
            QByteArray(1, 0)},
        {"a side of 0", manifestOf(R"({"name":"a","shape":[0],"dtype":"float32"})"), QByteArray()},
        {"a fractional side", manifestOf(R"({"name":"a","shape":[1.5],"dtype":"float32"})"), QByteArray(4, 0)},
        {"a tensor larger than any of the model",
            manifestOf(R"({"name":"a","shape":[65536,65536,65536],"dtype":"float32"})"), QByteArray(4, 0)},
        {"a float that is not a number", manifestOf(R"({"name":"a","shape":[1],"dtype":"float32"})"),
            QByteArray("\x00\x00\xc0\x7f", 4)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QString error;
        EXPECT_FALSE(FaceWeightsFile::parse(c.manifest, c.weights, &error));
        // A refusal has to come with a reason, whichever check it fell to.
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(FaceWeights, MissingFilesAreNamedByTheirFolder)
{
    QTemporaryDir folder;
    QString error;
    EXPECT_FALSE(FaceWeightsFile::load(folder.path(), &error));
    EXPECT_TRUE(error.contains(folder.path())) << error.toStdString();

    // Opening a file for writing does not create its folder, so this one has to exist first.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("face")));
    QFile manifest(folder.filePath(QLatin1String(FaceWeightsFile::kManifest)));
    QFile weights(folder.filePath(QLatin1String(FaceWeightsFile::kWeights)));
    ASSERT_TRUE(manifest.open(QIODevice::WriteOnly) && weights.open(QIODevice::WriteOnly));
    manifest.write(manifestOf(kWeights));
    weights.write(binaryOf({0, 1, 2, 255}, {1.5f, -2.25f}));
    // Closing writes out what QFile still buffers; load opens the files anew and could otherwise
    // find them short.
    manifest.close();
    weights.close();
    EXPECT_TRUE(FaceWeightsFile::load(folder.path(), &error)) << error.toStdString();
}
