/*
 * Turns a JSON manifest and one binary file into a map of named float tensors, refusing the whole
 * set at the first thing that does not fit. load() checks that both files open and are not too
 * large, then hands their bytes to parse(), which walks the manifest in order with a running byte
 * offset into the weights. The order of entries therefore decides which bytes each tensor gets.
 * Failures go through refuse(), so the caller gets either a complete map or nothing with a reason.
 */
#include "platform/FaceWeights.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <cstring>

namespace FaceWeightsFile {

namespace {

// Lets a failing check write the reason and return the empty result in one statement; a null
// `error` just drops the reason.
std::optional<FaceWeights> refuse(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return std::nullopt;
}

} // namespace

std::optional<FaceWeights> parse(const QByteArray &manifest, const QByteArray &weights, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(manifest, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return refuse(error, QStringLiteral("the manifest is not JSON (%1)").arg(parseError.errorString()));
    // One group whose weights fill the one binary file.
    const QJsonArray groups = document.array();
    if (!document.isArray() || groups.size() != 1 || !groups.first().isObject())
        return refuse(error, QStringLiteral("the manifest does not hold one group of weights"));
    const QJsonValue entries = groups.first().toObject().value(QLatin1String("weights"));
    if (!entries.isArray())
        return refuse(error, QStringLiteral("the manifest names no weights"));

    FaceWeights tensors;
    qint64 offset = 0;
    for (const QJsonValue &entry : entries.toArray()) {
        const QJsonObject object = entry.toObject();
        const QString name = object.value(QLatin1String("name")).toString();
        // A repeated name has to stop here: emplace() would keep the first tensor while the offset
        // moved on past the second.
        if (name.isEmpty() || tensors.count(name))
            return refuse(error, QStringLiteral("a tensor without a name, or named twice"));
        if (object.value(QLatin1String("dtype")).toString() != QLatin1String("float32"))
            return refuse(error, QStringLiteral("%1 is not float32").arg(name));
        FaceTensor tensor;
        qint64 count = 1;
        const QJsonValue shape = object.value(QLatin1String("shape"));
        if (!shape.isArray() || shape.toArray().isEmpty())
            return refuse(error, QStringLiteral("%1 has no shape").arg(name));
        for (const QJsonValue &side : shape.toArray()) {
            // A side that is not a number becomes -1 and falls to the range check below.
            const double value = side.toDouble(-1);
            if (!(value >= 1 && value <= kLargestTensor) || value != std::floor(value))
                return refuse(error, QStringLiteral("%1 has an impossible shape").arg(name));
            tensor.shape.push_back(int(value));
            count *= qint64(value);
            // Checked after each side, so the product cannot overflow: both factors are at most
            // 2^22, and 2^44 fits in 64 bits.
            if (count > kLargestTensor)
                return refuse(error, QStringLiteral("%1 is larger than any tensor of the model").arg(name));
        }
        const QJsonValue quantisation = object.value(QLatin1String("quantization"));
        const bool quantised = quantisation.isObject();
        // One byte per value when quantised, four otherwise: a shape of 3, 3, 3, 32 has 864 values
        // and takes 864 or 3456 bytes.
        const qint64 bytes = quantised ? count : count * 4;
        if (offset + bytes > weights.size())
            return refuse(error, QStringLiteral("the weights file ends inside %1").arg(name));
        const auto *data = reinterpret_cast<const uchar *>(weights.constData()) + offset;
        tensor.values.resize(size_t(count));
        if (quantised) {
            const QJsonObject q = quantisation.toObject();
            // A missing number reads as NaN, which the finite check refuses.
            const double scale = q.value(QLatin1String("scale")).toDouble(NAN);
            const double least = q.value(QLatin1String("min")).toDouble(NAN);
            if (q.value(QLatin1String("dtype")).toString() != QLatin1String("uint8") || !std::isfinite(scale)
                || !std::isfinite(least))
                return refuse(error, QStringLiteral("%1 has a quantisation other than uint8").arg(name));
            // With min -1 and scale 0.01, byte 200 becomes 1.0.
            for (qint64 i = 0; i < count; ++i)
                tensor.values[size_t(i)] = float(least + scale * double(data[i]));
        } else {
            static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the weights are little-endian floats");
            // Copied rather than read through a float pointer, because a quantised tensor of, say,
            // 3 bytes leaves the next one at an unaligned offset.
            std::memcpy(tensor.values.data(), data, size_t(bytes));
            for (float value : tensor.values) {
                if (!std::isfinite(value))
                    return refuse(error, QStringLiteral("%1 holds a value that is not a number").arg(name));
            }
        }
        offset += bytes;
        tensors.emplace(name, std::move(tensor));
    }
    // The loop never lets the offset pass the end, so a difference here means leftover bytes.
    if (offset != weights.size())
        return refuse(error, QStringLiteral("the weights file is longer than its manifest says"));
    return tensors;
}

std::optional<FaceWeights> load(const QString &folder, QString *error)
{
    QFile manifest(folder + QLatin1Char('/') + QLatin1String(kManifest));
    QFile weights(folder + QLatin1Char('/') + QLatin1String(kWeights));
    if (!manifest.open(QIODevice::ReadOnly) || !weights.open(QIODevice::ReadOnly))
        return refuse(error, QStringLiteral("the face descriptor's weights are not installed in %1").arg(folder));
    // The real file is about 6.4 MB; nothing near this size is a model of ours.
    constexpr qint64 kLargestFile = 64 << 20;
    // Sizes are checked before readAll() brings either file into memory.
    if (manifest.size() > kLargestFile || weights.size() > kLargestFile)
        return refuse(error, QStringLiteral("the face descriptor's weights are too large"));
    return parse(manifest.readAll(), weights.readAll(), error);
}

} // namespace FaceWeightsFile
