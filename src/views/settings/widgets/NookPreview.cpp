/*
 * Draws a scaled picture of the display with the panel on it, and lets the tiles be selected and
 * reordered by mouse or keyboard. Tile order and widths are read from the shared settings on each
 * call, so layout, hit testing and painting work from the same order. A press ends as a click or
 * grows into a drag, and a drag writes each new order while it is still going on. Three animators
 * carry the panel's width, the lift of the dragged tile and its return after a drop; their frames
 * ask for a repaint. refresh() brings the width, focus policy and caption back in line with the
 * settings.
 */
#include "views/settings/widgets/NookPreview.h"

#include "core/RenderMode.h"
#include "platform/ScreenSource.h"
#include "services/Haptics.h"
#include "services/Settings.h"
#include "views/kit/Blur.h"
#include "views/kit/ContinuousShape.h"
#include "views/kit/FocusRing.h"
#include "views/kit/KitLabel.h"
#include "views/kit/NotchShape.h"
#include "views/kit/Skin.h"
#include "views/kit/Symbol.h"
#include "views/kit/Typeface.h"
#include "views/settings/PaneBuilding.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QVBoxLayout>
#include <cmath>

namespace {

constexpr Spring kWidthSpring {0.34, 0.86};
constexpr Spring kLiftSpring {0.28, 0.86};
constexpr Spring kDropSpring {0.3, 0.86};
constexpr qreal kFrameRadiusPt = 7;
constexpr qreal kTileRadiusPt = 6;
constexpr qreal kStackSpacingPt = 3;
constexpr qreal kGripDotPt = 2;
constexpr qreal kTitleSizePt = 8.5;
// The smallest share of the title size a long title may shrink to: 8.5 * 0.75 = 6.375. Past that
// it is elided.
constexpr qreal kTitleMinimumShare = 0.75;
constexpr qreal kTilePaddingPt = 4;
const QColor kCappedColour = QColor::fromRgbF(1.0, 0.72, 0.32);

Settings &settings()
{
    return Settings::shared();
}

bool isOn(NookSection section)
{
    return settings().isEnabled(section);
}

qreal widgetWidth(NookSection section)
{
    return settings().cells(section) * NookRow::kCellWidthPt;
}

QList<qreal> widgetWidths(const QList<NookSection> &desk)
{
    QList<qreal> widths;
    for (NookSection section : desk)
        widths << widgetWidth(section);
    return widths;
}

} // namespace

NookPreview::NookPreview(const ScreenSource &screens, QWidget *parent)
    : QWidget(parent)
    , m_screens(screens)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Without tracking, moves arrive only while a button is held, and the hover highlight would
    // not follow the pointer.
    setMouseTracking(true);
    FocusRing::drawsItself(*this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_caption = new KitLabel(QString(), Typeface::text(11), Skin::secondaryLabel(), KitLabel::Wrap::Yes);
    m_caption->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    auto *column = new QVBoxLayout(this);
    // The picture is painted by this widget and is no child of the layout, so the top margin of
    // 116 + 10 = 126 keeps the caption below it.
    column->setContentsMargins(0, int(kPictureHeightPt + kReadoutSpacingPt), 0, 0);
    column->addWidget(m_caption);

    m_width.setOnFrame([this] { update(); });
    m_lift.setOnFrame([this] { update(); });
    m_return.setOnFrame([this] { update(); });
    // While m_returning is set, paintEvent() shifts that tile by m_return; the end of the spring
    // is what releases it.
    m_return.setOnFinished([this] { m_returning.reset(); });
    // A jump, not a spring: the picture opens at its real width, and only later changes in
    // refresh() are animated.
    m_width.jumpTo(fit().width);
    PaneBuilding::onSettingsChange(this, [this] { refresh(); });
}

NookPreview::Display NookPreview::display(const ScreenSource &screens)
{
    // Returns before a screen is asked or a notch adjustment is read, so these measurements do not
    // depend on the machine.
    if (RenderMode::isActive)
        return {};
    const std::optional<NotchScreen> primary = screens.primary();
    std::optional<NotchScreen> chosen;
    for (const NotchScreen &screen : screens.screens()) {
        // The first match in list order wins, even over a primary screen that has a top inset as
        // well.
        if (screen.safeAreaTopInset > 0) {
            chosen = screen;
            break;
        }
    }
    if (!chosen)
        chosen = primary;
    if (!chosen)
        return {};
    const ScreenDescription description = ScreenSource::description(*chosen, primary);
    const NotchGeometry notch
        = NotchGeometry::measure(description, settings().notchWidthAdjustment(), settings().notchHeightAdjustment());
    return {description.frame.width(), notch.notchWidth, notch.notchHeight};
}

// The page's side of the binding. It emits nothing, so a page may call it from its own
// selectionChanged handler without a loop.
void NookPreview::setSelection(NookSection section)
{
    if (section == m_selection)
        return;
    m_selection = section;
    update();
}

// Built from the settings on each call. A list taken before commit() may no longer match the order
// after it, so do not keep one across that call.
QList<NookSection> NookPreview::desk() const
{
    return NookLayout::sections(settings().widgetOrder(), isOn, true);
}

NookLayout::Fit NookPreview::fit() const
{
    const Display shown = display();
    return NookLayout::layout(widgetWidths(desk()), shown.notchWidth, shown.width);
}

qreal NookPreview::widgetScale() const
{
    const Display shown = display();
    return NookRow::scale(widgetWidths(desk()), shown.notchWidth, shown.width);
}

// Widget units per display point: a preview 720 wide for a display of 1440 gives 0.5. It changes
// with each resize, so lengths derived from it must not be stored.
qreal NookPreview::scale() const
{
    return width() / display().width;
}

// Speaks of the width from fit(), not of m_width, so the figure is already the final one while the
// drawn panel is still springing towards it.
QString NookPreview::readout() const
{
    if (m_dragging)
        return QStringLiteral("Drop to place it");
    const NookLayout::Fit fit = this->fit();
    const QString points = QString::number(qint64(fit.width)); // truncated toward zero
    switch (fit.clamp) {
    case NookLayout::Clamp::none:
        return QStringLiteral("%1pt wide, %2 of the display. Click a widget to change it, or drag to rearrange.")
            .arg(points, NookLayout::percentOfScreen(fit.width, display().width));
    case NookLayout::Clamp::tooNarrow:
        return QStringLiteral("%1pt wide. The widgets are stretched to fill the panel's smallest size. Add one, or "
                              "widen one, to fill it for real.")
            .arg(points);
    case NookLayout::Clamp::tooWide:
        return QStringLiteral("Capped at %1pt, the display's limit. Every widget is squeezed to fit; remove one, or "
                              "narrow one, to stop that.")
            .arg(points);
    }
    return {};
}

// During a drag the readout is the drop hint, so the capped colour is held back even when the
// width is capped.
QColor NookPreview::readoutColour() const
{
    return !m_dragging && fit().clamp == NookLayout::Clamp::tooWide ? kCappedColour : Skin::secondaryLabel();
}

// Turns display points into the picture's own. With a scale of 0.5, a notch 32 high and a Nook
// height of 200, the height is min(116, 108) = 108, the notch 16 and the edge 7, which leaves
// tiles of 108 - 16 - 14 = 78. The lower bounds keep the panel, its padding and its tiles visible
// when the preview is very narrow.
NookPreview::Panel NookPreview::panel(qreal panelWidth) const
{
    const qreal s = scale();
    const qreal notchHeight = s * display().notchHeight;
    // The stored Nook height as it is, without the panel's own limits.
    const qreal height = qMin(s * (display().notchHeight + settings().nookHeight()), kMaximumPanelHeightPt);
    const qreal drawnWidth = qMax(s * panelWidth, 40.0);
    const qreal edge = qMax(14 * s, 2.0);
    Panel result;
    result.rect = QRectF((width() - drawnWidth) / 2, 0, drawnWidth, height);
    result.notchHeight = notchHeight;
    result.edge = edge;
    result.tileHeight = qMax(height - notchHeight - 2 * edge, kMinimumTileHeightPt);
    return result;
}

// Lays the tiles out as one row centred on the panel. For widths 40 and 60, a gap of 4 and a
// centre at 200, the total is 104, so the tiles start at 148 and 192. The panel is itself centred
// in the widget, so the row stays where it is while the panel's width springs.
QList<QRectF> NookPreview::tileRects(const QList<NookSection> &desk, qreal panelWidth) const
{
    const Panel shape = panel(panelWidth);
    const qreal s = scale();
    const qreal factor = widgetScale();
    const qreal gap = NookLayout::gap(s);
    QList<qreal> widths;
    qreal total = 0;
    for (NookSection section : desk) {
        widths << NookLayout::drawnWidth(settings().cells(section), s, factor);
        total += widths.last();
    }
    // There is one gap fewer than there are tiles; the bound keeps an empty Desk from counting -1
    // gaps.
    total += gap * qMax(0, int(desk.size()) - 1);
    QList<QRectF> rects;
    qreal x = shape.rect.center().x() - total / 2;
    for (qreal w : widths) {
        rects << QRectF(x, shape.rect.top() + shape.notchHeight, w, shape.tileHeight);
        x += w + gap;
    }
    return rects;
}

QRectF NookPreview::tileRect(NookSection section) const
{
    const QList<NookSection> sections = desk();
    const qsizetype index = sections.indexOf(section);
    return index < 0 ? QRectF() : tileRects(sections, m_width.value()).at(index);
}

std::optional<NookSection> NookPreview::tileAt(QPointF point) const
{
    const QList<NookSection> sections = desk();
    const QList<QRectF> rects = tileRects(sections, m_width.value());
    // The dragged tile is drawn where the pointer holds it, above the others.
    if (m_dragging) {
        const qsizetype index = sections.indexOf(*m_dragging);
        if (index >= 0 && rects.at(index).translated(m_dragTranslation + m_slotCompensation, 0).contains(point))
            return m_dragging;
    }
    // These are the resting slots: a tile still springing back is hit where it will land, not
    // where it is drawn. A point in a gap matches nothing.
    for (qsizetype i = 0; i < sections.size(); ++i) {
        if (rects.at(i).contains(point))
            return sections.at(i);
    }
    return std::nullopt;
}

std::optional<NookSection> NookPreview::focusedTile() const
{
    // m_focusTile survives losing the focus and may name a widget that has since left the Desk, so
    // it is checked here on each read. Callers should use this method instead of the field.
    if (!hasFocus() || !m_focusTile || !desk().contains(*m_focusTile))
        return std::nullopt;
    return m_focusTile;
}

bool NookPreview::stepFocus(int step)
{
    const QList<NookSection> sections = desk();
    const qsizetype at = m_focusTile ? sections.indexOf(*m_focusTile) : -1;
    // With no valid current tile, a forward step enters at the first tile and a backward one at
    // the last. With three tiles, a step of 1 from index 2 gives 3, which is out of range, so the
    // caller learns that the end is reached. On an empty Desk both directions fall out of range
    // too.
    const qsizetype to = at < 0 ? (step > 0 ? 0 : sections.size() - 1) : at + step;
    if (to < 0 || to >= sections.size())
        return false;
    m_focusTile = sections.at(to);
    update();
    return true;
}

void NookPreview::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // Tab enters at the first tile and Backtab at the last, so walking continues in the same
    // direction. For other reasons, such as the window becoming active again, the earlier tile is
    // kept if it is still on the Desk, then the selected one is tried, then the first.
    const QList<NookSection> sections = desk();
    if (sections.isEmpty())
        m_focusTile.reset();
    else if (event->reason() == Qt::TabFocusReason)
        m_focusTile = sections.first();
    else if (event->reason() == Qt::BacktabFocusReason)
        m_focusTile = sections.last();
    else if (!m_focusTile || !sections.contains(*m_focusTile))
        m_focusTile = sections.contains(m_selection) ? m_selection : sections.first();
    update();
}

void NookPreview::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

bool NookPreview::focusNextPrevChild(bool next)
{
    // Returning true uses up the Tab. At either end stepFocus() fails and QWidget's own traversal
    // moves the focus on, so the preview does not trap it.
    if (hasFocus() && stepFocus(next ? 1 : -1))
        return true;
    return QWidget::focusNextPrevChild(next);
}

void NookPreview::keyPressEvent(QKeyEvent *event)
{
    // The keypad flag is masked out because it comes with the keypad's Enter, and on macOS with
    // the arrow keys. Any other modifier leaves the key to QWidget.
    if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
        // The result is dropped on purpose: at either end an arrow key does nothing, where Tab
        // would leave the preview.
        stepFocus(event->key() == Qt::Key_Right ? 1 : -1);
        return;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Select:
        if (const std::optional<NookSection> tile = focusedTile())
            select(*tile);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void NookPreview::refresh()
{
    const qreal target = fit().width;
    // Compares with the spring's target, not its present value. refresh() runs on each move of a
    // drag, and a spring already heading for the right width must not be restarted.
    if (target != m_width.target())
        m_width.springTo(target, kWidthSpring);
    // An empty Desk has no tile to stop at.
    setFocusPolicy(desk().isEmpty() ? Qt::NoFocus : Qt::TabFocus);
    m_caption->setText(readout());
    m_caption->setColor(readoutColour());
    update();
}

// The path for the user's own choices, by click, key or drag. The field is set before the signal
// goes out, so a handler that calls setSelection() with the same section returns at once.
void NookPreview::select(NookSection section)
{
    if (section == m_selection)
        return;
    m_selection = section;
    update();
    Q_EMIT selectionChanged(section);
}

void NookPreview::setHovering(std::optional<NookSection> section)
{
    if (section == m_hovering)
        return;
    m_hovering = section;
    update();
}

void NookPreview::dragChanged(NookSection section, qreal translation)
{
    // True on the first move of a drag, when m_dragging is still empty. A return still running
    // from the last drop is cut short here, so its offset cannot be applied to a tile of the new
    // drag.
    if (m_dragging != section) {
        m_dragging = section;
        m_returning.reset();
        m_return.jumpTo(0);
        m_slotCompensation = 0;
        m_lift.springTo(1, kLiftSpring);
        select(section);
    }
    // The translation is the whole distance from the press, not the step since the last move. It
    // must be stored before settleNeighbours(), which reads it.
    m_dragTranslation = translation;
    settleNeighbours(section);
    refresh();
}

void NookPreview::dragEnded()
{
    m_returning = m_dragging;
    // The return starts from the offset at which the tile was last drawn, so it does not jump on
    // release: a translation of 70 with a compensation of -50 starts it 20 from its slot. Both
    // values must be read before they are cleared below.
    m_return.jumpTo(m_dragTranslation + m_slotCompensation);
    m_return.springTo(0, kDropSpring);
    m_dragging.reset();
    m_dragTranslation = 0;
    m_slotCompensation = 0;
    m_lift.springTo(0, kLiftSpring);
    refresh();
}

// Makes at most one swap per call, so a long drag passes its neighbours over successive moves. If
// the widget has left the Desk during the drag, nothing is changed.
void NookPreview::settleNeighbours(NookSection section)
{
    QList<NookSection> order = desk();
    const int index = int(order.indexOf(section));
    if (index < 0)
        return;
    const qreal s = scale();
    const qreal factor = widgetScale();
    // The same drawn widths as in tileRects(), so a swap is decided on the sizes the user sees.
    QList<qreal> widths;
    for (NookSection each : order)
        widths << NookLayout::drawnWidth(settings().cells(each), s, factor);
    const std::optional<NookLayout::Swap> swap
        = NookLayout::settleNeighbours(index, widths, NookLayout::gap(s), m_dragTranslation + m_slotCompensation);
    if (!swap)
        return;
    order.swapItemsAt(index, swap->with);
    // The swap moves the dragged tile's own slot, and the compensation makes up for it in the
    // drawn position: if the slot goes 64 to the right, -64 keeps the tile under the pointer. It
    // is updated before commit() changes the order that tileRects() reads.
    m_slotCompensation += swap->compensation;
    commit(order);
}

// `order` holds just the Desk's sections, so it is handed over together with the full stored order
// instead of being stored as it is.
void NookPreview::commit(const QList<NookSection> &order)
{
    settings().setWidgetOrder(NookLayout::commit(order, settings().widgetOrder(), isOn));
    Haptics::alignment();
}

void NookPreview::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // Selection waits for the release, as this may yet become a drag. A press beside the tiles
    // leaves m_pressed empty, and the moves that follow count as hovering.
    m_pressed = tileAt(event->position());
    m_pressAt = event->position();
}

void NookPreview::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF at = event->position();
    if (m_pressed && (event->buttons() & Qt::LeftButton)) {
        const QPointF moved = at - m_pressAt;
        // The threshold measures distance in both directions, but only the horizontal part moves
        // the tile: 3 across and 4 down make 5 and start a drag with a translation of 3. Once
        // dragging, the threshold no longer applies, so the tile can be brought back to where it
        // began.
        if (m_dragging || std::hypot(moved.x(), moved.y()) >= kDragThresholdPt)
            dragChanged(*m_pressed, moved.x());
        return;
    }
    setHovering(tileAt(at));
}

void NookPreview::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    // Taken and cleared in one step, so no press is left over whichever branch follows. A click
    // counts only when it is released on the tile it began on; a drag has already selected its
    // tile in dragChanged().
    const std::optional<NookSection> pressed = std::exchange(m_pressed, std::nullopt);
    if (m_dragging)
        dragEnded();
    else if (pressed && tileAt(event->position()) == pressed)
        select(*pressed);
    // Hovering stood still while a tile was held, and a drop may have changed what lies under the
    // pointer.
    setHovering(tileAt(event->position()));
}

bool NookPreview::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        if (const std::optional<NookSection> tile = tileAt(help->pos()))
            QToolTip::showText(help->globalPos(),
                tile->title() + QStringLiteral(": drag to move it, click to change its width"), this);
        else
            QToolTip::hideText();
        // Tooltip events end here even between tiles, where the tip of the previous tile has just
        // been hidden.
        return true;
    }
    return QWidget::event(event);
}

void NookPreview::leaveEvent(QEvent *event)
{
    setHovering(std::nullopt);
    QWidget::leaveEvent(event);
}

void NookPreview::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    update();
}

void NookPreview::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = scale();
    const QRectF box(0, 0, width(), kPictureHeightPt);
    const QPainterPath frame = ContinuousShape::roundedRect(box, kFrameRadiusPt);

    // Clips everything up to the matching restore to the rounded frame. The border is drawn after
    // that, or the clip would cut into its edge.
    painter.save();
    painter.setClipPath(frame);
    QLinearGradient backdrop(box.topLeft(), box.bottomLeft());
    backdrop.setColorAt(0, QColor::fromRgbF(0.13, 0.14, 0.20));
    backdrop.setColorAt(1, QColor::fromRgbF(0.08, 0.09, 0.13));
    painter.fillRect(box, backdrop);
    // The menu bar.
    painter.fillRect(QRectF(0, 0, box.width(), qMax(s * display().notchHeight, 5.0)), QColor::fromRgbF(1, 1, 1, 0.06));

    const Panel shape = panel(m_width.value());
    const QPainterPath outline = NotchShape {qMax(10 * s, 3.0), qMax(18 * s, 5.0)}.path(shape.rect);
    painter.fillPath(outline, Qt::black);
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.1), 1));
    painter.drawPath(outline);

    const QList<NookSection> sections = desk();
    if (sections.isEmpty()) {
        painter.setFont(Typeface::text(10));
        painter.setPen(Skin::tertiaryLabel());
        painter.drawText(shape.rect, Qt::AlignCenter, QStringLiteral("No widgets turned on"));
    } else {
        const QList<QRectF> rects = tileRects(sections, m_width.value());
        // The dragged tile is skipped in the loop and painted last, so it passes over its
        // neighbours instead of under those to its right.
        std::optional<qsizetype> lifted;
        for (qsizetype i = 0; i < sections.size(); ++i) {
            if (sections.at(i) == m_dragging) {
                lifted = i;
                continue;
            }
            const qreal offset = sections.at(i) == m_returning ? m_return.value() : 0;
            paintTile(painter, sections.at(i), rects.at(i).translated(offset, 0));
        }
        if (lifted)
            paintTile(
                painter, sections.at(*lifted), rects.at(*lifted).translated(m_dragTranslation + m_slotCompensation, 0));
    }
    // The ring follows a tile that is springing back. A dragged tile gets none, because tileRect()
    // gives its resting slot and not the place where it is drawn.
    if (const std::optional<NookSection> tile = focusedTile(); tile && tile != m_dragging) {
        const qreal offset = tile == m_returning ? m_return.value() : 0;
        FocusRing::paint(painter, FocusRing::around(tileRect(*tile).translated(offset, 0), kTileRadiusPt));
    }
    painter.restore();

    painter.setPen(QPen(Skin::border(), 1));
    painter.setBrush(Qt::NoBrush);
    // Inset by half the pen's width, so the one-point line lies wholly inside the widget.
    painter.drawPath(ContinuousShape::roundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kFrameRadiusPt - 0.5));
}

void NookPreview::paintTile(QPainter &painter, NookSection section, const QRectF &slot)
{
    const bool dragged = section == m_dragging;
    const bool hovered = section == m_hovering;
    const bool selected = section == m_selection;
    const qreal w = slot.width();
    const bool full = w >= kFullTileWidthPt;

    painter.save();
    if (dragged) {
        const qreal lift = m_lift.value();
        // Scales about the tile's centre, from 1 at rest to 1.06 fully lifted; a lift of 0.5 gives
        // 1.03. The transform holds until the final restore, so the symbol and title grow with the
        // tile. The shadow is painted first to lie beneath the fill.
        const qreal factor = 1 + (kDraggedScale - 1) * lift;
        painter.translate(slot.center());
        painter.scale(factor, factor);
        painter.translate(-slot.center());
        const Blur::Shadow shadow = Blur::shadow(ContinuousShape::roundedRect(slot.translated(0, 4), kTileRadiusPt),
            QColor::fromRgbF(0, 0, 0, 0.5 * lift), 10, Blur::deviceScale(painter));
        painter.drawImage(shadow.topLeft, shadow.image);
    }
    const QPainterPath shape = ContinuousShape::roundedRect(slot, kTileRadiusPt);
    // Selection decides the fill first, then dragging, then hovering.
    QColor fill = Skin::accent();
    fill.setAlphaF(0.16);
    if (!selected)
        fill = QColor::fromRgbF(1, 1, 1, dragged ? 0.2 : hovered ? 0.13 : 0.08);
    painter.fillPath(shape, fill);
    const bool marked = selected || dragged;
    const qreal line = marked ? 1.5 : 1;
    painter.setPen(QPen(marked ? Skin::accent() : QColor::fromRgbF(1, 1, 1, 0.1), line));
    painter.setBrush(Qt::NoBrush);
    // Half the line's width is taken off each side and off the radius, so the outer edge of the
    // stroke meets the slot: a line of 1.5 gives an inset of 0.75 and a radius of 5.25.
    painter.drawPath(ContinuousShape::roundedRect(
        slot.adjusted(line / 2, line / 2, -line / 2, -line / 2), kTileRadiusPt - line / 2));

    // Grip, symbol and title, stacked and centred.
    const qreal symbolSize = full ? 13 : 11;
    const qreal symbolSide = Symbol::side(symbolSize);
    QFont titleFont = Typeface::text(kTitleSizePt, QFont::DemiBold);
    const QString title = section.title();
    const qreal room = w - 2 * kTilePaddingPt;
    if (full) {
        // Shrinks a long title in proportion: 50 wide in a room of 40 gives 8.5 * 40 / 50 = 6.8.
        // At 80 wide it would need 4.25, so it stops at 6.375 and the elision below cuts the rest.
        const qreal natural = QFontMetricsF(titleFont).horizontalAdvance(title);
        if (natural > room)
            titleFont = Typeface::text(
                qMax(kTitleSizePt * kTitleMinimumShare, kTitleSizePt * room / natural), QFont::DemiBold);
    }
    const qreal gripHeight = kGripDotPt + 1;
    const qreal titleHeight = QFontMetricsF(titleFont).height();
    const qreal stack = full ? gripHeight + symbolSide + titleHeight + 2 * kStackSpacingPt : symbolSide;
    qreal y = slot.center().y() - stack / 2;
    if (full) {
        if (dragged || hovered) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.45));
            // Three dots, 4 apart from centre to centre: around x = 100 they start at 95, 99 and
            // 103, each 2 wide.
            for (int dot = -1; dot <= 1; ++dot)
                painter.drawEllipse(
                    QRectF(slot.center().x() + dot * 2 * kGripDotPt - kGripDotPt / 2, y, kGripDotPt, kGripDotPt));
        }
        // The grip's room is kept even when its dots are not drawn, so the symbol and title do not
        // shift as the pointer comes and goes.
        y += gripHeight + kStackSpacingPt;
    }
    QColor tint = section.tint();
    if (!(dragged || hovered || selected))
        tint.setAlphaF(0.8);
    Symbol::paint(painter, section.symbol(), QRectF(slot.center().x() - symbolSide / 2, y, symbolSide, symbolSide),
        symbolSize, tint);
    y += symbolSide + kStackSpacingPt;
    if (full) {
        painter.setFont(titleFont);
        painter.setPen(selected ? QColor(Qt::white) : QColor::fromRgbF(0.68, 0.68, 0.68));
        const QString shown = QFontMetricsF(titleFont).elidedText(title, Qt::ElideRight, room);
        painter.drawText(
            QRectF(slot.left() + kTilePaddingPt, y, room, titleHeight), Qt::AlignHCenter | Qt::AlignTop, shown);
    }
    painter.restore();
}
