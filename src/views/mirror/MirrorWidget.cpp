/*
 * Shows the camera picture inside a circle or rounded square, drawn by a button that covers the
 * mirror's square. A click flips m_live, which takes or gives back one hold on the shared
 * CameraController. That click and the controller's signals lead to refresh(), which fades
 * m_picture between the placeholder (0) and the picture (1). New frames and shape changes only
 * repaint the button, since drawMirror() reads the current state each time it runs.
 */
#include "views/mirror/MirrorWidget.h"

#include "model/NotchViewModel.h"
#include "services/CameraController.h"
#include "services/Haptics.h"
#include "services/Settings.h"
#include "views/kit/CameraPreview.h"
#include "views/kit/ContinuousShape.h"
#include "views/kit/Ink.h"
#include "views/kit/PaintBands.h"
#include "views/kit/PlainPressStyle.h"
#include "views/kit/Skin.h"
#include "views/kit/StyledButton.h"
#include "views/kit/Symbol.h"
#include "views/kit/Typeface.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {

// The plain press, taking clicks only inside the mirror's shape.
class MirrorPressStyle final : public PlainPressStyle
{
public:
    explicit MirrorPressStyle(std::function<QString()> shapeName)
        : m_shapeName(std::move(shapeName))
    {
    }

    QSizeF sizeFor(const ButtonLabel &label) const override { return label.drawSize; }
    // The shape's name is asked for at each test, so a changed setting moves the clickable edge
    // together with the drawn one.
    bool hitTest(const QRectF &rect, QPointF point) const override
    {
        return MirrorWidget::shape(rect, m_shapeName()).contains(point);
    }

private:
    std::function<QString()> m_shapeName;
};

} // namespace

MirrorWidget::MirrorWidget(NotchViewModel &vm, qreal margin, QWidget *parent)
    : QWidget(parent)
    , m_vm(vm)
    , m_camera(CameraController::shared())
    , m_margin(margin)
{
    setAttribute(Qt::WA_TranslucentBackground);
    ButtonLabel label;
    label.draw = [this](QPainter &painter, const QRectF &rect) { drawMirror(painter, rect); };
    m_button = new StyledButton(label, std::make_unique<MirrorPressStyle>([this] { return mirrorShape(); }), this);
    m_button->setCursor(Qt::PointingHandCursor);
    connect(m_button, &QAbstractButton::clicked, this, &MirrorWidget::toggle);

    m_picture.setOnFrame([this] { m_button->update(); });
    connect(&m_camera, &CameraController::isRunningChanged, this, &MirrorWidget::refresh);
    connect(&m_camera, &CameraController::deniedChanged, this, &MirrorWidget::refresh);
    connect(&m_camera.session(), &CaptureSession::frameArrived, m_button, qOverload<>(&QWidget::update));
    connect(&m_vm.settings(), &Settings::changed, this, [this](Settings::Option option) {
        if (option == Settings::Option::mirrorShape)
            m_button->update();
    });
    // Gives the button its first size and place; resizeEvent() never reads its argument, so null
    // will do.
    resizeEvent(nullptr);
}

MirrorWidget::~MirrorWidget()
{
    // Gives back the hold taken by setLive(true) when the mirror is destroyed while live;
    // otherwise the shared camera would go on counting a user that is gone.
    if (m_live)
        m_camera.release();
}

qreal MirrorWidget::side(QSizeF offered, qreal margin)
{
    // Offered 200 by 100 with a margin of 7, the side is min(200, 86) = 86; offered 200 by 50, the
    // 36 is raised to 44.
    return qMax(kMinSide, qMin(offered.width(), offered.height() - 2 * margin));
}

QPainterPath MirrorWidget::shape(const QRectF &square, const QString &mirrorShape)
{
    if (mirrorShape == QLatin1String("square"))
        return ContinuousShape::roundedRect(square, kSquareRadius);
    QPainterPath circle;
    circle.addEllipse(square);
    return circle;
}

bool MirrorWidget::isHovering() const
{
    return m_button->state().hovering;
}

bool MirrorWidget::showsPicture() const
{
    // Both are needed: m_live turns true at the click, before the camera need be running, and the
    // shared camera can run for another holder while this mirror is off.
    return m_live && m_camera.isRunning();
}

QString MirrorWidget::placeholderText() const
{
    return m_camera.denied() ? QStringLiteral("No access") : QStringLiteral("Mirror");
}

QString MirrorWidget::placeholderSymbol() const
{
    return m_camera.denied() ? QStringLiteral("video.slash.fill") : QStringLiteral("web.camera");
}

QRectF MirrorWidget::mirrorRect() const
{
    const qreal s = side(size(), m_margin);
    // In a widget smaller than the side the offsets turn negative, so the overflow is even on both
    // sides.
    return QRectF(QPointF((width() - s) / 2, (height() - s) / 2), QSizeF(s, s));
}

QString MirrorWidget::mirrorShape() const
{
    return m_vm.settings().mirrorShape();
}

void MirrorWidget::resizeEvent(QResizeEvent *)
{
    const QRectF square = mirrorRect();
    ButtonLabel label = m_button->label();
    // The label keeps the fractional size, while the button's geometry is rounded outwards to
    // whole pixels so that it covers the whole square.
    label.drawSize = square.size();
    m_button->setLabel(label);
    m_button->setGeometry(square.toAlignedRect());
}

void MirrorWidget::hideEvent(QHideEvent *event)
{
    // Off the screen the mirror is off: shown again, it starts off.
    if (m_live)
        setLive(false);
    QWidget::hideEvent(event);
}

void MirrorWidget::toggle()
{
    setLive(!m_live);
    Haptics::alignment();
}

void MirrorWidget::setLive(bool live)
{
    // Each retain needs exactly one release, so asking for the state already held does nothing.
    if (m_live == live)
        return;
    // Set before the camera call, so a refresh() run by a signal during that call already sees the
    // new state.
    m_live = live;
    if (live)
        m_camera.retain();
    else
        m_camera.release();
    // If another holder already has the camera running, isRunning() need not change, and this call
    // is what starts the fade.
    refresh();
}

void MirrorWidget::refresh()
{
    const double target = showsPicture() ? 1 : 0;
    // Only a new target starts a fade, so repeated signals leave a running one alone. The repaint
    // below still runs, as a refused camera changes the placeholder without changing the target.
    if (m_picture.target() != target)
        m_picture.easeTo(target, Animator::easeInOut(), kFadeMs);
    m_button->update();
}

void MirrorWidget::drawMirror(QPainter &painter, const QRectF &rect) const
{
    const QPainterPath outline = shape(rect, mirrorShape());
    const bool hovering = isHovering();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The fill goes as soon as m_live is true, while the placeholder stays until the picture has
    // faded in.
    if (!m_live) {
        const QColor fill = Ink::glass ? Ink::primary(hovering ? kGlassHoverFillOpacity : kGlassFillOpacity)
                                       : QColor::fromRgbF(1, 1, 1, hovering ? kHoverFillOpacity : kFillOpacity);
        // Drawn again on every frame of the Nook's content growing in.
        PaintBands::fillPath(painter, outline, fill);
    }

    const double picture = m_picture.value();
    if (picture > 0) {
        painter.save();
        // Multiplied into the painter's own opacity, so a fade set by the caller carries through.
        // With m_picture at 0.25 the picture gets a factor of 0.25 and the placeholder 0.75.
        painter.setOpacity(painter.opacity() * picture);
        CameraPreview::paint(painter, rect, m_camera.session().latestFrame(), outline);
        painter.restore();
    }
    if (picture < 1) {
        // The placeholder: the symbol over the word, 1 pt apart, centred as one block.
        const qreal s = rect.width();
        const qreal symbolSize = kSymbolFraction * s;
        // At a side of 86 the text is 8.6 px and the symbol 16.34; from a side of 120 the text
        // stays at 12 px while the symbol goes on growing.
        const QFont font = Typeface::text(qMin(kTextFraction * s, kMaxTextPx), QFont::Medium);
        const QFontMetricsF metrics(font);
        const qreal symbolSide = Symbol::side(symbolSize);
        const qreal blockHeight = symbolSide + kStackSpacing + metrics.height();
        const qreal top = rect.center().y() - blockHeight / 2;
        const QColor ink = Ink::glass ? Skin::secondaryLabel() : Ink::secondary();
        painter.setOpacity(painter.opacity() * (1 - picture));
        Symbol::paint(painter, placeholderSymbol(), QRectF(rect.center().x() - symbolSide / 2, top, symbolSide, symbolSide),
            symbolSize, ink);
        painter.setFont(font);
        painter.setPen(ink);
        painter.drawText(QRectF(rect.left(), top + symbolSide + kStackSpacing, rect.width(), metrics.height()),
            Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, placeholderText());
    }
    painter.restore();
}
