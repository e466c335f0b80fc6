#include "views/notch/NotchRootView.h"

#include "core/RenderMode.h"
#include "model/OnboardingFlow.h"
#include "services/DropReader.h"
#include "services/Settings.h"
#include "services/TrayController.h"
#include "services/UnlockCoordinator.h"
#include "views/kit/Blur.h"
#include "views/kit/ContentSlot.h"
#include "views/kit/Ink.h"
#include "views/kit/NotchShape.h"
#include "views/kit/ScratchImage.h"
#include "views/kit/Visualizer.h"
#include "views/notch/ClosedView.h"
#include "views/notch/CutoutRow.h"
#include "views/notch/NotchViewing.h"
#include "views/notch/OpenedView.h"
#include "views/notch/PeekView.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGraphicsEffect>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <optional>

// Draws the panel the way the notch is composited: its shadow, then the fill, content and
// hairline as one group clipped to the outline, all scaled by the pull-down growth.
class NotchPanelEffect : public QGraphicsEffect
{
public:
    explicit NotchPanelEffect(NotchPanel &panel)
        : QGraphicsEffect(&panel)
        , m_panel(panel)
    {
    }

    // Where the panel draws, its shadow and growth included, in its parent's coordinates.
    QRect reach() const
    {
        return boundingRectFor(QRectF(m_panel.rect())).toAlignedRect().adjusted(-1, -1, 1, 1).translated(m_panel.pos());
    }

    // The shadow's reach or the growth changed: repaints what the panel covered before and
    // covers now. Qt's own updateBoundingRect() repaints the whole parent, which here is the
    // whole window, cleared and sent to the X server whole on every frame of the spring.
    void reshape(const QRect &before)
    {
        if (QWidget *parent = m_panel.parentWidget())
            parent->update(before | reach());
        else
            updateBoundingRect();
    }

    QRectF boundingRectFor(const QRectF &rect) const override
    {
        const NotchPanel::Look &look = m_panel.look();
        const qreal reach = Blur::shadowReach(look.shadowRadius, QPointF(0, look.shadowOffset))
            + (m_panel.growth() - 1) * qMax(rect.width(), rect.height());
        return rect.adjusted(-reach, -reach, reach, reach);
    }

protected:
    void draw(QPainter *painter) override
    {
        // What this repaint covers, in the panel's points (the system clip is in device pixels).
        const QRegion deviceClip = painter->paintEngine() ? painter->paintEngine()->systemClip() : QRegion();
        const std::optional<QRectF> dirty = deviceClip.isEmpty()
            ? std::nullopt
            : std::optional<QRectF>(painter->deviceTransform().inverted().mapRect(QRectF(deviceClip.boundingRect())));
        const qreal growth = m_panel.growth();
        // The painter's own scale (it carries the growth once the painter is scaled below).
        const qreal restScale = qMax<qreal>(1, Blur::deviceScale(*painter));
        Cut cut = cutFor(dirty, growth, restScale);
        if (cut.part.isEmpty())
            return;
        // Where nothing of the effect shows (no shadow or hairline), the part is drawn
        // straight into the window (the closed notch's bars, 15 times a second), unless an
        // effect inside the panel (a list's fade, a step fading in) would draw there: it would
        // find the window's painter taken and draw nothing, so then the part goes through the
        // group. Checked before anything else, allocating nothing: this is the path of every
        // frame of the closed notch's bars.
        if (cut.inside && !cut.hairline && m_panel.coversFully(*dirty) && !hasInnerEffect(m_panel)) {
            m_frames.release();
            // The panel's fill there is plain black: laid with the painter at hand, it spares the
            // panel a painter of its own on each frame.
            painter->fillRect(*dirty, Qt::black);
            m_panel.m_fillLaid = true;
            drawSource(painter);
            m_panel.m_fillLaid = false;
            return;
        }

        const NotchPanel::Look &look = m_panel.look();
        const QPainterPath outline = m_panel.outline();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF shape = m_panel.shapeRect();
        const QPointF anchor(shape.center().x(), shape.top());
        painter->translate(anchor);
        painter->scale(growth, growth);
        painter->translate(-anchor);
        const qreal scale = qMax<qreal>(1, Blur::deviceScale(*painter));
        if (scale != restScale)
            cut = cutFor(dirty, growth, scale); // growing: drawn whole, at the grown scale
        const QRectF bounds = m_panel.rect();
        const auto [whole, part, source, partPoints, inside, hairline] = cut;

        if (look.shadowOpacity > 0 && !inside) {
            // The blur is the costly part: made again only when the outline, look or scale
            // change, and then only for the corners (the straight middle is stretched).
            const QColor colour = QColor::fromRgbF(0, 0, 0, look.shadowOpacity);
            if (m_shadow.image.isNull() || m_shadowOutline != outline || m_shadowColour != colour
                || m_shadowRadius != look.shadowRadius || m_shadowScale != scale) {
                m_shadow = Blur::stretchedShadow(
                    outline, m_panel.shape().plain(m_panel.shapeRect()), colour, look.shadowRadius, scale);
                m_shadowOutline = outline;
                m_shadowColour = colour;
                m_shadowRadius = look.shadowRadius;
                m_shadowScale = scale;
            }
            if (!m_shadow.image.isNull())
                drawShadow(*painter, m_shadow.topLeft + QPointF(0, look.shadowOffset));
        }

        // Kept between small repaints only: a whole one (an animation frame) draws into the
        // frames' scratch, which the first small repaint gives back, so a resting panel holds no
        // copy of a larger shape it had.
        QImage wholeGroup;
        if (part == whole) {
            m_group = QImage();
            wholeGroup = m_frames.take(whole.size(), scale);
        } else if (m_group.size() != whole.size() || m_group.devicePixelRatio() != scale) {
            m_frames.release();
            m_group = QImage(whole.size(), QImage::Format_ARGB32_Premultiplied);
            m_group.setDevicePixelRatio(scale);
            m_group.fill(Qt::transparent);
        }
        QImage &group = part == whole ? wholeGroup : m_group;
        {
            QPainter p(&group);
            if (part != whole) {
                p.setCompositionMode(QPainter::CompositionMode_Source);
                p.fillRect(partPoints, Qt::transparent);
                p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            }
            p.setRenderHint(QPainter::Antialiasing);
            if (part == whole) {
                drawSource(&p);
            } else {
                if (!source.isEmpty())
                    m_panel.render(&p, source.topLeft(), QRegion(source));
                p.setClipRect(partPoints);
            }
            if (hairline)
                drawHairline(p, outline, part, scale);
        }
        if (part == whole)
            painter->drawImage(bounds.topLeft(), group);
        else
            painter->drawImage(partPoints, group, QRectF(part));
        painter->restore();
    }

private:
    // What one repaint draws: the device pixels `part` of the group (`whole` when it is not
    // cut), the panel's points `source` that cover them, and whether that part lies inside the
    // outline, clear of the shadow and of the hairline.
    struct Cut
    {
        QRect whole;
        QRect part;
        QRect source;
        QRectF partPoints;
        bool inside = false;
        bool hairline = false;
    };

    // The group is drawn into an image of its own, the panel's antialiased fill and its
    // content with the hairline over them. The image starts at the panel's origin, where the
    // outline lies: an effect inside (a list's fade) clips its content where the panel's
    // coordinates say, and a shifted painter would cut it. Unscaled, with whole device pixels,
    // only the part a repaint covers is drawn into it and copied out: a ticking label costs its
    // own area, not the whole panel's. An empty part draws nothing.
    Cut cutFor(const std::optional<QRectF> &dirty, qreal growth, qreal scale) const
    {
        Cut cut;
        cut.whole = QRect(QPoint(0, 0), (QSizeF(m_panel.size()) * scale).toSize() + QSize(1, 1));
        cut.part = cut.whole;
        if (dirty && growth == 1 && scale == std::floor(scale)) {
            cut.part = QRectF(dirty->topLeft() * scale, dirty->size() * scale).toAlignedRect() & cut.whole;
            if (cut.part.isEmpty())
                return cut;
            cut.source = QRectF(QPointF(cut.part.topLeft()) / scale, QSizeF(cut.part.size()) / scale).toAlignedRect()
                & m_panel.rect();
            if (cut.source.contains(m_panel.rect()))
                cut.part = cut.whole; // all of the panel: drawn as one, as when nothing is cut
        }
        cut.partPoints = QRectF(QPointF(cut.part.topLeft()) / scale, QSizeF(cut.part.size()) / scale);
        // A part well inside the outline is opaque black beneath its content: the shadow under
        // it cannot show, and the hairline does not reach it.
        cut.inside = cut.part != cut.whole && m_panel.coversFully(cut.partPoints);
        cut.hairline = m_panel.hairline().alpha() > 0
            && !(cut.inside
                && m_panel.coversFully(
                    cut.partPoints.adjusted(-kHairlineReach, -kHairlineReach, kHairlineReach, kHairlineReach)));
        return cut;
    }

    // The hairline over the device pixels `part` of the group. Qt 6.4's raster engine hands a
    // translucent stroke this long to its global thread pool in pieces and waits for each (dozens
    // of thread wake-ups a frame of the spring); stroked opaque into a scratch of its own and laid
    // on at its opacity in one blend, it stays on this thread.
    void drawHairline(QPainter &group, const QPainterPath &outline, const QRect &part, qreal scale)
    {
        const QColor colour = m_panel.hairline();
        // The stroke reaches no pixel well inside the outline, so only the bands around that
        // middle are cleared and laid on (the middle of the scratch is left as it was).
        const QRect middle = strokeFree(part, scale);
        QList<QRect> bands {QRect(QPoint(0, 0), part.size())};
        if (!middle.isEmpty()) {
            const int right = part.width() - middle.right() - 1;
            const int below = part.height() - middle.bottom() - 1;
            bands = {QRect(0, 0, part.width(), middle.top()), QRect(0, middle.bottom() + 1, part.width(), below),
                QRect(0, middle.top(), middle.left(), middle.height()),
                QRect(middle.right() + 1, middle.top(), right, middle.height())};
        }
        QImage stroke = m_hairlineFrames.take(part.size(), scale, false);
        for (const QRect &band : bands) {
            for (int y = band.top(); y <= band.bottom(); ++y) {
                auto *line = reinterpret_cast<quint32 *>(stroke.scanLine(y));
                std::fill(line + band.left(), line + band.left() + band.width(), 0u);
            }
        }
        const QPointF origin = QPointF(part.topLeft()) / scale;
        {
            QPainter s(&stroke);
            s.setRenderHint(QPainter::Antialiasing);
            s.translate(-origin);
            QPen pen(QColor(colour.red(), colour.green(), colour.blue()), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
            pen.setMiterLimit(10);
            s.strokePath(outline, pen);
        }
        group.save();
        group.setOpacity(group.opacity() * colour.alphaF());
        for (const QRect &band : bands) {
            if (!band.isEmpty())
                group.drawImage(QRectF(origin + QPointF(band.topLeft()) / scale, QSizeF(band.size()) / scale), stroke,
                    QRectF(band));
        }
        group.restore();
    }

    // Lays the shadow on around the body between the flares and above the bottom corners: the
    // group covers that body in opaque black, so the shadow beneath it would never show (most
    // of an opened panel's shadow, blended on every frame of the spring). Drawn whole where the
    // painter's scale or place does not map the body onto whole device pixels.
    void drawShadow(QPainter &painter, QPointF at)
    {
        const QTransform toDevice = painter.deviceTransform();
        const QRect hidden = opaqueBody(toDevice);
        const QImage &image = m_shadow.image;
        if (hidden.isEmpty()) {
            painter.drawImage(at, image);
            return;
        }
        const QRect drawn = toDevice.mapRect(QRectF(at, QSizeF(image.size()) / image.devicePixelRatio()))
                                .toAlignedRect()
                                .adjusted(-1, -1, 1, 1);
        const QRect around[] = {QRect(drawn.topLeft(), QPoint(drawn.right(), hidden.top() - 1)),
            QRect(QPoint(drawn.left(), hidden.bottom() + 1), drawn.bottomRight()),
            QRect(QPoint(drawn.left(), hidden.top()), QPoint(hidden.left() - 1, hidden.bottom())),
            QRect(QPoint(hidden.right() + 1, hidden.top()), QPoint(drawn.right(), hidden.bottom()))};
        const QTransform toLogical = toDevice.inverted();
        for (const QRect &band : around) {
            if (band.isEmpty())
                continue;
            painter.save();
            painter.setClipRect(toLogical.mapRect(QRectF(band)), Qt::IntersectClip);
            painter.drawImage(at, image);
            painter.restore();
        }
    }

    // The device pixels of the body (see drawShadow()) at least a point inside the outline;
    // empty unless the painter moves by whole pixels and scales by 1 or 2, so that the bands
    // around it map back to exactly the same whole pixels.
    QRect opaqueBody(const QTransform &toDevice) const
    {
        const qreal scale = toDevice.m11();
        if (toDevice.type() > QTransform::TxScale || scale != toDevice.m22() || (scale != 1 && scale != 2)
            || toDevice.dx() != std::floor(toDevice.dx()) || toDevice.dy() != std::floor(toDevice.dy()))
            return {};
        const QRectF shape = m_panel.shapeRect();
        const QRectF plain = m_panel.shape().plain(shape);
        const qreal flare = plain.top() - shape.top();
        const QRectF body(
            QPointF(shape.left() + flare + 1, shape.top() + 1), QPointF(shape.right() - flare - 1, plain.bottom() - 1));
        if (body.isEmpty() || !m_panel.coversFully(body))
            return {};
        const QRectF device = toDevice.mapRect(body);
        const QPoint from(int(std::ceil(device.left())), int(std::ceil(device.top())));
        const QPoint to(int(std::floor(device.right())) - 1, int(std::floor(device.bottom())) - 1);
        if (to.x() < from.x() || to.y() < from.y())
            return {};
        return QRect(from, to);
    }

    // The scratch pixels of `part` (device pixels of the group) that lie more than the hairline's
    // reach inside the outline: between the top flares and above the bottom corners.
    QRect strokeFree(const QRect &part, qreal scale) const
    {
        const QRectF shape = m_panel.shapeRect();
        const QRectF plain = m_panel.shape().plain(shape);
        const qreal flare = plain.top() - shape.top();
        const QRectF inside(QPointF(shape.left() + flare + kHairlineReach, shape.top() + kHairlineReach),
            QPointF(shape.right() - flare - kHairlineReach, plain.bottom() - kHairlineReach));
        if (inside.isEmpty())
            return {};
        const QPoint from(int(std::ceil(inside.left() * scale)), int(std::ceil(inside.top() * scale)));
        const QPoint to(int(std::floor(inside.right() * scale)) - 1, int(std::floor(inside.bottom() * scale)) - 1);
        if (to.x() < from.x() || to.y() < from.y())
            return {};
        return QRect(from, to).translated(-part.topLeft()) & QRect(QPoint(0, 0), part.size());
    }

    // Whether a widget shown inside `widget` draws through an effect of its own (walked
    // without making a list: asked on every frame of the bars).
    static bool hasInnerEffect(const QWidget &widget)
    {
        for (const QObject *child : widget.children()) {
            if (!child->isWidgetType())
                continue;
            const auto *inner = static_cast<const QWidget *>(child);
            if (inner->isHidden())
                continue; // nothing of it shows, nor of what lies inside it
            const QGraphicsEffect *effect = inner->graphicsEffect();
            if ((effect && effect->isEnabled()) || hasInnerEffect(*inner))
                return true;
        }
        return false;
    }

    // How far the 1 pt hairline's antialiased edge may reach from the outline.
    static constexpr qreal kHairlineReach = 2;

    NotchPanel &m_panel;
    // The group of the last small repaint: the next one clears and draws only its own part.
    QImage m_group;
    ScratchImage m_frames;
    ScratchImage m_hairlineFrames;
    Blur::Shadow m_shadow;
    QPainterPath m_shadowOutline;
    QColor m_shadowColour;
    qreal m_shadowRadius = 0;
    qreal m_shadowScale = 0;
};

// Panel -----------------------------------------------------------------------------------

NotchPanel::Look NotchPanel::Look::mix(const Look &from, const Look &to, qreal t)
{
    auto at = [t](qreal a, qreal b) { return a + (b - a) * t; };
    return {at(from.width, to.width), at(from.height, to.height), at(from.topRadius, to.topRadius),
        at(from.bottomRadius, to.bottomRadius), qMax<qreal>(0, at(from.shadowOpacity, to.shadowOpacity)),
        qMax<qreal>(0, at(from.shadowRadius, to.shadowRadius)), at(from.shadowOffset, to.shadowOffset)};
}

NotchPanel::NotchPanel(QWidget *parent)
    : QWidget(parent)
    , m_effect(new NotchPanelEffect(*this))
{
    setObjectName(QStringLiteral("notchPanel"));
    setAttribute(Qt::WA_TranslucentBackground);
    setGraphicsEffect(m_effect);
}

void NotchPanel::setLook(const Look &look, qreal centreX)
{
    const qreal left = centreX - qMax<qreal>(0, look.width) / 2;
    const int x = int(std::floor(left));
    const int right = int(std::ceil(left + qMax<qreal>(0, look.width)));
    const QRect geometry(x, 0, right - x, int(std::ceil(qMax<qreal>(0, look.height))));
    const QRectF shapeRect(left - x, 0, qMax<qreal>(0, look.width), qMax<qreal>(0, look.height));
    // Every change of the view model lands here; one that leaves the shape as it was draws nothing.
    if (look == m_look && geometry == this->geometry() && shapeRect == m_shapeRect && !m_outline.isEmpty())
        return;
    const QRect before = m_effect->reach();
    m_look = look;
    setGeometry(geometry);
    m_shapeRect = shapeRect;
    m_outline = shape().path(m_shapeRect);
    m_effect->reshape(before);
    update();
}

void NotchPanel::setHairline(const QColor &color)
{
    if (color == m_hairline)
        return;
    m_hairline = color;
    update();
}

void NotchPanel::setGrowth(qreal scale)
{
    if (scale == m_growth)
        return;
    const QRect before = m_effect->reach();
    m_growth = scale;
    m_effect->reshape(before);
    update();
}

NotchShape NotchPanel::shape() const
{
    return {m_look.topRadius, m_look.bottomRadius};
}

bool NotchPanel::coversFully(const QRectF &rect) const
{
    // The body between the flares; lower than the bottom corners' start, the outline curves in
    // (a quadratic from the body's side to the bottom edge), and the rectangle's lower corners
    // must stay inside it, with a margin for the curve drawn as straight pieces.
    constexpr qreal kCurveMargin = 1;
    const QRectF plain = shape().plain(m_shapeRect);
    const qreal flare = plain.top() - m_shapeRect.top();
    const qreal corner = m_shapeRect.bottom() - plain.bottom();
    const QRectF body(QPointF(m_shapeRect.left() + flare, m_shapeRect.top()),
        QPointF(m_shapeRect.right() - flare, m_shapeRect.bottom()));
    if (rect.isEmpty() || !body.contains(rect))
        return false;
    if (rect.bottom() <= plain.bottom())
        return true;
    // How far the curve has come in from the side at the rectangle's bottom.
    const qreal depth = qMin<qreal>(1, (rect.bottom() - plain.bottom()) / corner);
    const qreal u = 1 - std::sqrt(1 - depth);
    const qreal inset = qMin(corner, corner * u * u + kCurveMargin);
    return rect.left() >= body.left() + inset && rect.right() <= body.right() - inset;
}

void NotchPanel::paintEvent(QPaintEvent *event)
{
    if (m_fillLaid)
        return;
    // Glass has no system material on Linux, so the fill is always black.
    QPainter painter(this);
    if (coversFully(event->rect())) {
        painter.fillRect(event->rect(), Qt::black); // the same pixels, without tracing the outline
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(m_outline, Qt::black);
}

// Root ------------------------------------------------------------------------------------

NotchRootView::NotchRootView(NotchViewModel &vm, QWidget *parent)
    : QWidget(parent)
    , m_vm(vm)
    , m_panel(new NotchPanel(this))
    , m_contentStatus(vm.contentStatusOverride().value_or(vm.status()))
    , m_tab(vm.tab())
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_panel->setAcceptDrops(!RenderMode::isActive);
    m_panel->installEventFilter(this);

    const qreal r = topRadius(m_contentStatus);
    const QSizeF content = vm.contentSize(m_contentStatus);
    m_slot = new ContentSlot(QSizeF(content.width() + 2 * r, content.height()), r, m_panel);
    m_slot->setContent(makeContent(m_contentStatus));

    m_target = m_from = targetLook();
    m_progress.setOnFrame([this] { applyLook(); });
    m_accessoryKey = int(ClosedView::accessoryFor(vm));
    NotchViewing::observe(vm, this, [this] { refresh(); });
    applyLook();
}

NotchRootView::~NotchRootView() = default;

qreal NotchRootView::topRadius(NotchStatus status)
{
    return status == NotchStatus::opened ? kOpenedTopRadius : kTopRadius;
}

NotchPanel::Look NotchRootView::targetLook() const
{
    const QSizeF size = m_vm.shapeSize();
    return {size.width(), size.height(), topRadius(m_vm.status()), m_vm.bottomCornerRadius(), m_vm.shadowOpacity(),
        m_vm.shadowRadius(), m_vm.shadowOffset()};
}

QWidget *NotchRootView::makeContent(NotchStatus status)
{
    switch (status) {
    case NotchStatus::closed:
        return new ClosedView(m_vm);
    case NotchStatus::peek:
        return new PeekView(m_vm, SnapPickerSpace {m_panel, [panel = m_panel] { return panel->shapeOrigin(); }});
    case NotchStatus::opened:
        return new OpenedView(m_vm);
    }
    return nullptr;
}

void NotchRootView::refresh()
{
    // Content follows the effective status; the outline follows the status itself.
    const NotchStatus contentStatus = m_vm.contentStatusOverride().value_or(m_vm.status());
    const qreal r = topRadius(contentStatus);
    const QSizeF content = m_vm.contentSize(contentStatus);
    m_slot->setSlotSize(QSizeF(content.width() + 2 * r, content.height()), r);
    if (contentStatus != m_contentStatus) {
        m_contentStatus = contentStatus;
        m_slot->setContent(makeContent(contentStatus));
    }

    const int accessoryKey = int(ClosedView::accessoryFor(m_vm));
    const bool accessoriesChanged = accessoryKey != m_accessoryKey;
    m_accessoryKey = accessoryKey;
    const bool tabChanged = m_vm.tab() != m_tab;
    m_tab = m_vm.tab();

    const NotchPanel::Look target = targetLook();
    if (target != m_target)
        animateTo(target, accessoriesChanged, tabChanged);
    applyLook();
}

void NotchRootView::animateTo(const NotchPanel::Look &target, bool accessoriesChanged, bool tabChanged)
{
    m_from = m_panel->look();
    m_target = target;
    const NotchAnimation &animation = m_vm.animation();
    m_progress.jumpTo(0);
    switch (animation.curve) {
    case NotchAnimation::Curve::spring:
        m_progress.springTo(1, animation.spring);
        return;
    case NotchAnimation::Curve::easeInOut:
        m_progress.easeTo(1, Animator::easeInOut(), qint64(std::llround(animation.durationSeconds * 1000)));
        return;
    case NotchAnimation::Curve::none:
        break;
    }
    if (accessoriesChanged && m_vm.status() == NotchStatus::closed)
        m_progress.springTo(1, kAccessorySpring);
    else if (tabChanged)
        m_progress.springTo(1, kTabSpring);
    else
        m_progress.jumpTo(1);
}

void NotchRootView::applyLook()
{
    m_panel->setLook(NotchPanel::Look::mix(m_from, m_target, m_progress.value()), width() / 2.0);
    const bool opened = m_vm.status() == NotchStatus::opened;
    m_panel->setHairline(opened && !Ink::glass ? QColor::fromRgbF(1, 1, 1, kHairlineOpacity) : Qt::transparent);
    m_panel->setGrowth(m_vm.status() == NotchStatus::closed ? 1 + kPullGrowth * m_vm.gestureProgress() : 1);
    placeSlot();
}

void NotchRootView::placeSlot()
{
    // The content keeps its slot size and stays at the top of a larger outline.
    const QRectF shape = m_panel->shapeRect();
    const qreal x = shape.center().x() - m_slot->slotSize().width() / 2;
    m_slot->move(int(std::round(x)), 0);
}

void NotchRootView::resizeEvent(QResizeEvent *)
{
    applyLook();
}

bool NotchRootView::event(QEvent *event)
{
    if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange)
        watchWindow();
    return QWidget::event(event);
}

// The window's repaints start with its update request: the bars' backdrop is fitted just
// before, so what Qt leaves unpainted under them is decided on the state it then paints.
void NotchRootView::watchWindow()
{
    QWidget *top = window();
    if (top == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = top != this ? top : nullptr;
    if (m_window)
        m_window->installEventFilter(this);
}

// The closed notch's bars stand on the panel's plain black. Painting that black themselves,
// they spare Qt every widget beneath them on each of their frames. Only while the panel's fill
// covers them whole and nothing between them and the panel draws through an effect: a fading
// content would show the panel's black missing beneath them.
void NotchRootView::fitBarsBackdrop()
{
    const auto *closed = qobject_cast<const ClosedView *>(m_slot->content());
    Visualizer *bars = closed ? qobject_cast<Visualizer *>(closed->row().trailing()) : nullptr;
    bool plain = bars && bars->isVisible();
    for (QWidget *widget = plain ? bars->parentWidget() : nullptr; widget && widget != m_panel;
         widget = widget->parentWidget()) {
        const QGraphicsEffect *effect = widget->graphicsEffect();
        plain = plain && !(effect && effect->isEnabled());
    }
    plain = plain && m_panel->isAncestorOf(bars)
        && m_panel->coversFully(QRectF(QRect(bars->mapTo(m_panel, QPoint(0, 0)), bars->size())));
    // Bars leaving (a content or accessory replaced) fade: they go see-through at once.
    if (m_opaqueBars && m_opaqueBars != bars)
        m_opaqueBars->setBackdrop(QColor());
    m_opaqueBars = plain ? bars : nullptr;
    if (bars)
        bars->setBackdrop(plain ? QColor(Qt::black) : QColor());
}

bool NotchRootView::insideOutline(QPointF panelPoint) const
{
    return m_panel->outline().contains(panelPoint);
}

bool NotchRootView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        if (event->type() == QEvent::UpdateRequest)
            fitBarsBackdrop();
        return false;
    }
    if (watched != m_panel)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        m_pressInside = mouse->button() == Qt::LeftButton && insideOutline(mouse->position());
        return m_pressInside;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const bool click = m_pressInside && mouse->button() == Qt::LeftButton && insideOutline(mouse->position());
        m_pressInside = false;
        // The opened panel's background does not react, and a running tour owns the notch.
        if (click && m_vm.status() != NotchStatus::opened && !OnboardingFlow::shared().isRunning())
            m_vm.open(std::nullopt, true);
        return click;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDragMoveEvent *>(event);
        const bool over = !RenderMode::isActive && DropReader::accepts(*drag) && insideOutline(drag->position());
        if (over) {
            drag->acceptProposedAction();
        } else {
            drag->ignore();
        }
        if (over != m_vm.isDropTarget()) {
            m_vm.setDropTarget(over);
            // A drag entering the outline opens the tray before anything is dropped.
            if (over)
                m_vm.open(NotchTab::tray, true);
        }
        return true;
    }
    case QEvent::DragLeave:
        if (m_vm.isDropTarget())
            m_vm.setDropTarget(false);
        return true;
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        // A drop ends the hover as leaving does (Qt sends no leave after it); a target left
        // set would keep the panel open after the pointer goes.
        if (m_vm.isDropTarget())
            m_vm.setDropTarget(false);
        if (RenderMode::isActive || !drop->mimeData() || !insideOutline(drop->position())) {
            drop->ignore();
            return true;
        }
        drop->acceptProposedAction();
        // The drag's data is asked for now, while it lasts, and read off the main thread, as the
        // scratch files are written.
        NotchViewModel *vm = &m_vm;
        QObject *context = this;
        DropReader::readAsync(*drop, window()->windowHandle(), this, [vm, context](const DropReader::Payload &payload) {
            if (payload.isEmpty())
                return;
            DropReader::fileUrlsAsync(payload, context, [vm](const QList<QUrl> &files) {
                if (files.isEmpty())
                    return;
                vm->tray().add(files);
                vm->open(NotchTab::tray, false);
            });
        });
        return true;
    }
    default:
        return QWidget::eventFilter(watched, event);
    }
}
