/*
 * Renders the notch and the settings panes to PNG files without putting a window on screen.
 * notch() and settings() build the widgets for one shot, the latter through standalone(), and
 * write() lays the frame out, paints it into an image and saves it. Each rendered shot also adds
 * its visible texts to one shared text file, which the constructor empties. A shot that cannot be
 * made is logged by missing() and skipped.
 */
#include "app/RenderCanvas.h"

#include "core/Log.h"
#include "model/NotchViewModel.h"
#include "views/kit/KitLabel.h"
#include "views/kit/NotchShape.h"
#include "views/kit/ShownTexts.h"
#include "views/kit/Skin.h"
#include "views/notch/NotchContent.h"
#include "views/notch/NotchRootView.h"
#include "views/settings/SettingsView.h"
#include "window/SettingsPanelWindow.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLayout>
#include <QPainter>
#include <cmath>
#include <memory>

namespace {

// The drawn camera housing: its outline and its red rim.
constexpr NotchShape kHardwareShape {0, 8};

// The ground of a picture: a flat colour or the diagonal blue gradient.
class Backdrop : public QWidget
{
public:
    explicit Backdrop(std::optional<QColor> flat)
        : m_flat(std::move(flat))
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        if (m_flat) {
            painter.fillRect(rect(), *m_flat);
            return;
        }
        QLinearGradient gradient(QPointF(0, 0), QPointF(width(), height()));
        gradient.setColorAt(0, RenderCanvas::gradientTop());
        gradient.setColorAt(1, RenderCanvas::gradientBottom());
        painter.fillRect(rect(), gradient);
    }

private:
    std::optional<QColor> m_flat;
};

// The camera housing drawn over the notch, so each picture shows where the hardware sits.
class HardwareNotch : public QWidget
{
public:
    explicit HardwareNotch(QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPainterPath outline = kHardwareShape.path(QRectF(rect()));
        painter.fillPath(outline, Qt::black);
        // The stroke is centred on the outline, so half of its width falls on each side of the
        // black shape's edge.
        QPen rim(QColor::fromRgbF(1, 0.25f, 0.3f, 0.75f), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        rim.setMiterLimit(10);
        painter.strokePath(outline, rim);
    }
};

// Lays out what showing posted, without running the event loop.
void settle(QWidget *frame)
{
    // Activating a layout can resize children and post new layout events, which the next pass
    // delivers; nested layouts may need more than one pass to settle.
    for (int pass = 0; pass < 3; ++pass) {
        QCoreApplication::sendPostedEvents();
        for (QLayout *layout : frame->findChildren<QLayout *>())
            layout->activate();
    }
}

} // namespace

QColor RenderCanvas::gradientTop()
{
    return QColor::fromRgbF(0.3f, 0.16f, 0.85f);
}

QColor RenderCanvas::gradientBottom()
{
    return QColor::fromRgbF(0.16f, 0.36f, 0.72f);
}

RenderCanvas::RenderCanvas(QString directory)
    : m_directory(std::move(directory))
{
    // Opened only to empty it: write() appends, so texts from an earlier run would otherwise stay
    // in front of this run's.
    QFile texts(QDir(m_directory).filePath(QString::fromLatin1(kTextsFileName)));
    (void)texts.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

void RenderCanvas::missing(const QString &name) const
{
    Log::failure(QStringLiteral("could not render %1").arg(name));
}

void RenderCanvas::write(const QString &name, QWidget *frame) const
{
    // Takes ownership of the frame, so it and its children are deleted on every way out; callers
    // must not touch it afterwards.
    const std::unique_ptr<QWidget> owner(frame);
    // Has to be set before show(), which then polishes and lays out the widgets without a window
    // appearing.
    frame->setAttribute(Qt::WA_DontShowOnScreen);
    frame->show();
    settle(frame);
    // The image has the frame's size times the scale in pixels, and the device pixel ratio set
    // below lets painting go on in the frame's own units. At a scale of 2, a 300 by 100 frame
    // would give 600 by 200 pixels.
    QImage image((QSizeF(frame->size()) * kPictureScale).toSize(), QImage::Format_ARGB32_Premultiplied);
    QByteArray png;
    if (!image.isNull()) {
        image.setDevicePixelRatio(kPictureScale);
        image.fill(Qt::transparent);
        {
            // The inner block ends the painter before the image is saved.
            QPainter painter(&image);
            frame->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        }
        QBuffer buffer(&png);
        // Clearing the bytes sends a failed or partial encoding down the same path as an image
        // that could not be allocated.
        if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
            png.clear();
    }
    if (png.isEmpty()) {
        missing(name);
        return;
    }
    // A write that fails is left alone: the folder is the developer's choice.
    QFile file(QDir(m_directory).filePath(name + QStringLiteral(".png")));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        (void)file.write(png);
    // Texts are appended even when the picture file could not be opened. A "== name" line
    // separates one shot's texts from the next.
    QFile texts(QDir(m_directory).filePath(QString::fromLatin1(kTextsFileName)));
    if (texts.open(QIODevice::WriteOnly | QIODevice::Append)) {
        const QStringList lines = QStringList {QStringLiteral("== ") + name} + ShownTexts::of(*frame);
        (void)texts.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    }
}

// The frame becomes the parent of `content` and is deleted with it in write(). Content that was
// given a size keeps it and is centred: 400 wide in a 600 wide frame, it lands at x = 100. Other
// content fills the frame.
void RenderCanvas::standalone(
    const QString &name, const QSize &size, QWidget *content, const std::optional<QColor> &ground) const
{
    auto *frame = new Backdrop(ground);
    frame->resize(size);
    content->setParent(frame);
    if (!content->testAttribute(Qt::WA_Resized))
        content->resize(size);
    content->move((size.width() - content->width()) / 2, (size.height() - content->height()) / 2);
    write(name, frame);
}

// The model lives on this function's stack and the root view works on it, which holds because
// write() deletes the frame before the model goes out of scope.
void RenderCanvas::notch(const QString &name, const std::function<void(NotchViewModel &)> &configure) const
{
    NotchViewModel vm(kNotch);
    // A ringing call or an offered update peeks as the model is made; each shot sets its own state.
    vm.setStatus(NotchStatus::closed);
    vm.setActivity(LiveActivity::none());
    configure(vm);
    const LiveActivity::Kind kind = vm.activity().kind;
    // A peek whose activity has no view of its own is reported as missing instead of being drawn;
    // no activity and a window snap are let through.
    if (vm.status() == NotchStatus::peek && kind != LiveActivity::Kind::none && kind != LiveActivity::Kind::windowSnap
        && !NotchContent::hasPeek(kind)) {
        missing(name);
        return;
    }
    const QSizeF shape = vm.shapeSize();
    // Rounded up, so a fractional shape size does not lose its last partial point at the edge.
    const QSize canvas(
        int(std::ceil(shape.width() + kCanvasExtraWidthPt)), int(std::ceil(shape.height() + kCanvasExtraHeightPt)));
    // The shot's name selects the ground: names ending in "hover" get flat light grey, others the
    // gradient.
    const bool hover = name.endsWith(QLatin1String("hover"));
    auto *frame = new Backdrop(hover ? std::optional<QColor>(QColor::fromRgbF(0.9f, 0.9f, 0.9f)) : std::nullopt);
    frame->resize(canvas);
    auto *root = new NotchRootView(vm, frame);
    root->setGeometry(QRect(QPoint(), canvas));
    auto *hardware = new HardwareNotch(frame);
    hardware->setGeometry(
        int(std::round((canvas.width() - kNotch.notchWidth) / 2)), 0, int(kNotch.notchWidth), int(kNotch.notchHeight));
    // Keeps the housing above the root view, which covers the whole canvas.
    hardware->raise();
    write(name, frame);
}

void RenderCanvas::settings(const QString &name, SettingsPane pane) const
{
    auto *view = new SettingsView(pane, SettingsPanelWindow::paneServices());
    // The window's palette, which its stock controls (the pickers) draw with.
    view->setPalette(Skin::settingsPalette(view->palette()));
    // A label with this text marks a pane that is only a placeholder. The view has no parent yet
    // at this point, so it is deleted by hand; otherwise standalone() takes it over.
    for (const KitLabel *label : view->findChildren<KitLabel *>()) {
        if (label->text().contains(QLatin1String("is not built yet"))) {
            delete view;
            missing(name);
            return;
        }
    }
    standalone(name, kSettingsSize, view);
}
