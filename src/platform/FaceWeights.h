// The learned face descriptor's weights as shipped: a JSON manifest naming each tensor (its
// shape, and the byte range it quantises to: value = min + scale · byte) and one binary file
// holding the tensors back to back, unquantised ones as little-endian 32-bit floats.
#pragma once

#include <QByteArray>
#include <QString>
#include <map>
#include <optional>
#include <vector>

struct FaceTensor
{
    // In the file's order (filters are height, width, in, out).
    std::vector<int> shape;
    std::vector<float> values;
};

using FaceWeights = std::map<QString, FaceTensor>;

namespace FaceWeightsFile {

inline constexpr auto kManifest = "face/face_recognition_model-weights_manifest.json";
inline constexpr auto kWeights = "face/face_recognition_model.bin";
// No real tensor of the descriptor is larger; a manifest asking for more is refused before
// anything is allocated.
inline constexpr qint64 kLargestTensor = 1 << 22;

// Every tensor of the manifest read from `weights`; nothing, with the reason, when the
// manifest is malformed, names a dtype other than float32 or a quantisation other than
// uint8, or when the tensors do not fill the binary file exactly.
std::optional<FaceWeights> parse(const QByteArray &manifest, const QByteArray &weights, QString *error = nullptr);
// The two files from share/quillbeam-resources (or the given folder).
std::optional<FaceWeights> load(const QString &folder, QString *error = nullptr);

} // namespace FaceWeightsFile
