// The real program with a picture folder as its camera, under a private X server and bus:
// a click on the opened Nook's mirror shows the picture flipped, a second click brings the
// placeholder back and the device closes no sooner than the stop delay after it.
#include "support/DebugPost.h"
#include "support/PrivateBus.h"
#include "support/ProgramHome.h"
#include "support/RenderToPng.h"
#include "support/RunningProgram.h"
#include "support/Wait.h"
#include "support/XvfbSession.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

constexpr quint32 kDesktopColour = 0x3366aa;
constexpr QSize kScreen(1440, 900);
const QColor kRed(220, 40, 40);
const QColor kBlue(40, 80, 220);
// The mirror's stop delay after the last release.
constexpr qint64 kStopDelayMs = 400;

bool near(const QColor &a, const QColor &b, int tolerance = 30)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance;
}

class MirrorProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(xvfb.isRunning());
        ASSERT_TRUE(bus.isRunning());
        ASSERT_TRUE(paintDesktop(xvfb.display(), kDesktopColour));
        // The camera: one picture, red on its left and blue on its right.
        const QString camera = scratch.filePath(QStringLiteral("camera"));
        ASSERT_TRUE(QDir().mkpath(camera));
        QImage frame(640, 360, QImage::Format_RGB32);
        QPainter painter(&frame);
        painter.fillRect(0, 0, 320, 360, kRed);
        painter.fillRect(320, 0, 320, 360, kBlue);
        painter.end();
        ASSERT_TRUE(frame.save(camera + QStringLiteral("/frame.png")));

        auto environment = programHome(scratch.filePath(QStringLiteral("home")), xvfb.environment());
        ASSERT_TRUE(environment);
        environment->insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        environment->insert(QStringLiteral("QUILLBEAM_DEBUG"), QStringLiteral("1"));
        environment->insert(QStringLiteral("QUILLBEAM_CAMERA_FILE"), camera);
        ASSERT_TRUE(program.start(QStringLiteral(QB_BIN_DIR "/quillbeam"), {}, *environment));
        ASSERT_TRUE(program.logged("Quillbeam: debug channel armed\n")) << program.log().toStdString();
    }

    // From a connection that stays on the bus, so the program can vouch for the sender.
    void send(const QString &action)
    {
        if (!sender)
            sender = std::make_unique<QDBusConnection>(bus.newConnection());
        ASSERT_TRUE(postDebugAction(*sender, action));
    }

    // The mirror's square on the screen, from the view tree the program logs ("Name {{x, y},
    // {w, h}}"): each frame is relative to the line above it with less indentation; the
    // first is the window's.
    std::optional<QRect> mirrorOnScreen()
    {
        program.forgetLog();
        send(QStringLiteral("tree"));
        if (!program.logged("MirrorWidget {{"))
            return std::nullopt;
        waitUntil([&] { return program.log().endsWith('\n'); }, 2000);
        static const QRegularExpression line(
            QStringLiteral("^( *)(\\w+) \\{\\{(-?[\\d.]+), (-?[\\d.]+)\\}, \\{([\\d.]+), ([\\d.]+)\\}\\}"));
        QList<QPointF> origins;
        bool inTree = false;
        for (const QByteArray &raw : program.log().split('\n')) {
            const QString text = QString::fromUtf8(raw);
            if (text.contains(QLatin1String("view tree"))) {
                inTree = true;
                origins.clear();
                continue;
            }
            const auto match = line.match(text);
            if (!inTree || !match.hasMatch())
                continue;
            const int depth = int(match.captured(1).size() / 2);
            const QPointF at(match.captured(3).toDouble(), match.captured(4).toDouble());
            origins.resize(depth);
            const QPointF absolute = (origins.isEmpty() ? QPointF() : origins.last()) + at;
            origins << absolute;
            if (match.captured(2) == QLatin1String("MirrorWidget")) {
                const QSizeF size(match.captured(5).toDouble(), match.captured(6).toDouble());
                const qreal side = qMax(44.0, qMin(size.width(), size.height() - 14));
                return QRectF(
                    absolute + QPointF((size.width() - side) / 2, (size.height() - side) / 2), QSizeF(side, side))
                    .toRect();
            }
        }
        return std::nullopt;
    }

    QImage screen()
    {
        return xvfb.grab();
    }

    // Moves the pointer there; when it comes from outside the notch, the click waits until the
    // program has seen it arrive, as a person's pointer would have.
    void clickAt(QPoint point, bool entering)
    {
        ASSERT_EQ(xvfb.run(QStringLiteral("xdotool"),
                      {QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y())}),
            0);
        if (entering) {
            ASSERT_TRUE(program.logged("pointer entered the notch")) << program.log().toStdString();
        }
        ASSERT_EQ(xvfb.run(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")}), 0);
    }

    XvfbSession xvfb {kScreen};
    PrivateBus bus;
    QTemporaryDir scratch;
    RunningProgram program;
    std::unique_ptr<QDBusConnection> sender;
};

} // namespace

TEST_F(MirrorProgram, AClickShowsTheCameraFlippedAndASecondClickClosesItAfterTheDelay)
{
    send(QStringLiteral("open-nook"));
    std::optional<QRect> mirror;
    // Found twice in the same place: the Nook has finished opening and the tab takes clicks.
    ASSERT_TRUE(waitUntil(
        [&] {
            const std::optional<QRect> before = mirror;
            mirror = mirrorOnScreen();
            return mirror && before == mirror;
        },
        RunningProgram::kWaitMs))
        << program.log().toStdString();
    const QPoint centre = mirror->center();
    const int offset = mirror->width() / 4;
    // The layout is final before the panel has finished growing on screen: a click on a part
    // not drawn yet would reach the desktop. Wait until the screen shows the placeholder there.
    const auto placeholderAt = [&](const QImage &shot, QPoint point) {
        const QColor fill = shot.pixelColor(point);
        return fill.red() == fill.blue() && fill.red() > 10 && fill.red() < 80;
    };
    ASSERT_TRUE(waitUntil(
        [&] {
            const QImage shot = screen();
            return !shot.isNull() && placeholderAt(shot, centre - QPoint(offset, offset))
                && placeholderAt(shot, centre + QPoint(offset, offset));
        },
        RunningProgram::kWaitMs))
        << program.log().toStdString();

    program.forgetLog();
    clickAt(centre, true);
    const bool opened = program.logged("camera: device opened");
    if (!opened)
        screen().save(picturesDir() + QStringLiteral("/mirror-program-click.png"));
    ASSERT_TRUE(opened) << program.log().toStdString();
    QImage shot;
    // Flipped: the picture's blue right half shows on the mirror's left.
    const bool flipped = waitUntil(
        [&] {
            shot = screen();
            return !shot.isNull() && near(shot.pixelColor(centre - QPoint(offset, 0)), kBlue)
                && near(shot.pixelColor(centre + QPoint(offset, 0)), kRed);
        },
        RunningProgram::kWaitMs);
    QDir().mkpath(picturesDir());
    if (!shot.isNull())
        shot.copy(mirror->adjusted(-60, -20, 60, 20)).save(picturesDir() + QStringLiteral("/mirror-program-on.png"));
    ASSERT_TRUE(flipped) << program.log().toStdString();

    program.forgetLog();
    QElapsedTimer sinceClick;
    sinceClick.start();
    clickAt(centre, false);
    ASSERT_TRUE(program.logged("camera: device closed")) << program.log().toStdString();
    EXPECT_GE(sinceClick.elapsed(), kStopDelayMs - 20) << "the device stays open for the stop delay";
    const bool placeholder = waitUntil(
        [&] {
            shot = screen();
            if (shot.isNull())
                return false;
            for (int dx = -offset; dx <= offset; dx += 4) {
                const QColor colour = shot.pixelColor(centre + QPoint(dx, offset));
                if (near(colour, kRed) || near(colour, kBlue))
                    return false;
            }
            // The placeholder's grey fill where the picture was.
            return placeholderAt(shot, centre - QPoint(offset, offset));
        },
        RunningProgram::kWaitMs);
    if (!shot.isNull())
        shot.copy(mirror->adjusted(-60, -20, 60, 20)).save(picturesDir() + QStringLiteral("/mirror-program-off.png"));
    EXPECT_TRUE(placeholder);
}
