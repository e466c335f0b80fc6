// The face module: dlib's detector and point model, OpenCV's warp and descriptor network.
#include "platform/FaceBackend.h"

#include <QFile>
#include <cstring>
#include <dlib/image_processing.h>
#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/opencv.h>
#include <fstream>
#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

namespace {

// A view of an 8-bit grey picture's bytes, no copy.
cv::Mat pixelsOf(const QImage &grey)
{
    // The view is valid only while the image lives and is unchanged. The cast is there because
    // cv::Mat takes a non-const pointer, so callers must only read. The row step matters since
    // QImage aligns rows to 4 bytes: a picture 101 pixels wide has 104 bytes per line.
    return cv::Mat(
        grey.height(), grey.width(), CV_8UC1, const_cast<uchar *>(grey.constBits()), size_t(grey.bytesPerLine()));
}

// Scanning changes working data inside m_faces, so one detector must not be used from two threads
// at once.
class DlibFaceDetector final : public FaceDetector
{
public:
    std::vector<QRect> faces(const QImage &grey) override
    {
        const cv::Mat pixels = pixelsOf(grey);
        const dlib::cv_image<unsigned char> view(pixels);
        std::vector<QRect> found;
        // Boxes can reach beyond the picture's edges, because dlib also reports faces that are
        // partly cut off.
        for (const dlib::rectangle &box : m_faces(view))
            found.emplace_back(QRect(int(box.left()), int(box.top()), int(box.width()), int(box.height())));
        return found;
    }

    // Searches only a part of the picture, resized by `scale`, and returns boxes in the
    // coordinates of the whole picture. Enlarging helps with small faces, since dlib's detector
    // looks for ones about 80 pixels wide.
    std::vector<QRectF> faces(const QImage &grey, const QRect &region, double scale) override
    {
        const QRect within = region & grey.rect();
        // Written as a negation so that a NaN scale is refused as well.
        if (within.isEmpty() || !(scale > 0))
            return {};
        // Still no copy: the sub-view points into the image's own bytes.
        const cv::Mat part = pixelsOf(grey)(cv::Rect(within.x(), within.y(), within.width(), within.height()));
        cv::Mat scaled;
        // At full size the part is used directly. When shrinking, INTER_AREA averages the source
        // pixels and so avoids aliasing.
        if (scale == 1)
            scaled = part;
        else
            cv::resize(part, scaled, cv::Size(), scale, scale, scale < 1 ? cv::INTER_AREA : cv::INTER_LINEAR);
        const dlib::cv_image<unsigned char> view(scaled);
        std::vector<QRectF> found;
        for (const dlib::rectangle &box : m_faces(view)) {
            // Undoes the scaling first and then adds the region's corner. With the region at x =
            // 100 and scale 2, a box at 50 with width 160 becomes x = 125 with width 80.
            found.emplace_back(within.x() + double(box.left()) / scale, within.y() + double(box.top()) / scale,
                double(box.width()) / scale, double(box.height()) / scale);
        }
        return found;
    }

    bool loadModel(const QString &path, QString *error) override
    {
        try {
            // An unreadable file is thrown as dlib's own error type, so it takes the same path as
            // a damaged model: the message goes to `error`, if given, and the result is false.
            std::ifstream in(QFile::encodeName(path).toStdString(), std::ios::binary);
            if (!in)
                throw dlib::serialization_error("the file cannot be read");
            dlib::deserialize(m_predictor, in);
            // Set only after the whole model has been read, since deserialize leaves by an
            // exception on failure.
            m_hasModel = true;
            return true;
        } catch (const std::exception &failure) {
            if (error)
                *error = QString::fromLocal8Bit(failure.what());
            return false;
        }
    }

    std::vector<QPointF> points(const QImage &grey, const QRect &face) override
    {
        // Until a model is loaded there are no points, and the caller gets an empty list.
        if (!m_hasModel)
            return {};
        const cv::Mat pixels = pixelsOf(grey);
        const dlib::cv_image<unsigned char> view(pixels);
        // Both QRect::right() and dlib's right edge are inclusive, so the box passes over
        // unchanged: left 10 and width 80 give right 89 in both.
        const dlib::rectangle box(face.left(), face.top(), face.right(), face.bottom());
        const dlib::full_object_detection shape = m_predictor(view, box);
        std::vector<QPointF> found;
        found.reserve(shape.num_parts());
        for (unsigned long i = 0; i < shape.num_parts(); ++i)
            found.emplace_back(shape.part(i).x(), shape.part(i).y());
        return found;
    }

private:
    // Building this unpacks dlib's built-in detector, so a detector object is worth keeping rather
    // than making one for each picture.
    dlib::frontal_face_detector m_faces = dlib::get_frontal_face_detector();
    dlib::shape_predictor m_predictor;
    bool m_hasModel = false;
};

// The descriptor network, laid out as its weights name it: a 7 × 7 stem, then residual blocks
// of 32, 64, 128 and 256 channels ("_down" blocks halve the size), global average pooling and
// a 256 → 128 product without bias. Every convolution is followed by a per-channel affine
// step, folded into it here.
class DescriberNet
{
public:
    // Only a reference is kept, so the weights must outlive build(). The net gets its own copies
    // and does not need them afterwards.
    explicit DescriberNet(const FaceWeights &weights)
        : m_weights(weights)
    {
    }

    // Call it once per object, since it adds its layers to m_net. `at` is the id of the latest
    // layer and `shape` the size of its output; each helper takes both and moves them on.
    std::optional<cv::dnn::Net> build(QString *error)
    {
        int at = 0; // the net's input
        Shape shape {3, FaceDescriber::kChipSide, FaceDescriber::kChipSide};
        // The stem shrinks the picture twice. A side of 150, for example, would become (150 − 7) /
        // 2 + 1 = 72 here and (72 − 3) / 2 + 1 = 35 after the pooling.
        at = convolution(QStringLiteral("conv32_down"), at, shape, 7, 2);
        at = relu(at);
        at = pool(QStringLiteral("stem/pool"), at, shape, "MAX", 3, 2);
        struct Stage
        {
            const char *name;
            int blocks;
            bool down;
        };
        // Names in the order the weights list them.
        const Stage stages[] = {{"conv32", 3, false}, {"conv64", 3, true}, {"conv128", 2, true},
            {"conv256", 2, true}};
        for (const Stage &stage : stages) {
            // The halving block comes before the numbered ones: conv64_down, then conv64_1 to
            // conv64_3.
            if (stage.down)
                at = block(QString::fromLatin1(stage.name) + QStringLiteral("_down"), at, shape, true);
            for (int i = 1; i <= stage.blocks; ++i)
                at = block(QStringLiteral("%1_%2").arg(QLatin1String(stage.name)).arg(i), at, shape, false);
        }
        at = block(QStringLiteral("conv256_down_out"), at, shape, true);

        // Averages each channel to one value, so the product below sees one input per channel
        // whatever height and width are left.
        cv::dnn::LayerParams average;
        average.set("pool", "AVE");
        average.set("global_pooling", true);
        at = add(QStringLiteral("average"), "Pooling", average, at);
        // Stored input by output; the product wants output by input.
        const FaceTensor *fc = tensor(QStringLiteral("fc"), {shape.channels, FaceDescriber::kValues});
        // The helpers go on after a missing tensor instead of stopping, so this is the one place
        // where a failure ends the build.
        if (!fc || !m_error.isEmpty()) {
            if (error)
                *error = m_error;
            return std::nullopt;
        }
        cv::Mat product(FaceDescriber::kValues, shape.channels, CV_32F);
        // Transposes the matrix: with 128 outputs, the stored value 2 × 128 + 5 = 261 goes to row
        // 5, column 2.
        for (int in = 0; in < shape.channels; ++in)
            for (int out = 0; out < FaceDescriber::kValues; ++out)
                product.at<float>(out, in) = fc->values[size_t(in * FaceDescriber::kValues + out)];
        cv::dnn::LayerParams inner;
        inner.set("num_output", FaceDescriber::kValues);
        inner.set("bias_term", false);
        // Axis 1 flattens everything after the batch dimension into one input vector.
        inner.set("axis", 1);
        inner.blobs = {product};
        add(QStringLiteral("fc"), "InnerProduct", inner, at);
        return m_net;
    }

private:
    struct Shape
    {
        int channels;
        int height;
        int width;
    };

    // Returns a pointer into the weights, or null if the name is absent or the shape differs.
    // Callers compute flat indices from this shape, so it has to match exactly.
    const FaceTensor *tensor(const QString &name, const std::vector<int> &shape)
    {
        const auto found = m_weights.find(name);
        if (found == m_weights.end() || found->second.shape != shape) {
            // Only the first failure is kept. Later ones often follow from it, because a skipped
            // convolution leaves the shape unchanged.
            if (m_error.isEmpty())
                m_error = QStringLiteral("the face descriptor's weights lack %1 or give it another shape").arg(name);
            return nullptr;
        }
        return &found->second;
    }

    // Connects the new layer to the first output of `from` and returns its id. Names must be
    // unique within the net.
    int add(const QString &name, const char *type, cv::dnn::LayerParams &params, int from)
    {
        const int id = m_net.addLayer(name.toStdString(), type, params);
        m_net.connect(from, 0, id, 0);
        return id;
    }

    int relu(int from)
    {
        cv::dnn::LayerParams params;
        // The counter, shared with padTo(), keeps the generated names unique.
        return add(QStringLiteral("relu%1").arg(++m_count), "ReLU", params, from);
    }

    // Sizes round down, as the network was trained (OpenCV's pooling rounds up by default).
    int pool(const QString &name, int from, Shape &shape, const char *kind, int kernel, int stride)
    {
        cv::dnn::LayerParams params;
        params.set("pool", kind);
        params.set("kernel_size", kernel);
        params.set("stride", stride);
        params.set("pad", 0);
        params.set("ceil_mode", false);
        // This has to agree with the size OpenCV computes, because padTo() relies on it. Kernel 2
        // and stride 2 turn 35 into 17, where rounding up would give 18.
        shape.height = (shape.height - kernel) / stride + 1;
        shape.width = (shape.width - kernel) / stride + 1;
        return add(name, "Pooling", params, from);
    }

    // `prefix`/conv/{filters,bias} then `prefix`/scale/{weights,biases}; a strided convolution
    // has no padding, the others keep the size.
    int convolution(const QString &prefix, int from, Shape &shape, int kernel, int stride)
    {
        const int in = shape.channels;
        const FaceTensor *filters = nullptr;
        int out = 0;
        // The number of output channels is read from the filters themselves, and the other tensors
        // are then checked against it. If the filters are missing it stays 0, and the lookup below
        // records the error.
        if (const auto found = m_weights.find(prefix + QStringLiteral("/conv/filters")); found != m_weights.end()
            && found->second.shape.size() == 4)
            out = found->second.shape[3];
        filters = tensor(prefix + QStringLiteral("/conv/filters"), {kernel, kernel, in, out});
        const FaceTensor *bias = tensor(prefix + QStringLiteral("/conv/bias"), {out});
        const FaceTensor *scale = tensor(prefix + QStringLiteral("/scale/weights"), {out});
        const FaceTensor *shift = tensor(prefix + QStringLiteral("/scale/biases"), {out});
        if (!filters || !bias || !scale || !shift || out <= 0)
            return from;
        // Stored height, width, in, out; OpenCV wants out, in, height, width.
        const int sizes[] = {out, in, kernel, kernel};
        // Folds (w·x + b)·s + t into (w·s)·x + (b·s + t). With w = 2, b = 1, s = 3, t = 4 and x =
        // 5, both forms give 37: 11 × 3 + 4 and 6 × 5 + 7.
        cv::Mat kernels(4, sizes, CV_32F);
        // A newly allocated cv::Mat is continuous, so all four dimensions can be filled through
        // one flat index.
        auto *k = kernels.ptr<float>();
        for (int o = 0; o < out; ++o)
            for (int i = 0; i < in; ++i)
                for (int y = 0; y < kernel; ++y)
                    for (int x = 0; x < kernel; ++x)
                        k[((o * in + i) * kernel + y) * kernel + x]
                            = filters->values[size_t(((y * kernel + x) * in + i) * out + o)] * scale->values[size_t(o)];
        cv::Mat offsets(1, out, CV_32F);
        for (int o = 0; o < out; ++o)
            offsets.at<float>(0, o) = bias->values[size_t(o)] * scale->values[size_t(o)] + shift->values[size_t(o)];
        // Half the kernel on each side keeps the size at stride 1: for kernel 3 and side 35, 35 +
        // 2 − 3 + 1 = 35.
        const int pad = stride == 1 ? kernel / 2 : 0;
        cv::dnn::LayerParams params;
        params.set("num_output", out);
        params.set("kernel_size", kernel);
        params.set("stride", stride);
        params.set("pad", pad);
        params.set("bias_term", true);
        params.blobs = {kernels, offsets};
        // The new sizes are worked out from the old shape before it is overwritten.
        shape = {out, (shape.height + 2 * pad - kernel) / stride + 1, (shape.width + 2 * pad - kernel) / stride + 1};
        return add(prefix, "Convolution", params, from);
    }

    // Zeros after the end of each dimension up to `target`.
    int padTo(int from, const Shape &shape, const Shape &target)
    {
        // Equal shapes need no layer, which is the usual case for blocks that do not halve.
        if (shape.channels == target.channels && shape.height == target.height && shape.width == target.width)
            return from;
        // Pairs of before and after for batch, channels, height and width. Going from 32 to 64
        // channels adds 32 after. The target must not be smaller in any dimension, which block()
        // ensures by taking the maximum.
        const int paddings[] = {0, 0, 0, target.channels - shape.channels, 0, target.height - shape.height, 0,
            target.width - shape.width};
        cv::dnn::LayerParams params;
        params.set("paddings", cv::dnn::DictValue::arrayInt(paddings, 8));
        params.set("value", 0.0);
        return add(QStringLiteral("pad%1").arg(++m_count), "Padding", params, from);
    }

    // Two convolutions added to the input (average-pooled when the block halves the size),
    // then a ReLU. Where the two differ in size or channels the smaller is filled with zeros.
    int block(const QString &prefix, int from, Shape &shape, bool down)
    {
        // Each path tracks its own copy of the shape, because both start from the same input and
        // may end with different sizes.
        Shape inner = shape;
        int at = convolution(prefix + QStringLiteral("/conv1"), from, inner, 3, down ? 2 : 1);
        at = relu(at);
        at = convolution(prefix + QStringLiteral("/conv2"), at, inner, 3, 1);
        Shape through = shape;
        int shortcut = from;
        if (down)
            shortcut = pool(prefix + QStringLiteral("/pool"), from, through, "AVE", 2, 2);
        // The paths can differ by one when halving: a side of 8 gives (8 − 3) / 2 + 1 = 3 through
        // the convolutions but (8 − 2) / 2 + 1 = 4 through the pooling, so the first is padded to
        // 4.
        const Shape target {std::max(inner.channels, through.channels), std::max(inner.height, through.height),
            std::max(inner.width, through.width)};
        at = padTo(at, inner, target);
        shortcut = padTo(shortcut, through, target);
        cv::dnn::LayerParams sum;
        sum.set("operation", "sum");
        // Connected by hand because add() wires up one input only and the sum needs two.
        const int id = m_net.addLayer((prefix + QStringLiteral("/sum")).toStdString(), "Eltwise", sum);
        m_net.connect(at, 0, id, 0);
        m_net.connect(shortcut, 0, id, 1);
        shape = target;
        return relu(id);
    }

    const FaceWeights &m_weights;
    cv::dnn::Net m_net;
    // The first missing or misshapen tensor; empty while all lookups have succeeded.
    QString m_error;
    int m_count = 0;
};

// Each description sets the net's input and runs it, which changes the net, so one describer must
// not be used by two threads at once.
class ResNetDescriber final : public FaceDescriber
{
public:
    explicit ResNetDescriber(cv::dnn::Net net)
        : m_net(std::move(net))
    {
    }

    std::vector<float> describe(const QImage &chip) override
    {
        // The view below assumes three bytes per pixel and a fixed side, so any other picture
        // gives an empty result.
        if (chip.format() != QImage::Format_RGB888 || chip.size() != QSize(kChipSide, kChipSide))
            return {};
        // Borrows the chip's bytes; blobFromImage then copies them into floats ordered by channel.
        // A red value of 250 becomes (250 − 122.782) / 256, about 0.497.
        const cv::Mat pixels(kChipSide, kChipSide, CV_8UC3, const_cast<uchar *>(chip.constBits()),
            size_t(chip.bytesPerLine()));
        // RGB as trained, less each channel's mean over the training faces, over 256.
        const cv::Mat blob = cv::dnn::blobFromImage(
            pixels, 1.0 / 256, cv::Size(), cv::Scalar(122.782, 117.001, 104.298), false, false, CV_32F);
        try {
            m_net.setInput(blob);
            const cv::Mat out = m_net.forward();
            // A net whose output has another length is refused here, before kValues floats are
            // read from it.
            if (out.total() != size_t(kValues))
                return {};
            const auto *values = out.ptr<float>();
            // Copied out because the output's memory belongs to the net and may be reused by the
            // next run.
            return std::vector<float>(values, values + kValues);
        } catch (const cv::Exception &) {
            return {};
        }
    }

private:
    cv::dnn::Net m_net;
};

class Backend final : public FaceBackend
{
public:
    std::unique_ptr<FaceDetector> detector() override { return std::make_unique<DlibFaceDetector>(); }

    std::unique_ptr<FaceDescriber> describer(const FaceWeights &weights, QString *error) override
    {
        // Failures arrive in two ways: build() returns nothing and fills `error` for unfit
        // weights, while OpenCV throws. Both end as null.
        try {
            DescriberNet net(weights);
            std::optional<cv::dnn::Net> built = net.build(error);
            if (!built)
                return nullptr;
            return std::make_unique<ResNetDescriber>(std::move(*built));
        } catch (const cv::Exception &failure) {
            if (error)
                *error = QString::fromLocal8Bit(failure.what());
            return nullptr;
        }
    }

    // Cuts out a square picture of the given side. `toChip` maps picture coordinates to chip
    // coordinates, and warpAffine inverts it to find the source of each chip pixel.
    QImage chip(const QImage &rgb, const Affine &toChip, int side) override
    {
        if (rgb.format() != QImage::Format_RGB888 || rgb.isNull() || side <= 0)
            return {};
        const cv::Mat pixels(
            rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar *>(rgb.constBits()), size_t(rgb.bytesPerLine()));
        // Row by row: x' = a0·x + a1·y + a2, then y' likewise. With 0.5, 0, −10, 0, 0.5, −20 the
        // point (100, 200) lands on (40, 80).
        const cv::Matx23d transform(toChip[0], toChip[1], toChip[2], toChip[3], toChip[4], toChip[5]);
        cv::Mat chip;
        // Where the chip reaches past the picture, the edge pixels are repeated instead of leaving
        // black areas.
        cv::warpAffine(pixels, chip, transform, cv::Size(side, side), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        if (chip.empty())
            return {};
        QImage picture(chip.cols, chip.rows, QImage::Format_RGB888);
        // Copied by rows because QImage aligns them to 4 bytes: a side of 150 has 450 bytes of
        // pixels in a row of 452.
        for (int y = 0; y < chip.rows; ++y)
            std::memcpy(picture.scanLine(y), chip.ptr(y), size_t(chip.cols) * 3);
        return picture;
    }
};

} // namespace

extern "C" Q_DECL_EXPORT void *quillbeamModule()
{
    // Shared by all callers and owned by the module; detectors and describers made through it
    // belong to the caller.
    static Backend backend;
    return &backend;
}
