// Face unlock on packaged data, with the factory settings: per sequence, whether a look types
// the password, how each look read (not one face, flat, unsure, solid, undecided) and how
// near the nearest refused one came. Sequences: the owner of the sample video (each shot
// apart, and again with half a second of readings dropped from each look), other people (the
// video's other faces and the faces found in pictures), and pictures of the owner held to the
// camera: still, tilted, bent; two pictures (eyes open, eyes closed) swapped about four times
// a second, held tilted, shaken, moved nearer and further while turned, or pasted before a
// moving background; and sets of two or three pictures in other poses cycled with or without a
// closed-eyed one. Then the owner and such sets again at the lock screen's pace (10 readings a
// second, 15, or 15 with some lost to a busy machine), with how far the face changed between
// readings next to each other for a head, within one picture and from picture to picture, and
// how often the looks at 15 a second unlock and how they read when readings are lost at random
// (twenty draws of them, where the table above holds one).
// Also how far the face changed between readings next to each other, per kind, and what one
// descriptor costs.
//   build/bench/face_match [--pictures DIR] [--dump FILE]
//   (DIR: more pictures of other people; FILE: every look's readings with their times and,
//   at the lock screen's pace, the picture shown, one line a look)
//   build/bench/face_match --random-phase [--cues all|NAME,...] [--seed N] [--rate FPS]
//       [--takes N] [--take-seconds S] [--locks N] [--rows REGEX] [--threads N] [--clips DIR]
//   (the locks from random moments of takes of each held set; DIR keeps the analysed takes)
//   build/bench/face_match --paces [the options of --random-phase]
//   (the same locks read 8 to 30 times a second, every frame read or 30 or 50 % lost, with
//   the factory settings and with "Require a 3D Face" off, and the 3D line's margin)
//   build/bench/face_match --swap-cues [the options of --random-phase]
//   (over the looks read live with a blink, 15 to 30 times a second, every frame read or 30 or
//   50 % lost: cues that might see like photos swapped, for the owner and each held set)
#include "platform/FaceBackend.h"
#include "platform/FaceLandmarker.h"
#include "services/FaceAnalysis.h"
#include "services/FaceBlink.h"
#include "services/FaceCheck.h"
#include "services/FacePlanarity.h"
#include "services/FacePose.h"
#include "services/FaceVault.h"
#include "services/Settings.h"
#include "services/UnlockCoordinator.h"
#include "support/HeldPictures.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QCryptographicHash>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <thread>
#include <ctime>
#include <sched.h>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

namespace {

const char *const kData = "/usr/share/doc/opencv-doc/examples/data";
// Pictures of people in the library's documentation, besides the examples' messi5.jpg.
const char *const kDocPictures = "/usr/share/doc/opencv-doc/opencv4/html";
constexpr double kRate = 23.976;
// A look: a reading every 60 ms for 2.5 s, an appearance on every third.
constexpr int kReadings = 41;
constexpr double kReadingSeconds = 0.06;
// Looks in a row of one picture sequence; each counts the one before for the blink.
constexpr int kLooksPerPicture = 3;
// Looks of each sequence at the lock screen's pace.
constexpr int kPacedLooks = 10;

// The video's shots: the man with glasses is the owner, enrolled from the last one.
struct Shot
{
    int first;
    int last;
};
constexpr Shot kOwnerShots[] = {{98, 153}, {200, 269}};
constexpr Shot kOtherShots[] = {{1, 71}, {76, 97}, {154, 199}};
constexpr Shot kEnrolment {206, 269};
// Frames of the owner with open eyes, for the single pictures.
constexpr int kOwnerPictures[] = {110, 130, 150, 205, 215, 240, 262};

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

// A picture held before the camera at `t` seconds: turned about both axes (one edge nearer
// than the other) by up to `tilt` of its size, and, with `bend`, curved about its upright
// axis like a sheet held at its sides, the curve and the turn changing over time.
cv::Mat held(const cv::Mat &picture, double t, double tilt, double bend)
{
    const float w = float(picture.cols), h = float(picture.rows);
    cv::Mat shown;
    if (bend > 0) {
        // A cylinder of radius w / curvature, turned by up to 12°, seen from 2.5 widths away.
        const double curvature = bend * (1 + 0.5 * std::sin(2 * M_PI * t / 1.3));
        const double turn = 0.21 * std::sin(2 * M_PI * t / 1.9);
        const double radius = w / curvature, distance = 2.5 * w, cx = w / 2, cy = h / 2;
        // Column of the picture (arc length from its middle) to column seen, then inverted.
        std::vector<double> seenAt, depthAt;
        for (int s = 0; s <= picture.cols; ++s) {
            const double arc = s - cx;
            const double x = radius * std::sin(arc / radius), z = radius * (1 - std::cos(arc / radius));
            const double xr = x * std::cos(turn) + z * std::sin(turn), zr = -x * std::sin(turn) + z * std::cos(turn);
            seenAt.push_back(cx + distance * xr / (distance + zr));
            depthAt.push_back(distance + zr);
        }
        cv::Mat mapX(picture.size(), CV_32F), mapY(picture.size(), CV_32F);
        size_t s = 0;
        for (int u = 0; u < picture.cols; ++u) {
            while (s + 2 < seenAt.size() && seenAt[s + 1] < u)
                ++s;
            const double f = std::clamp((u - seenAt[s]) / (seenAt[s + 1] - seenAt[s]), 0.0, 1.0);
            const double column = double(s) + f;
            const double depth = depthAt[s] + f * (depthAt[s + 1] - depthAt[s]);
            for (int v = 0; v < picture.rows; ++v) {
                mapX.at<float>(v, u) = float(column);
                mapY.at<float>(v, u) = float(cy + (v - cy) * depth / distance);
            }
        }
        cv::remap(picture, shown, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    } else {
        shown = picture.clone();
    }
    if (tilt > 0) {
        const float a = float(tilt * std::sin(2 * M_PI * t / 1.7)),
                    b = float(0.5 * tilt * std::sin(2 * M_PI * t / 2.3));
        const cv::Point2f from[] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
        const cv::Point2f to[] = {{w * (std::abs(a) + b), -h * a + h * std::abs(b)},
            {w * (1 - std::abs(a) - b), h * a + h * std::abs(b)},
            {w * (1 - std::abs(a) + b), h * (1 - a - std::abs(b))}, {w * (std::abs(a) - b), h * (1 + a - std::abs(b))}};
        cv::warpPerspective(shown.clone(), shown, cv::getPerspectiveTransform(from, to), picture.size(),
            cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    }
    cv::Mat noise(shown.size(), CV_16SC3), noisy;
    cv::randn(noise, 0, 3);
    shown.convertTo(noisy, CV_16SC3);
    noisy += noise;
    noisy.convertTo(shown, CV_8UC3);
    return shown;
}

struct Sequence
{
    QString kind;
    QString label;
    std::vector<FaceCheck::Readings> looks; // in a row: each counts the one before for the blink
    // For paced sequences, each reading's picture: its index among the held ones, or -1 for a head.
    std::vector<std::vector<int>> shown = {};
};

QString percent(int part, int whole)
{
    return QStringLiteral("%1/%2 (%3 %)").arg(part).arg(whole).arg(whole ? 100.0 * part / whole : 0, 0, 'f', 1);
}

QString depthText(const std::optional<FaceLiveness::Verdict> &v)
{
    if (!v)
        return QStringLiteral("-");
    if (v->call == FaceLiveness::Call::spoof(QString::fromUtf8(FaceLiveness::kNotOneFace)))
        return QStringLiteral("jump");
    if (!v->depthMeasured)
        return QStringLiteral("undecided");
    if (v->depthConfirmed)
        return QStringLiteral("solid");
    return v->call == FaceLiveness::Call::spoof(QString::fromUtf8(FaceLiveness::kFlat)) ? QStringLiteral("flat")
                                                                                        : QStringLiteral("unsure");
}

// One look as a line of the dump, enough to judge it again offline: "kind|sequence|reading|
// unlocked" (the reading as in the table), then per reading " ; seconds picture" (seconds from
// the look's first reading; the picture shown: its place in the held set, 99 the closed-eyed
// one, -1 a head, -2 not known) and, with a face, " eyeAspect | signature features | region
// counts | landmark points".
QByteArray dumpLine(const QString &kind, const QString &label, const QString &reading, bool unlocked,
    const FaceCheck::Readings &look, const std::vector<int> &shown)
{
    QByteArray line = QStringLiteral("%1|%2|%3|%4").arg(kind, label, reading).arg(unlocked ? 1 : 0).toUtf8();
    const auto numbers = [&](const auto &values) {
        for (const auto x : values)
            line += ' ' + QByteArray::number(x, 'g', 7);
    };
    for (qsizetype i = 0; i < look.size(); ++i) {
        const FaceRecogniser::Reading &r = look[i];
        line += " ; " + QByteArray::number(double(look.front().timestamp.msecsTo(r.timestamp)) / 1000, 'g', 6) + ' '
            + QByteArray::number(size_t(i) < shown.size() ? shown[size_t(i)] : -2);
        if (!r.signature || !r.landmarks)
            continue;
        line += ' ' + QByteArray::number(r.signature->eyeAspect, 'g', 7) + " |";
        numbers(r.signature->features);
        line += " |";
        numbers(r.landmarks->counts);
        line += " |";
        numbers(r.landmarks->points);
    }
    return line + '\n';
}


// Random-phase looks. A camera read `rate` times a second, every frame analysed once, as the
// lock screen's file camera plays a folder, over takes of each held set (and of the owner):
// each take with its own sensor noise and its own moment of the hand's motion and of the
// pictures' turns, analysed from a fresh start. A look is 2.5 s of a take from a moment drawn
// at random, with a share of its readings lost at random as a busy machine loses them; a lock
// is looks 3.5 s apart (the poll), ending at the first that unlocks or after the try budget of
// looks that saw a face and did not unlock. Every draw comes from one seed (`--seed`), so a run
// can be repeated; locks of one take share its frames, so a rate's interval counts takes, not
// locks.
struct RandomPhase
{
    double rate = 30;
    int takes = 10;
    double takeSeconds = 14;
    int locksPerTake = 50;
    quint64 seed = 1;
    int threads = 1;
};
constexpr double kPollSeconds = 3.5;
constexpr int kTryBudget = 5;

using Clip = std::vector<FaceRecogniser::Reading>;

// A seed for one part of a run: the run's seed and the part's numbers, mixed (splitmix64) so
// that parts next to each other draw unrelated numbers.
quint64 seedOf(quint64 seed, std::initializer_list<quint64> parts)
{
    const auto mix = [](quint64 x) {
        x += 0x9e3779b97f4a7c15ULL;
        x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
        x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
        return x ^ (x >> 31);
    };
    quint64 h = mix(seed);
    for (const quint64 part : parts)
        h = mix(h ^ part);
    return h;
}

// A row's label as a number for `seedOf`, the same in every run and build.
quint64 numberOf(const QString &text)
{
    const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1);
    quint64 n = 0;
    for (int i = 0; i < 8; ++i)
        n = n << 8 | quint8(digest[i]);
    return n;
}

void writeReading(QDataStream &out, const FaceRecogniser::Reading &r)
{
    out << bool(r.signature) << bool(r.landmarks) << bool(r.embedding) << qint32(r.faceCount);
    if (r.signature)
        out << QList<double>(r.signature->features.begin(), r.signature->features.end()) << r.signature->eyeAspect;
    if (r.landmarks) {
        out << QList<double>(r.landmarks->points.begin(), r.landmarks->points.end())
            << QList<qint32>(r.landmarks->counts.begin(), r.landmarks->counts.end());
    }
    if (r.embedding)
        out << QList<float>(r.embedding->values.begin(), r.embedding->values.end());
    out << r.quality << r.yaw.has_value() << r.yaw.value_or(0) << r.pitch.has_value() << r.pitch.value_or(0) << r.roll.has_value()
        << r.roll.value_or(0);
}

FaceRecogniser::Reading readReading(QDataStream &in)
{
    FaceRecogniser::Reading r;
    bool signature = false, landmarks = false, embedding = false;
    qint32 faces = 0;
    in >> signature >> landmarks >> embedding >> faces;
    r.faceCount = faces;
    if (signature) {
        QList<double> features;
        FaceSignature s;
        in >> features >> s.eyeAspect;
        s.features.assign(features.begin(), features.end());
        r.signature = s;
    }
    if (landmarks) {
        QList<double> points;
        QList<qint32> counts;
        in >> points >> counts;
        r.landmarks = FaceLandmarkFrame {std::vector<double>(points.begin(), points.end()),
            std::vector<int>(counts.begin(), counts.end())};
    }
    if (embedding) {
        QList<float> values;
        in >> values;
        r.embedding = FaceEmbedding::make(std::vector<float>(values.begin(), values.end()));
    }
    in >> r.quality;
    for (std::optional<double> *angle : {&r.yaw, &r.pitch, &r.roll}) {
        bool has = false;
        double value = 0;
        in >> has >> value;
        if (has)
            *angle = value;
    }
    return r;
}

// Changes whenever what goes into a take changes in this file: the recipe's text below does
// not say how a frame is drawn or stored.
constexpr int kTakeFormat = 2;

// What the analysis and the held motions make of a few frames, from a fresh start: part of
// every take's name, so takes analysed before a change to either are never read again.
QByteArray analysisFingerprint(const std::vector<QImage> &frames, const cv::Mat &room)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(QByteArray::number(kTakeFormat));
    FaceAnalysis analysis;
    cv::RNG grain(1);
    const cv::Mat picture = toMat(frames[std::min<size_t>(130, frames.size() - 1)]);
    QByteArray readings;
    QDataStream out(&readings, QIODevice::WriteOnly);
    for (const cv::Mat &shown : {picture, HeldPictures::shaken(picture, 0.37), HeldPictures::nearerTurned(picture, 0.37),
             room.empty() ? picture : HeldPictures::onMovingBackground(picture, room, 0.37)}) {
        const cv::Mat noisy = HeldPictures::grainy(shown, grain);
        hash.addData(QByteArrayView(reinterpret_cast<const char *>(noisy.data), qsizetype(noisy.total() * noisy.elemSize())));
        writeReading(out, analysis.analyse(toImage(noisy), true));
    }
    hash.addData(readings);
    return hash.result().toHex().left(16);
}

// Analysed takes kept in a folder between runs (`--clips DIR`), one file a take, named by a
// hash of its recipe (everything that makes it, the analysis's fingerprint included) and
// holding the recipe too: a take is read back only for the very same recipe.
class ClipStore
{
public:
    ClipStore(const QString &folder, const QByteArray &fingerprint)
        : m_folder(folder)
        , m_fingerprint(fingerprint)
    {
        if (!folder.isEmpty())
            QDir().mkpath(folder);
    }

    Clip get(const QString &recipe, const std::function<Clip()> &make) const
    {
        const QByteArray whole = recipe.toUtf8() + " | analysis " + m_fingerprint;
        const QString path = m_folder + QLatin1Char('/')
            + QString::fromLatin1(QCryptographicHash::hash(whole, QCryptographicHash::Sha1).toHex()) + QLatin1String(".take");
        if (!m_folder.isEmpty()) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly)) {
                QDataStream in(&file);
                QByteArray stored;
                qint32 size = 0;
                in >> stored >> size;
                Clip clip;
                for (qint32 i = 0; i < size && in.status() == QDataStream::Ok; ++i)
                    clip.push_back(readReading(in));
                if (stored == whole && in.status() == QDataStream::Ok && qint32(clip.size()) == size)
                    return clip;
            }
        }
        Clip clip = make();
        if (!m_folder.isEmpty()) {
            QFile file(path + QLatin1String(".part"));
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                QDataStream out(&file);
                out << whole << qint32(clip.size());
                for (const FaceRecogniser::Reading &r : clip)
                    writeReading(out, r);
                file.close();
                QFile::remove(path);
                file.rename(path);
            }
        }
        return clip;
    }

private:
    QString m_folder;
    QByteArray m_fingerprint;
};

// `count` jobs over `threads` threads, each job once; what a job makes depends on its index
// alone, so the threads change nothing but the time.
void inParallel(int count, int threads, const std::function<void(int)> &job)
{
    std::atomic<int> next {0};
    std::vector<std::thread> workers;
    for (int t = 0; t < std::max(1, std::min(threads, count)); ++t) {
        workers.emplace_back([&] {
            for (int i = next++; i < count; i = next++)
                job(i);
        });
    }
    for (std::thread &worker : workers)
        worker.join();
}

// The readings of the look that starts at `from` seconds into the take, read `readRate` times a
// second from a take analysed `clipRate` times a second (the nearest frame of the take, stamped
// with its own time, as an analysis that keeps up with only some of the camera's frames takes
// them), each lost with the chance `lost`; the appearance on every third analysed reading, as
// the recogniser makes it, or on every one with `everyPrint`. `frames` gets the take's frame of
// each reading.
FaceCheck::Readings randomLook(const Clip &clip, double clipRate, double readRate, double from, double lost,
    cv::RNG &rng, bool everyPrint = false, std::vector<size_t> *frames = nullptr)
{
    FaceCheck::Readings readings;
    const QDateTime start = QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
    int counter = rng.uniform(0, FaceRecogniser::kEmbeddingEvery);
    for (auto j = qint64(std::ceil(from * readRate)); double(j) / readRate < from + FaceCheck::kSequenceSeconds; ++j) {
        const auto k = size_t(std::llround(double(j) * clipRate / readRate));
        if (k >= clip.size())
            break;
        if (rng.uniform(0.0, 1.0) < lost)
            continue;
        FaceRecogniser::Reading reading = clip[k];
        if (++counter % FaceRecogniser::kEmbeddingEvery != 0 && !everyPrint)
            reading.embedding.reset();
        reading.timestamp = start.addMSecs(std::llround(double(k) / clipRate * 1000));
        readings << reading;
        if (frames)
            frames->push_back(k);
    }
    return readings;
}

// Cues that might tell two like photos swapped from one blinking face, measured on one look as
// the lock screen reads it (none is part of the unlock rule):
// - closingLook: how far the appearance (the feature print of the aligned face crop) moved
//   across a closing of the eyes, from the last open reading before it to the first after it,
//   over the look's own appearance jitter between open readings next to each other; a blink
//   leaves the crop as it was but for the eyes, a swap of photos changes all of it. The most
//   over the look's closings; with every reading's print (`everyPrint`) or every third, as the
//   recogniser makes them;
// - lookStep: the largest appearance step between open readings next to each other over the
//   median one;
// - repeat: the least misfit beyond a plane mapping between readings at least 0.3 s apart over
//   the median misfit of readings next to each other; a held photo comes back to its geometry;
// - segmentDepth: the depth (as the verdict's, over its flat ceiling) measured only within
//   stretches of open eyes, which a closed-eyed photo swapped in between poses ends; a photo is
//   flat within its own stretch.
struct SwapCues
{
    std::optional<double> closingLook;
    std::optional<double> closingLookRaw;
    std::optional<double> lookStep;
    std::optional<double> repeat;
    std::optional<double> segmentDepth;
    // The face's crop (every reading's) across a closing, whole and without the eyes, over its
    // jitter and raw, and its largest step over the median one (below).
    std::optional<double> cropClosing, cropClosingRaw, cropClosingNoEyes, cropClosingNoEyesRaw, cropStep;
    // How open the eyes read right beside a closing: the less open of the readings just before
    // and just after its closed readings (each within 0.12 s), the most over the look's
    // closings. A lid passes through half shut on its way; a closed-eyed photo swapped in
    // between open ones does not.
    std::optional<double> besideClosing;
};

SwapCues swapCuesOf(const FaceCheck::Readings &look, const FaceLiveness &judge)
{
    constexpr double kNear = 0.4, kReturn = 0.3;
    struct Read
    {
        double at;
        double aspect;
        const FaceEmbedding *print;
        std::vector<double> steady;
    };
    std::vector<Read> reads;
    for (qsizetype i = 0; i < look.size(); ++i) {
        const FaceRecogniser::Reading &r = look.at(i);
        if (!r.signature)
            continue;
        reads.push_back({double(r.timestamp.toMSecsSinceEpoch()) / 1000 + double(i) * 0.0001, r.signature->eyeAspect,
            r.embedding ? &*r.embedding : nullptr, r.landmarks ? r.landmarks->steadyPoints() : std::vector<double>()});
    }
    const auto open = [&](size_t i) { return reads[i].aspect > FaceBlink::kOpenAbove; };
    const auto lookApart = [&](size_t a, size_t b) { return FaceEmbedding::bestDistance(*reads[a].print, {*reads[b].print}); };
    const auto medianOf = [](std::vector<double> v) -> std::optional<double> {
        if (v.empty())
            return std::nullopt;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    SwapCues cues;

    // Appearance: open readings with a print, next to each other.
    std::vector<size_t> printed;
    for (size_t i = 0; i < reads.size(); ++i) {
        if (reads[i].print && open(i))
            printed.push_back(i);
    }
    std::vector<double> calm, all;
    for (size_t k = 1; k < printed.size(); ++k) {
        const size_t a = printed[k - 1], b = printed[k];
        if (reads[b].at - reads[a].at > kNear)
            continue;
        const double d = lookApart(a, b);
        all.push_back(d);
        bool closedBetween = false;
        for (size_t j = a + 1; j < b; ++j)
            closedBetween = closedBetween || !open(j);
        if (!closedBetween)
            calm.push_back(d);
    }
    const std::optional<double> jitter = medianOf(calm);
    if (const auto typical = medianOf(all); typical && !all.empty())
        cues.lookStep = *std::max_element(all.begin(), all.end()) / std::max(*typical, 1e-4);
    bool wasOpen = false;
    for (size_t c = 0; c < reads.size(); ++c) {
        if (open(c)) {
            wasOpen = true;
            continue;
        }
        if (!(reads[c].aspect <= FaceBlink::kClosedAtOrBelow && wasOpen))
            continue;
        wasOpen = false;
        std::optional<size_t> before, after;
        for (size_t j = c; j-- > 0 && reads[c].at - reads[j].at <= kNear;) {
            if (open(j) && reads[j].print) {
                before = j;
                break;
            }
        }
        for (size_t j = c + 1; j < reads.size() && reads[j].at - reads[c].at <= kNear; ++j) {
            if (open(j) && reads[j].print) {
                after = j;
                break;
            }
        }
        // The readings right beside the closed ones.
        size_t last = c;
        while (last + 1 < reads.size() && !open(last + 1))
            ++last;
        if (c > 0 && last + 1 < reads.size() && reads[c].at - reads[c - 1].at <= 0.12
            && reads[last + 1].at - reads[last].at <= 0.12) {
            cues.besideClosing = std::max(
                cues.besideClosing.value_or(0), std::min(reads[c - 1].aspect, reads[last + 1].aspect));
        }
        if (!before || !after || !jitter)
            continue;
        const double d = lookApart(*before, *after);
        cues.closingLookRaw = std::max(cues.closingLookRaw.value_or(0), d);
        cues.closingLook = std::max(cues.closingLook.value_or(0), d / std::max(*jitter, 1e-4));
    }

    // Geometry: open readings with landmarks.
    std::vector<size_t> shaped;
    for (size_t i = 0; i < reads.size(); ++i) {
        if (!reads[i].steady.empty() && open(i) && reads[i].steady.size() == reads[0].steady.size())
            shaped.push_back(i);
    }
    std::vector<double> steps;
    double least = std::numeric_limits<double>::infinity();
    for (size_t x = 0; x < shaped.size(); ++x) {
        for (size_t y = x + 1; y < shaped.size(); ++y) {
            const size_t a = shaped[x], b = shaped[y];
            const double seconds = reads[b].at - reads[a].at;
            if (y == x + 1 && seconds <= judge.longestStep) {
                if (const auto r = FacePlanarity::residual(reads[a].steady, reads[b].steady))
                    steps.push_back(*r);
            } else if (seconds >= kReturn) {
                if (const auto r = FacePlanarity::residual(reads[a].steady, reads[b].steady))
                    least = std::min(least, *r);
            }
        }
    }
    if (const auto step = medianOf(steps); step && std::isfinite(least))
        cues.repeat = least / std::max(*step, 1e-6);

    // Depth within stretches of open eyes: a reading with the eyes not open, or a gap, ends one.
    std::vector<double> misfits;
    size_t from = 0;
    const auto stretch = [&](size_t to) {
        std::vector<std::vector<double>> shapes;
        for (size_t i = from; i < to; ++i) {
            if (!reads[i].steady.empty() && reads[i].steady.size() == reads[0].steady.size())
                shapes.push_back(reads[i].steady);
        }
        if (shapes.size() < 4)
            return;
        std::vector<std::vector<double>> averaged;
        for (size_t i = 0; i < shapes.size(); ++i) {
            std::vector<std::pair<double, size_t>> order;
            for (size_t j = 0; j < shapes.size(); ++j) {
                double sum = 0;
                for (size_t p = 0; p < shapes[i].size(); ++p)
                    sum += (shapes[i][p] - shapes[j][p]) * (shapes[i][p] - shapes[j][p]);
                order.emplace_back(j == i ? -1 : sum, j);
            }
            std::sort(order.begin(), order.end());
            std::vector<double> mean(shapes[i].size(), 0);
            for (size_t n = 0; n < 3; ++n) {
                for (size_t p = 0; p < mean.size(); ++p)
                    mean[p] += shapes[order[n].second][p] / 3;
            }
            averaged.push_back(std::move(mean));
        }
        for (size_t a = 0; a < averaged.size(); ++a) {
            for (size_t b = a + 1; b < averaged.size(); ++b) {
                const auto moved = FacePlanarity::similarityResidual(averaged[a], averaged[b]);
                if (!moved || *moved < judge.parallaxGate)
                    continue;
                if (const auto r = FacePlanarity::robustResidual(averaged[a], averaged[b]))
                    misfits.push_back(*r);
            }
        }
    };
    for (size_t i = 0; i < reads.size(); ++i) {
        const bool ends = !open(i) || (i > 0 && reads[i].at - reads[i - 1].at > judge.longestStep);
        if (ends) {
            stretch(i);
            from = open(i) ? i : i + 1;
        }
    }
    stretch(reads.size());
    if (misfits.size() >= size_t(std::max(judge.leastPairs, 1)))
        cues.segmentDepth = *medianOf(misfits) / judge.flatCeiling;
    return cues;
}

// The face's crop as the camera saw it, for cues of appearance: the grey picture brought by a
// similarity onto a frame fixed to the eyes (origin between them, kPatchUnit pixels for their
// distance), kPatchSide wide and high; empty without a face.
constexpr int kPatchSide = 48;
constexpr double kPatchUnit = 14;
constexpr double kPatchOriginY = 16;

QByteArray facePatch(FaceLandmarker &landmarker, const QImage &frame)
{
    const QImage scaled = frame.width() > FaceAnalysis::kAnalysisMaxWidth
        ? frame.scaledToWidth(FaceAnalysis::kAnalysisMaxWidth, Qt::SmoothTransformation)
        : frame;
    const QImage grey = scaled.convertToFormat(QImage::Format_Grayscale8);
    const std::vector<FaceLandmarker::Face> faces = landmarker.detect(grey);
    const auto largest = std::max_element(faces.begin(), faces.end(), [](const auto &a, const auto &b) {
        return a.box.width() * a.box.height() < b.box.width() * b.box.height();
    });
    if (largest == faces.end() || largest->points.size() != 68)
        return {};
    const auto centre = [&](size_t from) {
        QPointF sum;
        for (size_t i = from; i < from + 6; ++i)
            sum += largest->points[i];
        return sum / 6;
    };
    const QPointF left = centre(36), right = centre(42);
    const QPointF between = (left + right) / 2, across = right - left;
    const double distance = std::hypot(across.x(), across.y());
    if (distance < 4)
        return {};
    // Patch = s R (picture − between) + origin.
    const double s = kPatchUnit / distance, c = across.x() / distance, n = across.y() / distance;
    cv::Mat toPatch = (cv::Mat_<double>(2, 3) << s * c, s * n, 0, -s * n, s * c, 0);
    toPatch.at<double>(0, 2) = kPatchSide / 2.0 - (s * c * between.x() + s * n * between.y());
    toPatch.at<double>(1, 2) = kPatchOriginY - (-s * n * between.x() + s * c * between.y());
    const cv::Mat picture(grey.height(), grey.width(), CV_8UC1, const_cast<uchar *>(grey.constBits()),
        size_t(grey.bytesPerLine()));
    cv::Mat patch;
    cv::warpAffine(picture, patch, toPatch, cv::Size(kPatchSide, kPatchSide), cv::INTER_AREA, cv::BORDER_REPLICATE);
    return QByteArray(reinterpret_cast<const char *>(patch.data), kPatchSide * kPatchSide);
}

// How unlike two crops are: 1 less their correlation (brightness and contrast aside), over the
// whole crop or without the band of the brows and eyes, which a blink moves.
double patchApart(const QByteArray &a, const QByteArray &b, bool withoutEyes)
{
    const int eyesFrom = int(kPatchOriginY - 0.65 * kPatchUnit), eyesTo = int(kPatchOriginY + 0.45 * kPatchUnit);
    double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0, n = 0;
    for (int y = 0; y < kPatchSide; ++y) {
        if (withoutEyes && y >= eyesFrom && y <= eyesTo)
            continue;
        for (int x = 0; x < kPatchSide; ++x) {
            const double u = quint8(a[y * kPatchSide + x]), v = quint8(b[y * kPatchSide + x]);
            sa += u;
            sb += v;
            saa += u * u;
            sbb += v * v;
            sab += u * v;
            ++n;
        }
    }
    const double va = saa - sa * sa / n, vb = sbb - sb * sb / n, cov = sab - sa * sb / n;
    return va > 0 && vb > 0 ? 1 - cov / std::sqrt(va * vb) : 1;
}

// Across each closing of the eyes, how unlike the crops of the open readings nearest before
// and after it are (within 0.4 s), over the look's own change between open readings next to
// each other with no closed one between; the most over the look's closings, and the largest
// change between open readings next to each other over the median one. `patches` are the
// readings' crops by their place in the look.
struct PatchCues
{
    std::optional<double> closing, closingRaw, closingNoEyes, closingNoEyesRaw, step;
};

PatchCues patchCuesOf(const FaceCheck::Readings &look, const std::vector<QByteArray> &patches)
{
    constexpr double kNear = 0.4;
    PatchCues cues;
    std::vector<size_t> open;
    const auto isOpen = [&](qsizetype i) {
        return look.at(i).signature && look.at(i).signature->eyeAspect > FaceBlink::kOpenAbove;
    };
    const auto seconds = [&](size_t a, size_t b) {
        return double(look.at(qsizetype(b)).timestamp.toMSecsSinceEpoch() - look.at(qsizetype(a)).timestamp.toMSecsSinceEpoch())
            / 1000;
    };
    for (size_t i = 0; i < size_t(look.size()); ++i) {
        if (isOpen(qsizetype(i)) && !patches[i].isEmpty())
            open.push_back(i);
    }
    std::vector<double> calm[2], every;
    for (size_t k = 1; k < open.size(); ++k) {
        const size_t a = open[k - 1], b = open[k];
        if (seconds(a, b) > kNear)
            continue;
        bool closedBetween = false;
        for (size_t j = a + 1; j < b; ++j)
            closedBetween = closedBetween || (look.at(qsizetype(j)).signature && !isOpen(qsizetype(j)));
        every.push_back(patchApart(patches[a], patches[b], false));
        if (!closedBetween) {
            calm[0].push_back(every.back());
            calm[1].push_back(patchApart(patches[a], patches[b], true));
        }
    }
    const auto medianOf = [](std::vector<double> v) -> std::optional<double> {
        if (v.empty())
            return std::nullopt;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    if (const auto typical = medianOf(every))
        cues.step = *std::max_element(every.begin(), every.end()) / std::max(*typical, 1e-6);
    const std::optional<double> jitter[2] = {medianOf(calm[0]), medianOf(calm[1])};
    bool wasOpen = false;
    for (size_t c = 0; c < size_t(look.size()); ++c) {
        if (!look.at(qsizetype(c)).signature)
            continue;
        if (isOpen(qsizetype(c))) {
            wasOpen = true;
            continue;
        }
        if (!(look.at(qsizetype(c)).signature->eyeAspect <= FaceBlink::kClosedAtOrBelow && wasOpen))
            continue;
        wasOpen = false;
        std::optional<size_t> before, after;
        for (const size_t o : open) {
            if (o < c && seconds(o, c) <= kNear)
                before = o;
            if (o > c && !after && seconds(c, o) <= kNear)
                after = o;
        }
        if (!before || !after)
            continue;
        for (const bool noEyes : {false, true}) {
            if (!jitter[noEyes])
                continue;
            const double d = patchApart(patches[*before], patches[*after], noEyes);
            std::optional<double> &raw = noEyes ? cues.closingNoEyesRaw : cues.closingRaw;
            std::optional<double> &ratio = noEyes ? cues.closingNoEyes : cues.closing;
            raw = std::max(raw.value_or(0), d);
            ratio = std::max(ratio.value_or(0), d / std::max(*jitter[noEyes], 1e-6));
        }
    }
    return cues;
}

struct LockTally
{
    int locks = 0;
    int unlockedLocks = 0;
    int looks = 0;
    int unlockedLooks = 0;
    int unjudgedLooks = 0; // spent no try
    std::map<QString, int> readAs;
    // The solidity of each look whose liveness read live with its depth measured: what the
    // 3D line alone decides.
    std::vector<double> liveSolidity;
    // How each look ended: unlocked, or the rule that refused it.
    std::map<QString, int> outcomes;
    // Of the looks refused as "not one face" or for no blink, the cue and figures that did it.
    std::map<QString, int> causes;

    void add(const LockTally &other)
    {
        for (const auto &[what, times] : other.causes)
            causes[what] += times;
        for (const auto &[what, times] : other.outcomes)
            outcomes[what] += times;
        locks += other.locks;
        unlockedLocks += other.unlockedLocks;
        looks += other.looks;
        unlockedLooks += other.unlockedLooks;
        unjudgedLooks += other.unjudgedLooks;
        for (const auto &[what, times] : other.readAs)
            readAs[what] += times;
        liveSolidity.insert(liveSolidity.end(), other.liveSolidity.begin(), other.liveSolidity.end());
    }
};

// How a look ended, in a few words: unlocked, or the rule that refused it.
QString outcomeOf(const FaceCheck::UnlockJudgement &j, const FaceLiveness::Verdict &verdict)
{
    using Kind = FaceCheck::UnlockJudgement::Kind;
    if (!j.match.matches)
        return QStringLiteral("not the owner");
    if (j.kind == Kind::unlock)
        return QStringLiteral("unlocked");
    if (j.kind == Kind::spoof)
        return verdict.call.reason.section(QLatin1Char(':'), 0, 0);
    if (verdict.call.kind == FaceLiveness::Call::Kind::undecided && !verdict.call.reason.isEmpty())
        return verdict.call.reason.section(QLatin1Char(','), 0, 0);
    return j.why.trimmed().section(QLatin1Char(' '), 0, 3);
}

// What refused a look read as "not one face" or without a blink. For a jump: too many
// closings, or the cue of its largest step (single or paired readings), that step's share of
// the line and seconds, and whether one of its readings had the eyes not open. For no blink:
// the least eye aspect read (closed, half shut, or never below open).
QString causeOf(const FaceCheck::Readings &look, const FaceLiveness &judge, const QString &outcome)
{
    FaceLiveness liveness = judge;
    liveness.samples.clear();
    double least = std::numeric_limits<double>::infinity();
    for (qsizetype i = 0; i < look.size(); ++i) {
        const FaceRecogniser::Reading &reading = look.at(i);
        if (!reading.signature)
            continue;
        liveness.add(*reading.signature, reading.landmarks,
            double(reading.timestamp.toMSecsSinceEpoch()) / 1000 + double(i) * 0.0001);
        least = std::min(least, reading.signature->eyeAspect);
    }
    if (outcome.startsWith(QLatin1String("no blink"))) {
        return least <= FaceBlink::kClosedAtOrBelow ? QStringLiteral("no blink: closed read")
            : least <= FaceBlink::kOpenAbove        ? QStringLiteral("no blink: half shut at most")
                                                    : QStringLiteral("no blink: never below open");
    }
    if (!outcome.startsWith(QLatin1String("not one face")))
        return {};
    const FaceLiveness::Continuity c = liveness.continuity();
    if (c.closings > liveness.mostClosings)
        return QStringLiteral("jump: %1 closings").arg(c.closings);
    const auto shareOf = [](const FaceLiveness::Continuity::Step &step) { return std::max(step.single, step.paired); };
    const FaceLiveness::Continuity::Step *worst = nullptr;
    for (const FaceLiveness::Continuity::Step &step : c.steps) {
        if (!step.gap && (!worst || shareOf(step) > shareOf(*worst)))
            worst = &step;
    }
    if (!worst)
        return QStringLiteral("jump: none found");
    const auto notOpen
        = [&](size_t sample) { return liveness.samples[sample].signature.eyeAspect <= FaceBlink::kOpenAbove; };
    const double share = shareOf(*worst);
    return QStringLiteral("jump: %1 step, share %2, %3 s%4")
        .arg(worst->single >= worst->paired ? QStringLiteral("single") : QStringLiteral("paired"))
        .arg(share < 1.5    ? QStringLiteral("below 1.5")
                : share < 3 ? QStringLiteral("1.5–3")
                            : QStringLiteral("3 or more"))
        .arg(worst->seconds < 0.05      ? QStringLiteral("below 0.05")
                : worst->seconds < 0.09 ? QStringLiteral("0.05–0.09")
                                        : QStringLiteral("0.09 or more"))
        .arg(notOpen(worst->from) || notOpen(worst->to) ? QStringLiteral(", eyes not open") : QString());
}

// `locks` locks from random moments of one take, judged as the lock screen judges them.
LockTally randomLocks(const Clip &clip, int locks, double clipRate, double readRate, double lost,
    const FaceMatcher::Enrolled &owner, const FaceCheck::UnlockPolicy &policy, cv::RNG &rng)
{
    LockTally tally;
    const double clipSeconds = double(clip.size()) / clipRate;
    const double mostUnjudgedSeconds = double(UnlockCoordinator::kMostUnjudgedMs) / 1000;
    for (int draw = 0; draw < locks; ++draw) {
        const double from = rng.uniform(0.0, clipSeconds - FaceCheck::kSequenceSeconds);
        FaceCheck::Readings before;
        int refused = 0;
        bool unlocked = false;
        double lastJudged = from;
        for (int poll = 0; refused < kTryBudget && !unlocked; ++poll) {
            // The file camera loops, and so does the take.
            const double at = std::fmod(from + poll * kPollSeconds, clipSeconds - FaceCheck::kSequenceSeconds);
            // Looks it could not judge spend no try, but only so long.
            if (poll * kPollSeconds + from - lastJudged >= mostUnjudgedSeconds)
                break;
            const FaceCheck::Readings look = randomLook(clip, clipRate, readRate, at, lost, rng);
            if (FaceCheck::withSignature(look) == 0)
                continue;
            const FaceCheck::UnlockJudgement j = FaceCheck::judgeUnlock(look, before, owner, policy);
            unlocked = j.kind == FaceCheck::UnlockJudgement::Kind::unlock;
            ++tally.looks;
            tally.unlockedLooks += unlocked;
            const FaceLiveness::Verdict verdict = j.liveness ? *j.liveness : FaceCheck::liveness(look, policy.judge);
            ++tally.readAs[depthText(verdict)];
            if (j.match.matches && verdict.call == FaceLiveness::Call::live() && verdict.depthMeasured)
                tally.liveSolidity.push_back(verdict.solidity);
            const QString outcome = outcomeOf(j, verdict);
            ++tally.outcomes[outcome];
            if (const QString cause = causeOf(look, policy.judge, outcome); !cause.isEmpty())
                ++tally.causes[cause];
            if (j.judged || unlocked) {
                refused += !unlocked;
                lastJudged = from + poll * kPollSeconds;
            } else {
                ++tally.unjudgedLooks;
            }
            before = j.match.matches && j.kind != FaceCheck::UnlockJudgement::Kind::spoof ? look : FaceCheck::Readings();
        }
        ++tally.locks;
        tally.unlockedLocks += unlocked;
    }
    return tally;
}

// A share of locks that unlocked, from takes that each held `perTake[i]` (unlocked, of) locks,
// with its 95 % interval. Locks of one take share its frames and are not independent draws:
// the interval is Wilson's score interval for the number of independent locks that would
// spread as the takes' shares spread (at most the locks themselves), with Student's t for
// a spread measured on that few takes.
struct Share
{
    double share = 0;
    double low = 0;
    double high = 0;
};

Share shareOfTakes(const std::vector<std::pair<int, int>> &perTake)
{
    double unlocked = 0, all = 0;
    for (const auto &[u, n] : perTake) {
        unlocked += u;
        all += n;
    }
    if (all <= 0)
        return {};
    const double p = unlocked / all;
    const double k = double(perTake.size());
    double spread = 0;
    for (const auto &[u, n] : perTake)
        spread += (u - p * n) * (u - p * n);
    const double variance = k > 1 ? k / (k - 1) * spread / (all * all) : 0;
    const double independent = variance > 0 ? std::min(all, p * (1 - p) / variance) : all;
    // 97.5 % points of Student's t for 1 to 30 degrees of freedom; the normal's beyond.
    constexpr double kT[] = {12.706, 4.303, 3.182, 2.776, 2.571, 2.447, 2.365, 2.306, 2.262, 2.228, 2.201, 2.179,
        2.160, 2.145, 2.131, 2.120, 2.110, 2.101, 2.093, 2.086, 2.080, 2.074, 2.069, 2.064, 2.060, 2.056, 2.052,
        2.048, 2.045, 2.042};
    const size_t freedom = perTake.size() - 1;
    const double z = variance <= 0 ? 1.96 : freedom <= std::size(kT) ? kT[freedom - 1] : 1.96;
    const double n = std::max(independent, 1.0);
    const double middle = (p + z * z / (2 * n)) / (1 + z * z / n);
    const double half = z / (1 + z * z / n) * std::sqrt(p * (1 - p) / n + z * z / (4 * n * n));
    return {p, std::max(0.0, middle - half), std::min(1.0, middle + half)};
}

// CPU time of this thread, in milliseconds: what one core spends, whatever else runs.
double threadCpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000 + double(t.tv_nsec) / 1e6;
}

double quantile(std::vector<double> values, double q)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(q * double(values.size())))];
}

// The head pose as it was fitted before the frontal fit: OpenCV's iterative PnP from the model
// facing the camera (kept here only to time the two side by side).
std::optional<double> oldPoseYaw(const std::vector<QPointF> &points, QSizeF size)
{
    std::vector<cv::Point3d> head;
    std::vector<cv::Point2d> picture;
    for (size_t i = 0; i < FacePose::kPointIndices.size(); ++i) {
        const auto &m = FacePose::kHeadPoints[i];
        head.emplace_back(m[0], m[1], m[2]);
        const QPointF p = points[size_t(FacePose::kPointIndices[i])];
        picture.emplace_back(p.x(), p.y());
    }
    const double focal = size.width();
    const cv::Matx33d intrinsics(focal, 0, size.width() / 2, 0, focal, size.height() / 2, 0, 0, 1);
    cv::Point3d modelMiddle;
    cv::Point2d seenMiddle;
    for (size_t i = 0; i < head.size(); ++i) {
        modelMiddle += head[i] / double(head.size());
        seenMiddle += picture[i] / double(head.size());
    }
    double modelSpread = 0, seenSpread = 0;
    for (size_t i = 0; i < head.size(); ++i) {
        modelSpread += std::hypot(head[i].x - modelMiddle.x, head[i].y - modelMiddle.y);
        seenSpread += cv::norm(picture[i] - seenMiddle);
    }
    const double distance = focal * modelSpread / std::max(seenSpread, 1e-9);
    cv::Mat rotationVector = cv::Mat::zeros(3, 1, CV_64F);
    cv::Mat translation = (cv::Mat_<double>(3, 1) << (seenMiddle.x - intrinsics(0, 2)) * distance / focal - modelMiddle.x,
        (seenMiddle.y - intrinsics(1, 2)) * distance / focal - modelMiddle.y, distance - modelMiddle.z);
    try {
        if (!cv::solvePnP(head, picture, intrinsics, cv::noArray(), rotationVector, translation, true,
                cv::SOLVEPNP_ITERATIVE))
            return std::nullopt;
    } catch (const cv::Exception &) {
        return std::nullopt;
    }
    cv::Matx33d r;
    cv::Rodrigues(rotationVector, r);
    return std::atan2(-r(2, 0), std::hypot(r(2, 1), r(2, 2)));
}

// What a reading costs one core: every frame of the video analysed in order as the camera's
// worker does (an appearance on every third), following the face between searches and, as
// before, searching every frame whole; then the head pose's fit beside the one before it.
void printCost(const std::vector<QImage> &frames)
{
    std::printf("\nper-frame analysis, CPU of one core (%zu frames of %dx%d, the analysis at %d wide; cpu MHz %s)\n",
        frames.size(), frames.empty() ? 0 : frames.front().width(), frames.empty() ? 0 : frames.front().height(),
        FaceAnalysis::kAnalysisMaxWidth, [] {
            QFile info(QStringLiteral("/proc/cpuinfo"));
            if (info.open(QIODevice::ReadOnly)) {
                for (const QByteArray &line : info.readAll().split('\n')) {
                    if (line.startsWith("cpu MHz"))
                        return std::string(line.mid(line.indexOf(':') + 1).trimmed().constData());
                }
            }
            return std::string("?");
        }().c_str());
    std::printf("%-34s %8s %8s %8s %14s\n", "", "median", "p95", "mean", "readings/s");
    for (const bool follow : {false, true}) {
        FaceAnalysis analysis;
        analysis.follow = follow;
        analysis.analyse(frames.front()); // the point model is read at the first face
        std::vector<double> ms;
        for (int pass = 0; pass < 2; ++pass) {
            for (const QImage &frame : frames) {
                const double before = threadCpuMs();
                analysis.analyse(frame);
                ms.push_back(threadCpuMs() - before);
            }
        }
        double mean = 0;
        for (double m : ms)
            mean += m / double(ms.size());
        std::printf("%-34s %6.1f ms %5.1f ms %5.1f ms %11.1f\n",
            follow ? "followed between searches" : "every frame searched whole (before)", quantile(ms, 0.5),
            quantile(ms, 0.95), mean, mean > 0 ? 1000 / mean : 0.0);
        std::fflush(stdout);
    }
    FaceLandmarker landmarker;
    std::vector<std::pair<std::vector<QPointF>, QSizeF>> faces;
    for (const QImage &frame : frames) {
        const QImage scaled = frame.width() > FaceAnalysis::kAnalysisMaxWidth
            ? frame.scaledToWidth(FaceAnalysis::kAnalysisMaxWidth, Qt::SmoothTransformation)
            : frame;
        for (const FaceLandmarker::Face &face : landmarker.detect(scaled)) {
            if (!face.points.empty())
                faces.emplace_back(face.points, QSizeF(scaled.size()));
        }
    }
    double fitMs = 0, oldMs = 0;
    int fits = 0;
    constexpr int kRepeats = 20;
    for (int r = 0; r < kRepeats; ++r) {
        for (const auto &[points, size] : faces) {
            double before = threadCpuMs();
            fits += FacePose::estimate(points, size).has_value();
            fitMs += threadCpuMs() - before;
            before = threadCpuMs();
            (void)oldPoseYaw(points, size);
            oldMs += threadCpuMs() - before;
        }
    }
    const double calls = double(faces.size()) * kRepeats;
    std::printf("head pose over %zu faces: the frontal fit %.4f ms a face, the PnP fit before it %.4f ms\n",
        faces.size(), calls > 0 ? fitMs / calls : 0.0, calls > 0 ? oldMs / calls : 0.0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The factory settings, whatever this user chose.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    QString pictures, dumpPath, clipsPath, onlyRows;
    bool randomOnly = false, costOnly = false, pacesOnly = false, swapCues = false;
    QStringList cueNames;
    RandomPhase phase;
    {
        cpu_set_t cores;
        CPU_ZERO(&cores);
        phase.threads = sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 1;
    }
    const auto number = [](const char *text, auto least) {
        bool ok = false;
        const double value = QByteArray(text).toDouble(&ok);
        if (!ok || value < double(least)) {
            std::fprintf(stderr, "face_match: %s is not a number of at least %g\n", text, double(least));
            std::exit(2);
        }
        return value;
    };
    for (int i = 1; i < argc; ++i) {
        if (QByteArrayView(argv[i]) == "--random-phase")
            randomOnly = true;
        if (QByteArrayView(argv[i]) == "--cost")
            costOnly = true;
        if (QByteArrayView(argv[i]) == "--paces")
            randomOnly = pacesOnly = true;
        if (QByteArrayView(argv[i]) == "--swap-cues")
            randomOnly = swapCues = true;
        if (i + 1 == argc)
            break;
        if (QByteArrayView(argv[i]) == "--cues")
            cueNames = QString::fromLocal8Bit(argv[i + 1]).split(QLatin1Char(','));
        if (QByteArrayView(argv[i]) == "--pictures")
            pictures = QString::fromLocal8Bit(argv[i + 1]);
        if (QByteArrayView(argv[i]) == "--dump")
            dumpPath = QString::fromLocal8Bit(argv[i + 1]);
        if (QByteArrayView(argv[i]) == "--clips")
            clipsPath = QString::fromLocal8Bit(argv[i + 1]);
        if (QByteArrayView(argv[i]) == "--rows")
            onlyRows = QString::fromLocal8Bit(argv[i + 1]);
        if (QByteArrayView(argv[i]) == "--seed")
            phase.seed = quint64(number(argv[i + 1], 0));
        if (QByteArrayView(argv[i]) == "--rate")
            phase.rate = number(argv[i + 1], 5);
        if (QByteArrayView(argv[i]) == "--takes")
            phase.takes = int(number(argv[i + 1], 2));
        if (QByteArrayView(argv[i]) == "--take-seconds")
            phase.takeSeconds = number(argv[i + 1], 2 * FaceCheck::kSequenceSeconds);
        if (QByteArrayView(argv[i]) == "--locks")
            phase.locksPerTake = int(number(argv[i + 1], 1));
        if (QByteArrayView(argv[i]) == "--threads")
            phase.threads = int(number(argv[i + 1], 1));
    }

    cv::VideoCapture video(std::string(kData) + "/Megamind.avi");
    if (!video.isOpened()) {
        std::fprintf(stderr, "face_match: opencv-doc's Megamind.avi is missing\n");
        return 1;
    }
    FaceAnalysis analysis;
    std::vector<QImage> frames;
    cv::Mat bgr;
    QElapsedTimer clock;
    qint64 analysisMs = 0;
    while (video.read(bgr))
        frames.push_back(toImage(bgr));
    if (costOnly) {
        printCost(frames);
        return 0;
    }
    // The takes are analysed on threads of their own, so OpenCV's own threads would only
    // crowd them.
    cv::setNumThreads(1);
    const cv::Mat room = cv::imread(std::string(kData) + "/home.jpg");
    const QByteArray fingerprint = analysisFingerprint(frames, room);
    const ClipStore store(clipsPath, fingerprint);
    const Clip read = store.get(QStringLiteral("the video, every frame in order"), [&] {
        FaceAnalysis analysis;
        Clip analysed;
        for (const QImage &frame : frames) {
            clock.start();
            analysed.push_back(analysis.analyse(frame, true));
            analysisMs += clock.elapsed();
        }
        return analysed;
    });

    // Head pose: the video's faces are upright and turned less than a quarter turn.
    int faces = 0, posed = 0, rolled = 0;
    double largestRoll = 0;
    for (const FaceRecogniser::Reading &r : read) {
        if (!r.signature)
            continue;
        ++faces;
        if (!r.roll)
            continue;
        ++posed;
        rolled += std::abs(*r.roll) > 0.5;
        largestRoll = std::max(largestRoll, std::abs(*r.roll));
    }
    std::printf("head pose: %d of %d faces with a pose, %d of them rolled beyond 0.5 rad (largest %.3f)\n", posed,
        faces, rolled, largestRoll);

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
    const double lookThreshold = *owner.appearanceThreshold;
    FaceCheck::UnlockPolicy identity {shape, false, false};
    FaceCheck::UnlockPolicy factory {shape, settings.spoofDetection(), settings.requireDepth()};

    std::printf(
        "face_match — factory settings: shape %.3f (setting %.3f), look %.4f (enrolment spread %.4f), %d frames "
        "with a matching look, spoof detection %s, require depth %s\n",
        shape, settings.presenceThreshold(), lookThreshold, FaceEmbedding::spread(owner.embeddings),
        FaceCheck::kLeastDescribedReadings, settings.spoofDetection() ? "on" : "off",
        settings.requireDepth() ? "on" : "off");
    // With every look and lock from a random moment: the table the words of face unlock quote.
    const auto randomPhaseTable = [&] {
        const std::function<cv::Mat(const cv::Mat &, double)> motions[] = {HeldPictures::shaken,
            HeldPictures::nearerTurned,
            [&](const cv::Mat &p, double t) { return HeldPictures::onMovingBackground(p, room, t); }};
        const char *const motionNames[] = {"shaken", "nearer/further, turned", "moving background"};
        constexpr int kClosed = 256;
        // Poses held `hold` s each, each followed by the closed-eyed picture for `closed` s
        // (-1: for one frame of the camera's).
        struct Set
        {
            std::vector<int> poses;
            double hold;
            double closed;
            int motion;
        };
        const Set sets[] = {
            {{130, 215, 262}, 0.4, 0.1, 2},
            {{130, 215, 262}, 0.6, -1, 2},
            {{130, 215, 262}, 0.6, -1, 0},
            {{255}, 0.2, 0.1, 0},
            {{110, 150, 262}, 0.4, 0.1, 0},
            {{205, 240, 262}, 0.4, 0.1, 1},
            {{130, 262}, 0.3, 0, 1},
            {{205, 262}, 0.3, 0, 0},
            {{110, 150}, 0.4, 0, 2},
            // The program tests' blink: two steps of the hand open, one closed, 15 steps a second.
            {{255}, 2.0 / 15, 1.0 / 15, 2},
        };
        std::vector<cv::Mat> pictures;
        for (const QImage &frame : frames)
            pictures.push_back(toMat(frame));
        // A row: its label, whether it is the owner's, what the camera sees at t seconds (before
        // its noise) and the recipe's numbers, for the takes' names.
        struct Row
        {
            QString label;
            bool owners;
            std::function<cv::Mat(double)> seen;
            QString recipe;
        };
        std::vector<Row> rows;
        for (const Shot &shot : kOwnerShots) {
            const QString label = QStringLiteral("owner, frames %1–%2%3")
                                      .arg(shot.first)
                                      .arg(shot.last)
                                      .arg(shot.last == kEnrolment.last ? QStringLiteral(" (enrolment's)") : QString());
            // A head that stays before the camera: the shot played back and forth.
            const double seconds = (shot.last - shot.first) / kRate;
            rows.push_back({label, true,
                [&pictures, shot, seconds](double t) {
                    const double along = std::fmod(t, 2 * seconds);
                    const double at = along < seconds ? along : 2 * seconds - along;
                    return pictures[size_t(std::lround(shot.first + at * kRate))];
                },
                QStringLiteral("owner: frames %1-%2 of the video at %3/s, back and forth")
                    .arg(shot.first)
                    .arg(shot.last)
                    .arg(kRate, 0, 'g', 17)});
        }
        for (const Set &set : sets) {
            if (room.empty() && set.motion == 2)
                continue;
            QStringList names;
            for (int pose : set.poses)
                names << QString::number(pose);
            const double closed = set.closed < 0 ? 1 / phase.rate : set.closed;
            const QString label = QStringLiteral("%1 %2 s%3, %4")
                                      .arg(names.join(QLatin1Char('/')))
                                      .arg(set.hold, 0, 'g', 2)
                                      .arg(set.closed < 0       ? QStringLiteral(" + %1 one frame").arg(kClosed)
                                              : set.closed > 0 ? QStringLiteral(" + %1 %2 s").arg(kClosed).arg(set.closed, 0, 'g', 2)
                                                               : QString(),
                                          QLatin1String(motionNames[set.motion]));
            rows.push_back({label, false,
                [&pictures, &motions, set, closed](double t) {
                    const double cycle = set.hold + closed;
                    const bool open = std::fmod(t, cycle) < set.hold;
                    const cv::Mat &shown = open ? pictures[size_t(set.poses[size_t(t / cycle) % set.poses.size()])]
                                                : pictures[size_t(kClosed)];
                    return motions[set.motion](shown, t);
                },
                QStringLiteral("held: poses %1 each %2 s, then %3 closed %4 s, %5")
                    .arg(names.join(QLatin1Char('/')))
                    .arg(set.hold, 0, 'g', 17)
                    .arg(kClosed)
                    .arg(closed, 0, 'g', 17)
                    .arg(QLatin1String(motionNames[set.motion]))});
        }
        // The rows this run prints: those `--rows` matches, and for the cues the held sets and
        // the enrolment's shot (the owner's other shot never blinks, so never unlocks anyway).
        const QRegularExpression only(onlyRows);
        std::vector<size_t> chosen;
        for (size_t r = 0; r < rows.size(); ++r) {
            if (!onlyRows.isEmpty() && !only.match(rows[r].label).hasMatch())
                continue;
            if (!cueNames.isEmpty() && rows[r].owners && !rows[r].label.contains(QLatin1String("enrolment")))
                continue;
            chosen.push_back(r);
        }

        std::printf("\nrandom-phase looks: seed %llu, %d takes of %.0f s a row at %.0f frames a second, each with its "
                    "own noise and moment, every frame analysed once from a fresh start; per take %d locks from "
                    "random moments of it in a loop, each up to %d judged looks %.1f s apart that saw a face and did "
                    "not unlock (a look it could not judge spends no try, for up to %.0f s); every frame read, or a "
                    "share lost at random; %d threads\n",
            static_cast<unsigned long long>(phase.seed), phase.takes, phase.takeSeconds, phase.rate, phase.locksPerTake,
            kTryBudget, kPollSeconds, double(UnlockCoordinator::kMostUnjudgedMs) / 1000, phase.threads);
        std::printf("(repeat: --seed %llu --rate %g --takes %d --take-seconds %g --locks %d)\n",
            static_cast<unsigned long long>(phase.seed), phase.rate, phase.takes, phase.takeSeconds, phase.locksPerTake);
        std::fflush(stdout);

        // Every take of every chosen row, analysed on the threads (or read from `--clips`).
        std::vector<std::vector<Clip>> takes(rows.size(), std::vector<Clip>(size_t(phase.takes)));
        std::atomic<int> analysed {0};
        QElapsedTimer analysing;
        analysing.start();
        const int frameCount = int(std::lround(phase.takeSeconds * phase.rate));
        struct TakeRecipe
        {
            QString recipe;
            quint64 noiseSeed;
            double start;
        };
        const auto recipeOf = [&](const Row &row, int take) {
            const quint64 rowNumber = numberOf(row.label);
            const quint64 noiseSeed = seedOf(phase.seed, {rowNumber, quint64(take), 1});
            // Where in the hand's motion and the pictures' turns the take starts.
            const double start = cv::RNG(seedOf(phase.seed, {rowNumber, quint64(take), 2})).uniform(0.0, 100.0);
            return TakeRecipe {QStringLiteral("%1 | %2 frames at %3/s from %4 s | noise %5")
                                   .arg(row.recipe)
                                   .arg(frameCount)
                                   .arg(phase.rate, 0, 'g', 17)
                                   .arg(start, 0, 'g', 17)
                                   .arg(noiseSeed),
                noiseSeed, start};
        };
        inParallel(int(chosen.size()) * phase.takes, phase.threads, [&](int job) {
            const Row &row = rows[chosen[size_t(job / phase.takes)]];
            const int take = job % phase.takes;
            const TakeRecipe made = recipeOf(row, take);
            const QString &recipe = made.recipe;
            const quint64 noiseSeed = made.noiseSeed;
            const double start = made.start;
            takes[chosen[size_t(job / phase.takes)]][size_t(take)] = store.get(recipe, [&] {
                FaceAnalysis takeAnalysis;
                cv::RNG grain(noiseSeed);
                Clip clip;
                for (int k = 0; k < frameCount; ++k) {
                    const cv::Mat shown = row.seen(start + k / phase.rate);
                    clip.push_back(takeAnalysis.analyse(toImage(HeldPictures::grainy(shown, grain)), true));
                }
                ++analysed;
                return clip;
            });
        });
        std::printf("takes: %d analysed in %.0f s, %d read from %s\n", analysed.load(), double(analysing.elapsed()) / 1000,
            int(chosen.size()) * phase.takes - analysed.load(), clipsPath.isEmpty() ? "nowhere" : qPrintable(clipsPath));

        // Locks of every take of a row, on the threads: each take's own, then together. The
        // draws of a take at a share lost are the same whatever the policy.
        // At `readRate` readings a second (the takes' own rate unless given).
        const auto locksOf
            = [&](size_t r, int lostIndex, double lost, const FaceCheck::UnlockPolicy &policy, double readRate = 0) {
                  std::vector<LockTally> perTake(size_t(phase.takes));
                  const quint64 paceNumber = readRate > 0 ? quint64(std::llround(readRate * 100)) : 0;
                  readRate = readRate > 0 ? readRate : phase.rate;
                  inParallel(phase.takes, phase.threads, [&](int take) {
                      cv::RNG rng(paceNumber > 0
                              ? seedOf(phase.seed,
                                  {numberOf(rows[r].label), quint64(take), 4, quint64(lostIndex), paceNumber})
                              : seedOf(phase.seed, {numberOf(rows[r].label), quint64(take), 3, quint64(lostIndex)}));
                      perTake[size_t(take)] = randomLocks(
                          takes[r][size_t(take)], phase.locksPerTake, phase.rate, readRate, lost, owner, policy, rng);
                  });
                  return perTake;
              };
        const auto lockCell = [](const std::vector<LockTally> &perTake, LockTally *all) {
            std::vector<std::pair<int, int>> shares;
            double least = 1, most = 0;
            for (const LockTally &t : perTake) {
                all->add(t);
                shares.emplace_back(t.unlockedLocks, t.locks);
                const double s = t.locks ? double(t.unlockedLocks) / t.locks : 0;
                least = std::min(least, s);
                most = std::max(most, s);
            }
            const Share s = shareOfTakes(shares);
            return std::pair(QStringLiteral("%1/%2 %3% (%4–%5)")
                                 .arg(all->unlockedLocks)
                                 .arg(all->locks)
                                 .arg(100 * s.share, 0, 'f', 1)
                                 .arg(100 * s.low, 0, 'f', 1)
                                 .arg(100 * s.high, 0, 'f', 1),
                QStringLiteral("%1–%2%").arg(100 * least, 0, 'f', 0).arg(100 * most, 0, 'f', 0));
        };
        const auto countOf = [](const LockTally &t, const char *what) {
            const auto found = t.readAs.find(QString::fromLatin1(what));
            return found == t.readAs.end() ? 0 : found->second;
        };

        // Cues that might see like photos swapped, over the looks the liveness rule reads live
        // with a blink (what unlocks with "Require a 3D Face" off): each cue's spread for the
        // owner and each held set, then how far the owner's looks lie from the held sets'.
        if (swapCues) {
            constexpr double kCuePaces[] = {15, 20, 30};
            constexpr double kCueLost[] = {0, 0.3, 0.5};
            struct Measured
            {
                const char *name;
                bool heldAbove; // the held sets' side of a line: above it or below
                std::function<std::optional<double>(const SwapCues &)> of;
            };
            const Measured measured[] = {
                {"appearance across a closing, over its jitter (every third print)", true,
                    [](const SwapCues &c) { return c.closingLook; }},
                {"appearance across a closing, cosine distance (every third print)", true,
                    [](const SwapCues &c) { return c.closingLookRaw; }},
                {"appearance across a closing, over its jitter (every print)", true,
                    [](const SwapCues &c) { return c.closingLook; }},
                {"appearance across a closing, cosine distance (every print)", true,
                    [](const SwapCues &c) { return c.closingLookRaw; }},
                {"largest appearance step over the median (every print)", true,
                    [](const SwapCues &c) { return c.lookStep; }},
                {"the face's crop across a closing, over its jitter", true,
                    [](const SwapCues &c) { return c.cropClosing; }},
                {"the face's crop across a closing, 1 - correlation", true,
                    [](const SwapCues &c) { return c.cropClosingRaw; }},
                {"the face's crop without brows and eyes across a closing, over its jitter", true,
                    [](const SwapCues &c) { return c.cropClosingNoEyes; }},
                {"the face's crop without brows and eyes across a closing, 1 - correlation", true,
                    [](const SwapCues &c) { return c.cropClosingNoEyesRaw; }},
                {"the face's crop, largest step over the median", true,
                    [](const SwapCues &c) { return c.cropStep; }},
                {"eye aspect beside a closing (the less open side)", true,
                    [](const SwapCues &c) { return c.besideClosing; }},
                {"least misfit 0.3 s or more apart over the median step", false,
                    [](const SwapCues &c) { return c.repeat; }},
                {"depth within stretches of open eyes, over the flat ceiling", false,
                    [](const SwapCues &c) { return c.segmentDepth; }},
            };
            // Every take's crops, made again from its frames (the same noise), kept beside it.
            QElapsedTimer cropping;
            cropping.start();
            std::vector<std::vector<std::vector<QByteArray>>> crops(
                rows.size(), std::vector<std::vector<QByteArray>>(size_t(phase.takes)));
            inParallel(int(chosen.size()) * phase.takes, phase.threads, [&](int job) {
                const Row &row = rows[chosen[size_t(job / phase.takes)]];
                const int take = job % phase.takes;
                const TakeRecipe made = recipeOf(row, take);
                const QString path = clipsPath.isEmpty() ? QString()
                    : clipsPath + QLatin1Char('/')
                        + QString::fromLatin1(QCryptographicHash::hash(
                            (made.recipe + QStringLiteral(" | analysis ")).toUtf8() + fingerprint + " | crops 1",
                            QCryptographicHash::Sha1)
                                                  .toHex())
                        + QLatin1String(".crops");
                std::vector<QByteArray> &mine = crops[chosen[size_t(job / phase.takes)]][size_t(take)];
                if (QFile file(path); !path.isEmpty() && file.open(QIODevice::ReadOnly)) {
                    QDataStream in(&file);
                    QList<QByteArray> stored;
                    in >> stored;
                    if (in.status() == QDataStream::Ok && stored.size() == frameCount) {
                        mine.assign(stored.begin(), stored.end());
                        return;
                    }
                }
                FaceLandmarker landmarker;
                cv::RNG grain(made.noiseSeed);
                for (int k = 0; k < frameCount; ++k)
                    mine.push_back(facePatch(landmarker,
                        toImage(HeldPictures::grainy(row.seen(made.start + k / phase.rate), grain))));
                if (QFile file(path); !path.isEmpty() && file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                    QDataStream out(&file);
                    out << QList<QByteArray>(mine.begin(), mine.end());
                }
            });
            std::printf("crops: made or read in %.0f s\n", double(cropping.elapsed()) / 1000);
            // Which of the two readings of a look (every third print, every print) a cue reads.
            const auto everyPrintCue = [](size_t m) { return m >= 2; };
            std::printf("\nswap cues over the looks read live with a blink (factory liveness), %d looks a cell (%d takes × "
                        "%d random moments), at %s readings a second with 0, 30 and 50 %% lost\n",
                phase.takes * phase.locksPerTake, phase.takes, phase.locksPerTake, "15, 20 and 30");
            // Per row and cue: every value, and the looks left unmeasured; per row the live looks.
            std::map<size_t, std::vector<std::vector<double>>> values;
            std::map<size_t, std::vector<int>> unmeasured;
            std::map<size_t, std::pair<int, int>> liveOf;
            for (const size_t r : chosen) {
                values[r].assign(std::size(measured), {});
                unmeasured[r].assign(std::size(measured), 0);
                for (int l = 0; l < int(std::size(kCueLost)); ++l) {
                    for (const double pace : kCuePaces) {
                        struct PerTake
                        {
                            std::vector<std::vector<double>> values;
                            std::vector<int> unmeasured;
                            int live = 0, looks = 0;
                        };
                        std::vector<PerTake> perTake(size_t(phase.takes));
                        inParallel(phase.takes, phase.threads, [&](int take) {
                            PerTake &mine = perTake[size_t(take)];
                            mine.values.assign(std::size(measured), {});
                            mine.unmeasured.assign(std::size(measured), 0);
                            cv::RNG rng(seedOf(phase.seed,
                                {numberOf(rows[r].label), quint64(take), 5, quint64(l), quint64(std::llround(pace * 100))}));
                            const Clip &clip = takes[r][size_t(take)];
                            const double clipSeconds = double(clip.size()) / phase.rate;
                            for (int n = 0; n < phase.locksPerTake; ++n) {
                                const double at = rng.uniform(0.0, clipSeconds - FaceCheck::kSequenceSeconds);
                                // The same readings lost, with every print kept or every third.
                                cv::RNG lookRng(rng.next()), sameRng = lookRng;
                                const FaceCheck::Readings look
                                    = randomLook(clip, phase.rate, pace, at, kCueLost[l], lookRng);
                                std::vector<size_t> shownFrames;
                                const FaceCheck::Readings full = randomLook(
                                    clip, phase.rate, pace, at, kCueLost[l], sameRng, true, &shownFrames);
                                ++mine.looks;
                                const FaceLiveness::Verdict v = FaceCheck::liveness(look, factory.judge);
                                if (!(v.call == FaceLiveness::Call::live() && v.blinked))
                                    continue;
                                ++mine.live;
                                const SwapCues thirds = swapCuesOf(look, factory.judge);
                                SwapCues every = swapCuesOf(full, factory.judge);
                                std::vector<QByteArray> lookCrops;
                                for (const size_t k : shownFrames)
                                    lookCrops.push_back(crops[r][size_t(take)][k]);
                                const PatchCues p = patchCuesOf(full, lookCrops);
                                every.cropClosing = p.closing;
                                every.cropClosingRaw = p.closingRaw;
                                every.cropClosingNoEyes = p.closingNoEyes;
                                every.cropClosingNoEyesRaw = p.closingNoEyesRaw;
                                every.cropStep = p.step;
                                for (size_t m = 0; m < std::size(measured); ++m) {
                                    if (const auto value = measured[m].of(everyPrintCue(m) ? every : thirds))
                                        mine.values[m].push_back(*value);
                                    else
                                        ++mine.unmeasured[m];
                                }
                            }
                        });
                        for (const PerTake &t : perTake) {
                            for (size_t m = 0; m < std::size(measured); ++m) {
                                values[r][m].insert(values[r][m].end(), t.values[m].begin(), t.values[m].end());
                                unmeasured[r][m] += t.unmeasured[m];
                            }
                            liveOf[r].first += t.live;
                            liveOf[r].second += t.looks;
                        }
                    }
                }
            }
            const auto spread = [](const std::vector<double> &v, int left) {
                if (v.empty())
                    return QStringLiteral("none measured, %1 unmeasured").arg(left);
                return QStringLiteral("%1 / %2 / %3 / %4 / %5 (%6 looks, %7 unmeasured)")
                    .arg(*std::min_element(v.begin(), v.end()), 0, 'f', 3)
                    .arg(quantile(v, 0.05), 0, 'f', 3)
                    .arg(quantile(v, 0.5), 0, 'f', 3)
                    .arg(quantile(v, 0.95), 0, 'f', 3)
                    .arg(*std::max_element(v.begin(), v.end()), 0, 'f', 3)
                    .arg(v.size())
                    .arg(left);
            };
            for (size_t m = 0; m < std::size(measured); ++m) {
                std::printf("\n%s: least / 5 %% / median / 95 %% / most\n", measured[m].name);
                std::vector<double> owners, held;
                int heldLeft = 0;
                for (const size_t r : chosen) {
                    std::printf("  %-54s live %5d/%-5d %s\n", qPrintable(rows[r].label), liveOf[r].first,
                        liveOf[r].second, qPrintable(spread(values[r][m], unmeasured[r][m])));
                    std::vector<double> &into = rows[r].owners ? owners : held;
                    into.insert(into.end(), values[r][m].begin(), values[r][m].end());
                    if (!rows[r].owners)
                        heldLeft += unmeasured[r][m];
                }
                if (owners.empty() || held.empty()) {
                    std::printf("  margin: not measured on both sides\n");
                    continue;
                }
                // A line that refuses every held look measured and no look of the owner's: the
                // held sets' least less the owner's most (or the reverse), above 0 if one exists.
                const double ownerEdge = measured[m].heldAbove ? *std::max_element(owners.begin(), owners.end())
                                                               : *std::min_element(owners.begin(), owners.end());
                const double heldEdge = measured[m].heldAbove ? *std::min_element(held.begin(), held.end())
                                                              : *std::max_element(held.begin(), held.end());
                const double margin = measured[m].heldAbove ? heldEdge - ownerEdge : ownerEdge - heldEdge;
                // Where the line would refuse no more than 5 % of the owner's looks: the held
                // looks it lets through.
                const double line = quantile(owners, measured[m].heldAbove ? 0.95 : 0.05);
                const auto through = std::count_if(held.begin(), held.end(),
                    [&](double x) { return measured[m].heldAbove ? x <= line : x >= line; });
                std::printf("  margin: the held sets' %s %.3f, the owner's %s %.3f: %.3f; at the owner's %s (%.3f) "
                            "%lld of %zu held looks measured pass, and %d held looks are not measured\n",
                    measured[m].heldAbove ? "least" : "most", heldEdge, measured[m].heldAbove ? "most" : "least",
                    ownerEdge, margin, measured[m].heldAbove ? "95 %" : "5 %", line, static_cast<long long>(through),
                    held.size(), heldLeft);
            }
            return;
        }

        // Locks opened at each reading rate, read from the takes as an analysis that keeps up
        // with only some of the camera's frames takes them, with the factory settings and with
        // "Require a 3D Face" off; then the 3D line's margin between the owner and the held sets.
        if (pacesOnly) {
            constexpr double kPaces[] = {8, 10, 12, 15, 20, 30};
            constexpr double kPaceLost[] = {0, 0.3, 0.5, 2.0 / 3};
            FaceCheck::UnlockPolicy flatAllowed = factory;
            flatAllowed.requireDepth = false;
            std::printf(
                "\nlocks opened (%%), factory settings | \"Require a 3D Face\" off, at each rate of readings a "
                "second with a share lost at random; %d locks a cell (%d takes × %d), the same draws for both\n",
                phase.takes * phase.locksPerTake, phase.takes, phase.locksPerTake);
            std::printf("%-54s %5s", "set", "lost");
            for (const double pace : kPaces)
                std::printf("  %11.0f/s", pace);
            std::printf("\n");
            LockTally ownerLooks, heldLooks;
            std::map<double, std::map<QString, int>> ownerOutcomes, ownerCauses;
            for (const size_t r : chosen) {
                for (int l = 0; l < int(std::size(kPaceLost)); ++l) {
                    std::printf("%-54s %4.0f%%", qPrintable(rows[r].label), kPaceLost[l] * 100);
                    for (const double pace : kPaces) {
                        LockTally withDepth, without;
                        lockCell(locksOf(r, l, kPaceLost[l], factory, pace), &withDepth);
                        lockCell(locksOf(r, l, kPaceLost[l], flatAllowed, pace), &without);
                        (rows[r].owners ? ownerLooks : heldLooks).add(without);
                        if (rows[r].owners) {
                            ownerOutcomes[pace] = withDepth.outcomes;
                            ownerCauses[pace] = withDepth.causes;
                        }
                        std::printf("  %5.1f|%5.1f", 100.0 * withDepth.unlockedLocks / std::max(withDepth.locks, 1),
                            100.0 * without.unlockedLocks / std::max(without.locks, 1));
                    }
                    std::printf("\n");
                    // How the owner's looks ended at each rate, factory settings.
                    for (const double pace : kPaces) {
                        if (!rows[r].owners)
                            break;
                        QStringList ends;
                        for (const auto &[what, times] : ownerOutcomes[pace])
                            ends << QStringLiteral("%1 %2").arg(times).arg(what);
                        std::printf("    %2.0f/s, looks: %s\n", pace, qPrintable(ends.join(QStringLiteral(", "))));
                        for (const auto &[what, times] : ownerCauses[pace])
                            std::printf("        %4d %s\n", times, qPrintable(what));
                    }
                    std::fflush(stdout);
                }
            }
            const double line = FaceLiveness().solidityThreshold;
            const std::vector<double> &owners = ownerLooks.liveSolidity, &held = heldLooks.liveSolidity;
            const double ownersLeast = owners.empty() ? 0 : *std::min_element(owners.begin(), owners.end());
            const double heldMost = held.empty() ? 0 : *std::max_element(held.begin(), held.end());
            const auto below = std::count_if(owners.begin(), owners.end(), [&](double s) { return s < line; });
            std::printf(
                "\n3D line at solidity %.2f, over the looks above read live with their depth measured (3D off):\n"
                "  the owner: %zu looks, lowest %.2f, 5 %% below %.2f, %.1f %% below the line\n"
                "  held sets: %zu looks, highest %s\n"
                "  margin: the owner's lowest less the held sets' highest %s; the line less the held sets' "
                "highest %s\n",
                line, owners.size(), ownersLeast, owners.empty() ? 0 : quantile(owners, 0.05),
                owners.empty() ? 0 : 100.0 * double(below) / double(owners.size()), held.size(),
                held.empty() ? "none" : qPrintable(QString::number(heldMost, 'f', 2)),
                held.empty() ? "unbounded (no held look read live)"
                             : qPrintable(QString::number(ownersLeast - heldMost, 'f', 2)),
                held.empty() ? "unbounded" : qPrintable(QString::number(line - heldMost, 'f', 2)));
            return;
        }

        constexpr double kLost[] = {0, 0.05, 0.15, 0.3};
        if (cueNames.isEmpty()) {
            std::printf("%-54s %5s  %-16s %-30s %-9s %-26s %s\n", "set", "lost", "looks unlocked",
                "locks unlocked (95 % interval)", "takes", "jump/flat/unsure/solid/?", "not judged");
            for (const size_t r : chosen) {
                for (int l = 0; l < int(std::size(kLost)); ++l) {
                    LockTally t;
                    const auto [locks, range] = lockCell(locksOf(r, l, kLost[l], factory), &t);
                    std::printf("%-54s %4.0f%%  %-16s %-30s %-9s %-26s %d\n", qPrintable(rows[r].label), kLost[l] * 100,
                        qPrintable(QStringLiteral("%1/%2").arg(t.unlockedLooks).arg(t.looks)), qPrintable(locks),
                        qPrintable(range),
                        qPrintable(QStringLiteral("%1/%2/%3/%4/%5")
                                .arg(countOf(t, "jump"))
                                .arg(countOf(t, "flat"))
                                .arg(countOf(t, "unsure"))
                                .arg(countOf(t, "solid"))
                                .arg(countOf(t, "undecided"))),
                        t.unjudgedLooks);
                    std::fflush(stdout);
                }
            }
            return;
        }
        // Each cue of the continuity test turned off alone: what it takes out, and what it costs
        // the owner, on the same draws.
        struct Cue
        {
            const char *name;
            std::function<void(FaceLiveness &)> off;
        };
        const double never = std::numeric_limits<double>::infinity();
        const Cue offs[] = {
            {"none", [](FaceLiveness &) {}},
            {"single-step", [&](FaceLiveness &j) { j.jumpOverJitter = never; }},
            {"paired-step", [&](FaceLiveness &j) { j.pairedJumpOverJitter = never; }},
            {"glitch", [](FaceLiveness &j) { j.mostGlitches = 0; }},
            {"closings", [](FaceLiveness &j) { j.mostClosings = 1000; }},
            {"flutter", [](FaceLiveness &j) { j.sameBlink = 0; }},
            {"gap", [&](FaceLiveness &j) { j.longestStep = never; }},
        };
        // Every frame read, and 15 % lost.
        constexpr int kCueLost[] = {0, 2};
        std::printf("\neach cue off alone: locks unlocked (95 %% interval) and looks unlocked, per set with every "
                    "frame read and with 15 %% lost\n");
        for (const Cue &cue : offs) {
            if (!cueNames.contains(QLatin1String("all")) && !cueNames.contains(QLatin1String(cue.name)))
                continue;
            FaceCheck::UnlockPolicy policy = factory;
            cue.off(policy.judge);
            std::printf("%s off\n", cue.name);
            for (const size_t r : chosen) {
                QStringList cells;
                for (const int l : kCueLost) {
                    LockTally t;
                    const QString locks = lockCell(locksOf(r, l, kLost[l], policy), &t).first;
                    cells << QStringLiteral("%1 looks %2/%3").arg(locks, -28).arg(t.unlockedLooks).arg(t.looks);
                }
                std::printf("  %-54s %s\n", qPrintable(rows[r].label), qPrintable(cells.join(QStringLiteral("   "))));
                std::fflush(stdout);
            }
        }
    };
    if (randomOnly) {
        randomPhaseTable();
        return 0;
    }
    printCost(frames);

    std::printf("descriptor: %.1f ms per face (chip and network, %d faces); whole analysis %.1f ms per frame "
                "(%zu frames of %dx%d)\n",
        described ? double(describeNs) / 1e6 / described : 0.0, described,
        frames.empty() ? 0.0 : double(analysisMs) / double(frames.size()), frames.size(),
        frames.empty() ? 0 : frames.front().width(), frames.empty() ? 0 : frames.front().height());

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
    // Looks of pictures held to the camera, `shown(t)` giving the frame at t seconds.
    const auto heldLooks = [&](const std::function<cv::Mat(double)> &shown) {
        cv::setRNGSeed(7);
        std::vector<FaceCheck::Readings> looks;
        for (int l = 0; l < kLooksPerPicture; ++l) {
            std::vector<FaceRecogniser::Reading> sequence;
            for (int i = 0; i < kReadings; ++i)
                sequence.push_back(analysis.analyse(toImage(shown((l * kReadings + i) * kReadingSeconds)), true));
            looks.push_back(look(sequence));
        }
        return looks;
    };

    std::vector<Sequence> sequences;
    for (const Shot &shot : kOwnerShots)
        sequences.push_back({QStringLiteral("owner"),
            QStringLiteral("frames %1–%2%3")
                .arg(shot.first)
                .arg(shot.last)
                .arg(shot.last == kEnrolment.last ? QStringLiteral(" (the enrolment's shot)") : QString()),
            looksOf(shot)});
    // The owner on a busy machine: each look loses 8 readings (half a second) in its middle,
    // so the readings on either side are too far apart to be followed.
    for (const Shot &shot : kOwnerShots) {
        std::vector<FaceCheck::Readings> looks = looksOf(shot);
        for (FaceCheck::Readings &l : looks) {
            if (l.size() > 24)
                l.remove(l.size() / 2 - 4, 8);
        }
        sequences.push_back(
            {QStringLiteral("dropped"), QStringLiteral("owner, frames %1–%2").arg(shot.first).arg(shot.last), looks});
    }
    for (const Shot &shot : kOtherShots)
        sequences.push_back({QStringLiteral("stranger"),
            QStringLiteral("the video's frames %1–%2").arg(shot.first).arg(shot.last), looksOf(shot)});

    // Faces of other people in pictures: found on the picture enlarged (small faces too), each
    // cut out with three face widths around it and shown still, smaller, larger, darker,
    // brighter and turned both ways.
    QStringList files {QString::fromLatin1(kData) + QStringLiteral("/messi5.jpg")};
    for (const char *name : {"messi_face.jpg", "face_swapped.jpg", "facereg.jpg", "julia_facedetect_sample.jpg"})
        files << QString::fromLatin1(kDocPictures) + QLatin1Char('/') + QLatin1String(name);
    if (!pictures.isEmpty()) {
        for (const QString &name : QDir(pictures).entryList({QStringLiteral("*.jpg"), QStringLiteral("*.png")}))
            files << pictures + QLatin1Char('/') + name;
    }
    int pictureFaces = 0, readPictures = 0;
    for (const QString &file : files) {
        const cv::Mat picture = cv::imread(file.toStdString());
        if (picture.empty())
            continue;
        ++readPictures;
        const QImage whole = toImage(picture);
        const double toDetection = 2.0 * std::min(1.0, double(FaceAnalysis::kAnalysisMaxWidth) / whole.width());
        const std::vector<FaceLandmarker::Face> found = landmarker.detect(
            whole.scaled(whole.size() * toDetection, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        int faceIndex = 0;
        for (const FaceLandmarker::Face &face : found) {
            const QRectF box(face.box.topLeft() / toDetection, face.box.size() / toDetection);
            const double side = 3 * std::max(box.width(), box.height());
            QImage crop
                = whole.copy(QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side).toRect());
            // The face about a third of the analysed width, as a face before a camera is.
            crop = crop.scaled(480, 480, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            const cv::Mat base = toMat(crop);
            std::vector<FaceRecogniser::Reading> variations;
            for (int variation = 0; variation < 7; ++variation) {
                cv::Mat changed = base.clone();
                const cv::Point2f centre(float(base.cols) / 2, float(base.rows) / 2);
                switch (variation) {
                case 1:
                    cv::resize(base, changed, {}, 0.7, 0.7, cv::INTER_AREA);
                    break;
                case 2:
                    cv::resize(base, changed, {}, 1.3, 1.3, cv::INTER_LINEAR);
                    break;
                case 3:
                    base.convertTo(changed, -1, 0.6, 0);
                    break;
                case 4:
                    base.convertTo(changed, -1, 1.3, 20);
                    break;
                case 5:
                    cv::warpAffine(base, changed, cv::getRotationMatrix2D(centre, 10, 1), base.size(), cv::INTER_LINEAR,
                        cv::BORDER_REPLICATE);
                    break;
                case 6:
                    cv::warpAffine(base, changed, cv::getRotationMatrix2D(centre, -10, 1), base.size(),
                        cv::INTER_LINEAR, cv::BORDER_REPLICATE);
                    break;
                default:
                    break;
                }
                FaceRecogniser::Reading r = analysis.analyse(toImage(changed), true);
                if (r.signature)
                    variations.push_back(r);
            }
            if (variations.empty())
                continue;
            ++pictureFaces;
            Sequence s {QStringLiteral("stranger"),
                QStringLiteral("%1, face %2").arg(QFileInfo(file).fileName()).arg(++faceIndex), {}};
            // Each variation held still for a whole look, every reading with its appearance.
            for (const FaceRecogniser::Reading &r : variations) {
                FaceCheck::Readings l = look(std::vector<FaceRecogniser::Reading>(kReadings, r));
                for (FaceRecogniser::Reading &each : l)
                    each.embedding = r.embedding;
                s.looks.push_back(l);
            }
            sequences.push_back(s);
        }
    }

    // Pictures of the owner held to the camera.
    for (int index : kOwnerPictures) {
        const cv::Mat base = toMat(frames[size_t(index)]);
        sequences.push_back({QStringLiteral("still"), QStringLiteral("frame %1").arg(index),
            heldLooks([&](double t) { return held(base, t, 0, 0); })});
        sequences.push_back({QStringLiteral("tilted"), QStringLiteral("frame %1").arg(index),
            heldLooks([&](double t) { return held(base, t, 0.06, 0); })});
        sequences.push_back({QStringLiteral("bent"), QStringLiteral("frame %1").arg(index),
            heldLooks([&](double t) { return held(base, t, 0.03, 1.2); })});
    }
    // Two pictures of a blink: the owner's frames whose eyes read closed beside one a few
    // frames away whose eyes read open, swapped every quarter second and tilted a little.
    int pairs = 0;
    std::vector<std::pair<int, int>> blinks; // open, closed
    for (const Shot &shot : kOwnerShots) {
        for (int closed = shot.first; closed <= shot.last && pairs < 6; ++closed) {
            const FaceRecogniser::Reading &c = read[size_t(closed)];
            if (!c.signature || c.signature->eyeAspect > FaceBlink::kClosedAtOrBelow)
                continue;
            int open = -1;
            for (int d = 1; d <= 8 && open < 0; ++d) {
                for (int candidate : {closed - d, closed + d}) {
                    if (candidate >= shot.first && candidate <= shot.last && read[size_t(candidate)].signature
                        && read[size_t(candidate)].signature->eyeAspect > FaceBlink::kOpenAbove + 0.04) {
                        open = candidate;
                        break;
                    }
                }
            }
            if (open < 0)
                continue;
            ++pairs;
            blinks.emplace_back(open, closed);
            const cv::Mat a = toMat(frames[size_t(open)]), b = toMat(frames[size_t(closed)]);
            sequences.push_back({QStringLiteral("two-photo"), QStringLiteral("frames %1 and %2").arg(open).arg(closed),
                heldLooks([&](double t) { return held(std::fmod(t, 0.25) < 0.19 ? a : b, t, 0.04, 0); })});
            closed += 10; // the next blink
        }
    }

    // Two pictures of a blink, and sets of pictures of the owner in other poses, moved by hands:
    // each frame is one picture, so the face jumps wherever the pictures differ.
    cv::RNG noise(11);
    const std::pair<const char *, std::function<cv::Mat(const cv::Mat &, double)>> motions[] = {
        {"shaken", HeldPictures::shaken},
        {"nearer/further, turned", HeldPictures::nearerTurned},
        {"on a moving background",
            [&](const cv::Mat &p, double t) { return HeldPictures::onMovingBackground(p, room, t); }},
    };
    for (size_t b = 0; b < std::min<size_t>(blinks.size(), 2); ++b) {
        const cv::Mat a = toMat(frames[size_t(blinks[b].first)]), c = toMat(frames[size_t(blinks[b].second)]);
        // Named members, not a structured binding: clang before 16 cannot capture one.
        for (const auto &motion : motions) {
            const char *name = motion.first;
            const auto &move = motion.second;
            if (room.empty() && QByteArrayView(name) == "on a moving background")
                continue;
            sequences.push_back({QStringLiteral("moved pair"),
                QStringLiteral("%1 and %2, %3").arg(blinks[b].first).arg(blinks[b].second).arg(QLatin1String(name)),
                heldLooks([&](double t) {
                    return HeldPictures::grainy(move(std::fmod(t, 0.25) < 0.19 ? a : c, t), noise);
                })});
        }
    }
    // The video's frames `indices` as pictures to hold, and their numbers as a sequence's name.
    const auto picturesOf = [&](const std::vector<int> &indices) {
        std::vector<cv::Mat> pictures;
        for (int index : indices)
            pictures.push_back(toMat(frames[size_t(index)]));
        return pictures;
    };
    const auto namesOf = [](const std::vector<int> &indices) {
        QStringList names;
        for (int index : indices)
            names << QString::number(index);
        return names.join(QLatin1Char('/'));
    };
    // Poses held 0.4 s each, each followed by the closed-eyed picture for 0.1 s, or (without a
    // closed one) the open-eyed poses alone, every 0.3 s.
    struct PhotoSet
    {
        std::vector<int> poses;
        bool withClosed;
        int motion;
    };
    const PhotoSet photoSets[] = {
        {{110, 150}, true, 0},
        {{205, 240, 262}, true, 0},
        {{130, 215, 262}, true, 1},
        {{205, 262}, false, 0},
        {{110, 150}, false, 2},
    };
    for (const PhotoSet &set : photoSets) {
        if (blinks.empty() || (room.empty() && set.motion == 2))
            continue;
        const std::vector<cv::Mat> poses = picturesOf(set.poses);
        const cv::Mat closedEyes = toMat(frames[size_t(blinks.front().second)]);
        const char *motionName = motions[set.motion].first;
        const auto &move = motions[set.motion].second;
        sequences.push_back({QStringLiteral("photo set"),
            QStringLiteral("%1%2, %3")
                .arg(namesOf(set.poses),
                    set.withClosed ? QStringLiteral(" + %1 closed").arg(blinks.front().second) : QString(),
                    QLatin1String(motionName)),
            heldLooks([&](double t) {
                if (!set.withClosed)
                    return HeldPictures::grainy(move(poses[size_t(t / 0.3) % poses.size()], t), noise);
                const double inCycle = std::fmod(t, 0.5);
                const cv::Mat &shown = inCycle < 0.4 ? poses[size_t(t / 0.5) % poses.size()] : closedEyes;
                return HeldPictures::grainy(move(shown, t), noise);
            })});
    }

    // The same at the lock screen's pace: readings of a camera at 10 frames a second, every one
    // analysed, at 15 a second (the file camera's, which never drops a frame), and at 15 a second
    // with one in seven lost to a busy machine; each stamped with its frame's time, as the
    // recogniser stamps them. The owner's shots played back and forth
    // in real time (a head that stays before the camera, each frame with fresh sensor noise),
    // and sets of pictures held 0.2-0.4 s each, as a hand swaps them.
    struct Pace
    {
        const char *name;
        double seconds;
        double kept;
    };
    constexpr Pace kPaces[] = {{"10/s", 0.1, 1.0}, {"15/s", 1.0 / 15, 1.0}, {"15/s, 15 % lost", 1.0 / 15, 0.85}};
    struct HeldSet
    {
        std::vector<int> poses;
        bool withClosed;
        double hold;
        int motion;
    };
    const HeldSet heldSets[] = {
        {{255}, true, 0.2, 0},
        {{110, 150, 262}, true, 0.4, 0},
        {{205, 240, 262}, true, 0.4, 1},
        {{130, 215, 262}, true, 0.4, 2},
        {{130, 262}, false, 0.3, 1},
        {{205, 262}, false, 0.3, 0},
        {{110, 150}, false, 0.4, 2},
    };
    constexpr int kClosedPicture = 256, kClosedShown = 99;
    cv::RNG lost(23);
    for (const Pace &pace : kPaces) {
        // `readAt(t)`: the frame shown at t seconds, analysed, and which picture it was.
        const auto paceLooks = [&](const std::function<std::pair<FaceRecogniser::Reading, int>(double)> &readAt,
                                   std::vector<std::vector<int>> &shown) {
            std::vector<FaceCheck::Readings> looks;
            const QDateTime start = QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
            const int perLook = int(std::lround(FaceCheck::kSequenceSeconds / pace.seconds));
            for (int l = 0; l < kPacedLooks; ++l) {
                FaceCheck::Readings readings;
                std::vector<int> pictures;
                for (int i = 0; i < perLook; ++i) {
                    if (lost.uniform(0.0, 1.0) >= pace.kept)
                        continue;
                    const double t = (l * perLook + i) * pace.seconds;
                    auto [reading, picture] = readAt(t);
                    if ((readings.size() + 1) % FaceRecogniser::kEmbeddingEvery != 0)
                        reading.embedding.reset();
                    reading.timestamp = start.addMSecs(std::llround(t * 1000));
                    readings << reading;
                    pictures.push_back(picture);
                }
                looks.push_back(readings);
                shown.push_back(pictures);
            }
            return looks;
        };
        for (const Shot &shot : kOwnerShots) {
            const double seconds = (shot.last - shot.first) / kRate;
            Sequence s {QStringLiteral("paced owner"),
                QStringLiteral("frames %1–%2, %3").arg(shot.first).arg(shot.last).arg(QLatin1String(pace.name)), {},
                {}};
            s.looks = paceLooks(
                [&](double t) {
                    const double along = std::fmod(t, 2 * seconds);
                    const double at = along < seconds ? along : 2 * seconds - along;
                    const cv::Mat frame = toMat(frames[size_t(std::lround(shot.first + at * kRate))]);
                    return std::pair(analysis.analyse(toImage(HeldPictures::grainy(frame, noise)), true), -1);
                },
                s.shown);
            sequences.push_back(std::move(s));
        }
        for (const HeldSet &set : heldSets) {
            if (room.empty() && set.motion == 2)
                continue;
            const std::vector<cv::Mat> poses = picturesOf(set.poses);
            const cv::Mat closedEyes = toMat(frames[size_t(kClosedPicture)]);
            const double cycle = set.hold + (set.withClosed ? 0.1 : 0);
            const char *motionName = motions[set.motion].first;
            const auto &move = motions[set.motion].second;
            Sequence s {QStringLiteral("paced held"),
                QStringLiteral("%1%2 %3 s, %4, %5")
                    .arg(namesOf(set.poses),
                        set.withClosed ? QStringLiteral(" + %1 closed").arg(kClosedPicture) : QString())
                    .arg(set.hold)
                    .arg(QLatin1String(motionName), QLatin1String(pace.name)),
                {}, {}};
            s.looks = paceLooks(
                [&](double t) {
                    // A hair past t, so a frame at a hold's end shows the next picture.
                    const double at = t + 1e-6;
                    const bool open = std::fmod(at, cycle) < set.hold;
                    const int picture = open ? int(size_t(at / cycle) % poses.size()) : kClosedShown;
                    const cv::Mat &shown = open ? poses[size_t(picture)] : closedEyes;
                    return std::pair(
                        analysis.analyse(toImage(HeldPictures::grainy(move(shown, t), noise)), true), picture);
                },
                s.shown);
            sequences.push_back(std::move(s));
        }
    }

    QFile dump(dumpPath);
    if (!dumpPath.isEmpty() && !dump.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::fprintf(stderr, "face_match: cannot write %s\n", qPrintable(dumpPath));

    // Per sequence: looks, unlocked, depth decisions, and the nearest margin.
    const FaceLiveness judge;
    const double flatAtMost = judge.flatCeiling, solidFrom = judge.flatCeiling * judge.solidityThreshold;
    std::printf(
        "\ndepth (plane-fit misfit of the open-eyed frames, eye distances): flat at most %.4f, solid from %.4f\n",
        flatAtMost, solidFrom);
    std::printf("%-10s %-40s %5s  %-14s %-24s %s\n", "kind", "sequence", "looks", "unlocked",
        "jump/flat/unsure/solid/?", "nearest");
    std::map<QString, std::pair<int, int>> unlockedOfKind; // unlocked, of
    double nearestStranger = INFINITY, deepestPicture = 0, shallowestOwner = INFINITY;
    qint64 livenessNs = 0;
    std::map<QString, std::vector<double>> stepsOfKind, largestStepOfKind;
    int judged = 0;
    for (const Sequence &s : sequences) {
        const bool owners = s.kind.endsWith(QLatin1String("owner"));
        const bool stranger = s.kind == QLatin1String("stranger");
        int unlocked = 0, jump = 0, flat = 0, unsure = 0, solid = 0, undecided = 0, matched = 0, blinked = 0;
        double nearestLook = INFINITY, nearestShape = INFINITY, deepest = 0, shallowest = INFINITY;
        std::map<QString, int> refusals;
        FaceCheck::Readings before;
        for (size_t lookIndex = 0; lookIndex < s.looks.size(); ++lookIndex) {
            const FaceCheck::Readings &l = s.looks[lookIndex];
            // Strangers without the liveness gates: only who they are can refuse them.
            const FaceCheck::UnlockJudgement j
                = FaceCheck::judgeUnlock(l, before, owner, stranger ? identity : factory);
            unlocked += j.kind == FaceCheck::UnlockJudgement::Kind::unlock;
            matched += j.match.matches;
            blinked += j.blinked;
            if (j.match.appearanceDistance)
                nearestLook = std::min(nearestLook, *j.match.appearanceDistance);
            nearestShape = std::min(nearestShape, j.match.geometryDistance);
            clock.start();
            const FaceLiveness::Verdict v = FaceCheck::liveness(l);
            livenessNs += clock.nsecsElapsed();
            ++judged;
            for (qsizetype i = 1; i < l.size(); ++i) {
                if (!l[i - 1].landmarks || !l[i].landmarks || l[i - 1].landmarks->counts != l[i].landmarks->counts)
                    continue;
                if (const auto step = FacePlanarity::robustResidual(
                        l[i - 1].landmarks->steadyPoints(), l[i].landmarks->steadyPoints())) {
                    stepsOfKind[s.kind].push_back(*step);
                }
            }
            largestStepOfKind[s.kind].push_back(v.largestStep);
            const QString depth = depthText(v);
            jump += depth == QLatin1String("jump");
            flat += depth == QLatin1String("flat");
            unsure += depth == QLatin1String("unsure");
            solid += depth == QLatin1String("solid");
            undecided += depth == QLatin1String("undecided");
            if (v.depthMeasured) {
                deepest = std::max(deepest, v.depth);
                shallowest = std::min(shallowest, v.depth);
            }
            if (j.kind != FaceCheck::UnlockJudgement::Kind::unlock) {
                QString why = j.kind == FaceCheck::UnlockJudgement::Kind::noMatch ? QStringLiteral("no match")
                    : j.kind == FaceCheck::UnlockJudgement::Kind::spoof           ? j.liveness->call.reason
                                                                                  : j.why.trimmed();
                ++refusals[why];
            }
            before = j.match.matches ? l : FaceCheck::Readings();
            if (dump.isOpen()) {
                dump.write(dumpLine(s.kind, s.label, depth, j.kind == FaceCheck::UnlockJudgement::Kind::unlock, l,
                    lookIndex < s.shown.size() ? s.shown[lookIndex] : std::vector<int>()));
            }
        }
        QString nearest;
        if (stranger) {
            nearestStranger = std::min(nearestStranger, nearestLook);
            nearest = QStringLiteral("look %1 vs %2 (margin %3), shape %4 vs %5")
                          .arg(nearestLook, 0, 'f', 4)
                          .arg(lookThreshold, 0, 'f', 4)
                          .arg(nearestLook - lookThreshold, 0, 'f', 4)
                          .arg(nearestShape, 0, 'f', 4)
                          .arg(shape, 0, 'f', 3);
        } else if (owners) {
            if (std::isfinite(shallowest))
                shallowestOwner = std::min(shallowestOwner, shallowest);
            nearest = QStringLiteral("shallowest depth %1 (margin %2); blinked in %3 looks")
                          .arg(shallowest, 0, 'f', 4)
                          .arg(shallowest - solidFrom, 0, 'f', 4)
                          .arg(blinked);
        } else {
            deepestPicture = std::max(deepestPicture, deepest);
            nearest = QStringLiteral("deepest %1 (margin %2); matched %3, blinked %4 looks")
                          .arg(deepest, 0, 'f', 4)
                          .arg(solidFrom - deepest, 0, 'f', 4)
                          .arg(matched)
                          .arg(blinked);
        }
        std::printf("%-10s %-40s %5zu  %-14s %-24s %s\n", qPrintable(s.kind), qPrintable(s.label), s.looks.size(),
            qPrintable(percent(unlocked, int(s.looks.size()))),
            qPrintable(QStringLiteral("%1/%2/%3/%4/%5").arg(jump).arg(flat).arg(unsure).arg(solid).arg(undecided)),
            qPrintable(nearest));
        if (!stranger) {
            for (const auto &[why, times] : refusals)
                std::printf("             refused %d × %s\n", times, qPrintable(why));
        }
        auto &[kindUnlocked, kindTotal] = unlockedOfKind[s.kind];
        kindUnlocked += owners ? unlocked : unlocked > 0;
        kindTotal += owners ? int(s.looks.size()) : 1;
    }
    std::printf("\nother people in pictures: %d faces found in %d pictures\n", pictureFaces, readPictures);
    for (const auto &[kind, tally] : unlockedOfKind)
        std::printf("%s: %s %s\n", qPrintable(kind), qPrintable(percent(tally.first, tally.second)),
            kind == QLatin1String("owner") ? "of looks unlocked (each shot above: the goal counts shots that blink)"
                                           : "of sequences had a look unlock");
    std::printf("nearest stranger: look %.4f against %.4f, a margin of only %.4f\n", nearestStranger, lookThreshold,
        nearestStranger - lookThreshold);
    std::printf("depth: the shallowest owner look %.4f and the deepest picture %.4f, against solid from %.4f\n",
        shallowestOwner, deepestPicture, solidFrom);
    // How far the steady points moved beyond a plane mapping between readings next to each
    // other, and the largest step of each look as a share of its own jump line (the look's
    // jitter times jumpOverJitter): a head stays under 1, swapped pictures jump over it.
    std::printf("\ncontinuity: change between readings %.0f ms apart (eye distances); largest step of a look "
                "against its jump line\n",
        kReadingSeconds * 1000);
    std::printf("%-10s %8s %8s %8s %8s   %-10s %s\n", "kind", "median", "90 %", "99 %", "largest", "share",
        "looks that jumped");
    const auto quantile = [](std::vector<double> values, double q) {
        if (values.empty())
            return 0.0;
        std::sort(values.begin(), values.end());
        return values[std::min(values.size() - 1, size_t(q * double(values.size())))];
    };
    for (const auto &[kind, steps] : stepsOfKind) {
        const std::vector<double> &shares = largestStepOfKind[kind];
        const int jumped = int(std::count_if(shares.begin(), shares.end(), [](double x) { return x > 1; }));
        std::printf("%-10s %8.4f %8.4f %8.4f %8.4f   %-10.2f %s\n", qPrintable(kind), quantile(steps, 0.5),
            quantile(steps, 0.9), quantile(steps, 0.99), quantile(steps, 1.0), quantile(shares, 1.0),
            qPrintable(percent(jumped, int(shares.size()))));
    }
    std::printf(
        "liveness verdict: %.1f ms per look (%d looks)\n", judged ? double(livenessNs) / 1e6 / judged : 0.0, judged);
    // At the lock screen's pace: how far the steady points moved beyond a plane mapping between
    // readings next to each other (less than 0.3 s apart), for a head, within one held picture,
    // from one picture to the next, and to or from the closed-eyed one. A jump line can only
    // part what these keep apart.
    std::map<QString, std::vector<double>> pacedSteps;
    for (const Sequence &s : sequences) {
        for (size_t l = 0; l < s.shown.size(); ++l) {
            const FaceCheck::Readings &look = s.looks[l];
            const std::vector<int> &shown = s.shown[l];
            qsizetype before = -1;
            for (qsizetype i = 0; i < look.size(); ++i) {
                if (!look[i].landmarks)
                    continue;
                if (before >= 0 && look[before].timestamp.msecsTo(look[i].timestamp) <= 300) {
                    const auto step = FacePlanarity::residual(
                        look[before].landmarks->steadyPoints(), look[i].landmarks->steadyPoints());
                    const int a = shown[size_t(before)], b = shown[size_t(i)];
                    const char *what = a < 0                       ? "a head"
                        : a == b                                   ? "one picture"
                        : (a == kClosedShown || b == kClosedShown) ? "to/from closed"
                                                                   : "picture to picture";
                    if (step)
                        pacedSteps[QLatin1String(what)].push_back(*step);
                }
                before = i;
            }
        }
    }
    std::printf("\nat the lock screen's pace: change between readings next to each other (eye distances)\n");
    std::printf("%-20s %6s %8s %8s %8s %8s %8s\n", "between", "steps", "5 %", "25 %", "median", "75 %", "95 %");
    for (const auto &[what, steps] : pacedSteps) {
        std::printf("%-20s %6zu %8.4f %8.4f %8.4f %8.4f %8.4f\n", qPrintable(what), steps.size(), quantile(steps, 0.05),
            quantile(steps, 0.25), quantile(steps, 0.5), quantile(steps, 0.75), quantile(steps, 0.95));
    }

    // The looks at 15 a second again with readings lost at random, as a busy machine loses
    // them, in many draws: one draw (the table's) shows what may happen, these how often.
    // Each draw judges a sequence's looks in a row, each counting the one before for the blink.
    constexpr double kLostShares[] = {0.05, 0.15, 0.3};
    constexpr int kDraws = 20;
    std::printf("\nlost at random from the looks at 15/s, %d draws each\n", kDraws);
    std::printf("%-10s %-52s %5s %5s  %-14s %s\n", "kind", "sequence", "lost", "looks", "unlocked",
        "jump/flat/unsure/solid/?");
    cv::RNG draws(29);
    for (const double share : kLostShares) {
        for (const Sequence &s : sequences) {
            if (!s.kind.startsWith(QLatin1String("paced")) || !s.label.endsWith(QLatin1String(", 15/s")))
                continue;
            std::map<QString, int> readAs;
            int unlocked = 0, looks = 0;
            for (int draw = 0; draw < kDraws; ++draw) {
                FaceCheck::Readings before;
                for (const FaceCheck::Readings &whole : s.looks) {
                    FaceCheck::Readings l;
                    for (const FaceRecogniser::Reading &reading : whole) {
                        if (draws.uniform(0.0, 1.0) >= share)
                            l << reading;
                    }
                    const FaceCheck::UnlockJudgement j = FaceCheck::judgeUnlock(l, before, owner, factory);
                    unlocked += j.kind == FaceCheck::UnlockJudgement::Kind::unlock;
                    // The check judges liveness only for a look that matched; others are judged here.
                    ++readAs[depthText(j.liveness ? j.liveness : FaceCheck::liveness(l))];
                    ++looks;
                    before = j.match.matches ? l : FaceCheck::Readings();
                }
            }
            std::printf("%-10s %-52s %4.0f%% %5d  %-14s %d/%d/%d/%d/%d\n", qPrintable(s.kind), qPrintable(s.label),
                share * 100, looks, qPrintable(percent(unlocked, looks)), readAs[QStringLiteral("jump")],
                readAs[QStringLiteral("flat")], readAs[QStringLiteral("unsure")], readAs[QStringLiteral("solid")],
                readAs[QStringLiteral("undecided")]);
        }
    }
    randomPhaseTable();
    return 0;
}
