// Face unlock on packaged data, with the factory settings: how often the owner of the sample
// video is accepted per look, whether any other face is, whether still and tilted pictures of
// the owner unlock with spoof detection on, and what one descriptor costs.
//   build/bench/face_match [--pictures DIR]   (DIR: more pictures of other people)
#include "platform/FaceBackend.h"
#include "platform/FaceLandmarker.h"
#include "services/FaceAnalysis.h"
#include "services/FaceCheck.h"
#include "services/FaceVault.h"
#include "services/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <map>
#include <random>

namespace {

const char *const kData = "/usr/share/doc/opencv-doc/examples/data";
constexpr double kRate = 23.976;
// A look: a reading every 60 ms for 2.5 s, an appearance on every third.
constexpr int kReadings = 41;
constexpr double kReadingSeconds = 0.06;

// The video's shots: the man with glasses is the owner, enrolled from the last one.
struct Shot
{
    int first;
    int last;
};
constexpr Shot kOwnerShots[] = {{98, 153}, {200, 269}};
constexpr Shot kOtherShots[] = {{1, 71}, {76, 97}, {154, 199}};
constexpr Shot kEnrolment {206, 269};

QImage toImage(const cv::Mat &bgr)
{
    cv::Mat rgb;
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    return QImage(rgb.data, rgb.cols, rgb.rows, int(rgb.step), QImage::Format_RGB888).copy();
}

cv::Mat toMat(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    cv::Mat view(rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar *>(rgb.constBits()), size_t(rgb.bytesPerLine()));
    cv::Mat bgr;
    cv::cvtColor(view, bgr, cv::COLOR_RGB2BGR);
    return bgr;
}

// Readings of frames in order, stamped 60 ms apart; only every third keeps its appearance.
FaceCheck::Readings look(const std::vector<FaceRecogniser::Reading> &frames)
{
    FaceCheck::Readings readings;
    const QDateTime start = QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
    for (size_t i = 0; i < frames.size(); ++i) {
        FaceRecogniser::Reading reading = frames[i];
        if ((i + 1) % FaceRecogniser::kEmbeddingEvery != 0)
            reading.embedding.reset();
        reading.timestamp = start.addMSecs(qint64(double(i) * kReadingSeconds * 1000));
        readings << reading;
    }
    return readings;
}

struct Tally
{
    int accepted = 0;
    int total = 0;
    QString text() const
    {
        return QStringLiteral("%1/%2 (%3 %)").arg(accepted).arg(total).arg(total ? 100.0 * accepted / total : 0, 0, 'f', 1);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The factory settings, whatever this user chose.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    QString pictures;
    for (int i = 1; i + 1 < argc; ++i) {
        if (QByteArrayView(argv[i]) == "--pictures")
            pictures = QString::fromLocal8Bit(argv[i + 1]);
    }

    cv::VideoCapture video(std::string(kData) + "/Megamind.avi");
    if (!video.isOpened()) {
        std::fprintf(stderr, "face_match: opencv-doc's Megamind.avi is missing\n");
        return 1;
    }
    FaceAnalysis analysis;
    std::vector<QImage> frames;
    std::vector<FaceRecogniser::Reading> read;
    cv::Mat bgr;
    QElapsedTimer clock;
    qint64 analysisMs = 0;
    while (video.read(bgr)) {
        frames.push_back(toImage(bgr));
        clock.start();
        read.push_back(analysis.analyse(frames.back(), true));
        analysisMs += clock.elapsed();
    }

    // The descriptor alone: the chip and the network, on faces already found.
    FaceLandmarker landmarker;
    int described = 0;
    qint64 describeNs = 0;
    for (size_t i = 200; i < frames.size() && described < 50; i += 1) {
        const QImage scaled = frames[i].scaledToWidth(FaceAnalysis::kAnalysisMaxWidth, Qt::SmoothTransformation);
        const std::vector<FaceLandmarker::Face> faces = landmarker.detect(scaled);
        if (faces.empty() || faces.front().points.empty())
            continue;
        clock.start();
        if (analysis.appearance(scaled, faces.front().points))
            ++described;
        describeNs += clock.nsecsElapsed();
    }

    // Enrolment as the program's test does it: about ten frames of the shot, the first five
    // with a face and an appearance.
    FaceMatcher::Enrolled owner;
    for (int index = kEnrolment.first; index <= kEnrolment.last && owner.signatures.size() < 5;
         index += (kEnrolment.last - kEnrolment.first) / 10) {
        const FaceRecogniser::Reading &r = read[size_t(index)];
        if (r.signature && r.embedding) {
            owner.signatures.push_back(*r.signature);
            owner.embeddings.push_back(*r.embedding);
        }
    }
    owner.appearanceThreshold
        = FaceMatcher::lookThreshold(FaceVault::appearanceThresholdFor(FaceEmbedding::spread(owner.embeddings)));
    const Settings &settings = Settings::shared();
    const double shape = FaceMatcher::shapeThreshold(settings.presenceThreshold());
    FaceCheck::UnlockPolicy identity {shape, false, false};
    FaceCheck::UnlockPolicy factory {shape, settings.spoofDetection(), settings.requireDepth()};
    const auto accepts = [&](const FaceCheck::Readings &l, const FaceCheck::Readings &before,
                             const FaceCheck::UnlockPolicy &policy) {
        return FaceCheck::judgeUnlock(l, before, owner, policy).kind == FaceCheck::UnlockJudgement::Kind::unlock;
    };

    // Looks over a shot, starting every quarter second, at least 1.5 s long.
    const auto looksOf = [&](Shot shot) {
        std::vector<FaceCheck::Readings> looks;
        for (double start = shot.first; start + 1.5 * kRate <= shot.last + 1; start += 0.25 * kRate) {
            std::vector<FaceRecogniser::Reading> sequence;
            for (int i = 0; i < kReadings; ++i) {
                const int index = int(start + i * kReadingSeconds * kRate);
                if (index > shot.last)
                    break;
                sequence.push_back(read[size_t(index)]);
            }
            looks.push_back(look(sequence));
        }
        return looks;
    };

    std::printf("face_match — factory settings: shape %.3f (setting %.3f), look %.3f (enrolment spread %.4f), %d frames with a "
                "matching look, spoof detection %s, require depth %s\n",
        shape, settings.presenceThreshold(), *owner.appearanceThreshold, FaceEmbedding::spread(owner.embeddings),
        FaceCheck::kLeastDescribedReadings, settings.spoofDetection() ? "on" : "off",
        settings.requireDepth() ? "on" : "off");
    std::printf("descriptor: %.1f ms per face (chip and network, %d faces); whole analysis %.1f ms per frame "
                "(%zu frames of %dx%d)\n",
        described ? double(describeNs) / 1e6 / described : 0.0, described,
        frames.empty() ? 0.0 : double(analysisMs) / double(frames.size()), frames.size(),
        frames.empty() ? 0 : frames.front().width(), frames.empty() ? 0 : frames.front().height());

    // Per frame: where the shape and look distances to the enrolment fall, by whose face it is.
    const auto spread = [&](const char *label, std::initializer_list<Shot> shots) {
        std::vector<double> shapes, looks;
        for (const Shot &shot : shots) {
            for (int i = shot.first; i <= shot.last; ++i) {
                const FaceRecogniser::Reading &r = read[size_t(i)];
                if (r.signature)
                    shapes.push_back(FaceSignature::bestDistance(*r.signature, owner.signatures));
                if (r.embedding)
                    looks.push_back(FaceEmbedding::bestDistance(*r.embedding, owner.embeddings));
            }
        }
        std::sort(shapes.begin(), shapes.end());
        std::sort(looks.begin(), looks.end());
        const auto at = [](const std::vector<double> &v, double q) { return v.empty() ? NAN : v[size_t(q * double(v.size() - 1))]; };
        std::printf("  %s: shape min %.4f median %.4f 90%% %.4f max %.4f · look min %.4f median %.4f 90%% %.4f max %.4f\n",
            label, at(shapes, 0), at(shapes, 0.5), at(shapes, 0.9), at(shapes, 1), at(looks, 0), at(looks, 0.5),
            at(looks, 0.9), at(looks, 1));
    };
    spread("owner, the enrolment's shot", {kOwnerShots[1]});
    spread("owner, another shot", {kOwnerShots[0]});
    spread("other faces of the video", {kOtherShots[0], kOtherShots[1], kOtherShots[2]});

    for (const Shot &shot : kOwnerShots) {
        Tally who, unlocked;
        FaceCheck::Readings before;
        for (const FaceCheck::Readings &l : looksOf(shot)) {
            ++who.total;
            ++unlocked.total;
            who.accepted += accepts(l, {}, identity);
            unlocked.accepted += accepts(l, before, factory);
            const FaceCheck::UnlockJudgement j = FaceCheck::judgeUnlock(l, before, owner, factory);
            if (j.kind != FaceCheck::UnlockJudgement::Kind::unlock)
                std::printf("    not unlocked: %s%s (solidity %.2f, depth %s)\n", qPrintable(j.match.summary()),
                    qPrintable(j.why), j.liveness ? j.liveness->solidity : 0.0,
                    j.liveness && j.liveness->depthMeasured ? "measured" : "not measured");
            before = FaceMatcher::match(l, owner, identity.shapeThreshold).matches ? l : FaceCheck::Readings();
        }
        std::printf("owner, frames %d–%d%s: accepted %s of looks; unlocked with spoof detection %s\n", shot.first,
            shot.last, shot.first == 200 ? " (the enrolment's shot)" : " (another shot)", qPrintable(who.text()),
            qPrintable(unlocked.text()));
    }

    Tally others;
    for (const Shot &shot : kOtherShots) {
        for (const FaceCheck::Readings &l : looksOf(shot)) {
            ++others.total;
            others.accepted += accepts(l, {}, identity);
        }
    }
    std::printf("other faces of the video (the woman, the blurred face): accepted %s of looks\n",
        qPrintable(others.text()));

    // Pictures of other people and simple variations of each: a still look of each face.
    QStringList files;
    for (const char *name : {"messi5.jpg"})
        files << QString::fromLatin1(kData) + QLatin1Char('/') + QLatin1String(name);
    if (!pictures.isEmpty()) {
        for (const QString &name : QDir(pictures).entryList({QStringLiteral("*.jpg"), QStringLiteral("*.png")}))
            files << pictures + QLatin1Char('/') + name;
    }
    Tally stills;
    int faces = 0;
    double nearest = 1;
    for (const QString &file : files) {
        const cv::Mat picture = cv::imread(file.toStdString());
        if (picture.empty())
            continue;
        const QImage whole = toImage(picture);
        const double toAnalysis = std::min(1.0, double(FaceAnalysis::kAnalysisMaxWidth) / whole.width());
        const std::vector<FaceLandmarker::Face> found
            = landmarker.detect(whole.scaled(whole.size() * toAnalysis, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        for (const FaceLandmarker::Face &face : found) {
            // Each face on its own: a square of three face widths around it.
            const QRectF box(face.box.topLeft() / toAnalysis, face.box.size() / toAnalysis);
            const double side = 3 * std::max(box.width(), box.height());
            const QImage crop = whole.copy(QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side).toRect());
            ++faces;
            const cv::Mat base = toMat(crop);
            for (int variation = 0; variation < 7; ++variation) {
                cv::Mat changed = base.clone();
                const cv::Point2f centre(float(base.cols) / 2, float(base.rows) / 2);
                switch (variation) {
                case 1: cv::resize(base, changed, {}, 0.7, 0.7, cv::INTER_AREA); break;
                case 2: cv::resize(base, changed, {}, 1.3, 1.3, cv::INTER_LINEAR); break;
                case 3: base.convertTo(changed, -1, 0.6, 0); break;
                case 4: base.convertTo(changed, -1, 1.3, 20); break;
                case 5: cv::warpAffine(base, changed, cv::getRotationMatrix2D(centre, 10, 1), base.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE); break;
                case 6: cv::warpAffine(base, changed, cv::getRotationMatrix2D(centre, -10, 1), base.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE); break;
                default: break;
                }
                const FaceRecogniser::Reading r = analysis.analyse(toImage(changed), true);
                if (!r.signature)
                    continue;
                if (r.embedding)
                    nearest = std::min(nearest, FaceEmbedding::bestDistance(*r.embedding, owner.embeddings));
                ++stills.total;
                stills.accepted += accepts(look(std::vector<FaceRecogniser::Reading>(kReadings, r)), {}, identity);
            }
        }
    }
    std::printf("other people in pictures: %d faces in %lld pictures, %s of their looks (7 variations each) "
                "accepted; nearest look distance %.4f\n",
        faces, qlonglong(files.size()), qPrintable(stills.text()), nearest);

    // Pictures of the owner held to the camera: frames with open eyes, held still (noise only)
    // or tilted back and forth by a small perspective change; two looks each, the first
    // counting for the second.
    std::mt19937 random(7);
    Tally still, tilted;
    std::map<QString, int> refusals;
    double lowestEyes = 1, highestEyes = 0;
    for (int index : {110, 130, 150, 205, 215, 240, 262}) {
        const cv::Mat base = toMat(frames[size_t(index)]);
        for (bool tilt : {false, true}) {
            FaceCheck::Readings before;
            bool unlocked = false;
            for (int lookIndex = 0; lookIndex < 2; ++lookIndex) {
                std::vector<FaceRecogniser::Reading> sequence;
                for (int i = 0; i < kReadings; ++i) {
                    cv::Mat shown;
                    const double t = (lookIndex * kReadings + i) * kReadingSeconds;
                    if (tilt) {
                        // Turning about the vertical axis by up to ~8°: one edge nearer than the other.
                        const float s = float(0.06 * std::sin(2 * M_PI * t / 1.7));
                        const float w = float(base.cols), h = float(base.rows);
                        const cv::Point2f from[] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
                        const cv::Point2f to[] = {{w * std::abs(s), -h * s}, {w * (1 - std::abs(s)), h * s},
                            {w * (1 - std::abs(s)), h * (1 - s)}, {w * std::abs(s), h * (1 + s)}};
                        cv::warpPerspective(base, shown, cv::getPerspectiveTransform(from, to), base.size(),
                            cv::INTER_LINEAR, cv::BORDER_REPLICATE);
                    } else {
                        shown = base.clone();
                    }
                    cv::Mat noise(shown.size(), CV_16SC3);
                    cv::randn(noise, 0, 3);
                    cv::Mat noisy;
                    shown.convertTo(noisy, CV_16SC3);
                    noisy += noise;
                    noisy.convertTo(shown, CV_8UC3);
                    sequence.push_back(analysis.analyse(toImage(shown), true));
                    if (sequence.back().signature) {
                        lowestEyes = std::min(lowestEyes, sequence.back().signature->eyeAspect);
                        highestEyes = std::max(highestEyes, sequence.back().signature->eyeAspect);
                    }
                }
                const FaceCheck::Readings l = look(sequence);
                const FaceCheck::UnlockJudgement j = FaceCheck::judgeUnlock(l, before, owner, factory);
                unlocked = unlocked || j.kind == FaceCheck::UnlockJudgement::Kind::unlock;
                if (j.kind == FaceCheck::UnlockJudgement::Kind::spoof)
                    ++refusals[QStringLiteral("spoof: ") + j.liveness->call.reason];
                else if (j.kind == FaceCheck::UnlockJudgement::Kind::noMatch)
                    ++refusals[QStringLiteral("no match")];
                else if (j.kind == FaceCheck::UnlockJudgement::Kind::undecided)
                    ++refusals[j.why.trimmed()];
                before = FaceMatcher::match(l, owner, identity.shapeThreshold).matches ? l : FaceCheck::Readings();
            }
            Tally &tally = tilt ? tilted : still;
            ++tally.total;
            tally.accepted += unlocked;
        }
    }
    std::printf("pictures of the owner, spoof detection on: still %s unlocked, tilted %s unlocked (their eye "
                "aspect %.3f–%.3f)\n",
        qPrintable(still.text()), qPrintable(tilted.text()), lowestEyes, highestEyes);
    for (const auto &[why, times] : refusals)
        std::printf("  picture looks refused: %d × %s\n", times, qPrintable(why));
    return 0;
}
