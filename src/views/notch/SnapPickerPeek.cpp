/*
 * Draws the snap layouts as a row of clickable thumbnails and keeps the view model told where each
 * cell lies. The highlight flows down: a change in the model reaches the thumbnails, which ease
 * their cells between plain and lit. Clicks flow up: a thumbnail finds the cell under the release,
 * and the picker makes it the highlight and ends the snap. The frames are worked out again on
 * layout, on show and when a watched ancestor moves, and are sent on only when they differ.
 */
#include "views/notch/SnapPickerPeek.h"

#include "core/Coordinates.h"
#include "views/kit/Animator.h"
#include "views/kit/ContinuousShape.h"
#include "views/kit/Ink.h"
#include "views/kit/KitLabel.h"
#include "views/kit/Typeface.h"
#include "views/notch/NotchViewing.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace {

// Tolerance for a zone's outer edges: a fraction that rounding leaves just off 0 or 1 still counts
// as the thumbnail's border.
constexpr qreal kEdge = 0.0001;

} // namespace

// Thumbnail -------------------------------------------------------------------------------

SnapTemplateThumb::SnapTemplateThumb(
    SnapTemplate layout, std::optional<SnapZoneRef> highlight, bool reportsFrames, Tap onTap, QWidget *parent)
    : QWidget(parent)
    , m_layout(layout)
    , m_reportsFrames(reportsFrames)
    , m_onTap(std::move(onTap))
{
    setAttribute(Qt::WA_TranslucentBackground);
    for (const SnapZone &zone : snapZones(layout)) {
        auto animator = std::make_shared<Animator>(0);
        animator->setOnFrame([this] { update(); });
        m_lit.insert(zone.id, animator);
    }
    m_highlight = highlight;
    // The first state is jumped to, not eased, so a thumbnail built while one of its cells is
    // highlighted opens with that cell lit.
    for (const SnapZone &zone : snapZones(layout))
        m_lit.value(zone.id)->jumpTo(highlight == SnapZoneRef {layout, zone} ? 1 : 0);
}

SnapTemplateThumb::~SnapTemplateThumb() = default;

// Each thumbnail gets the picker's one shared highlight, which may name a zone of another layout.
// The comparison includes the layout, so in that case, or with no highlight, its cells all head
// for 0.
void SnapTemplateThumb::setHighlight(const std::optional<SnapZoneRef> &highlight)
{
    if (highlight == m_highlight)
        return;
    m_highlight = highlight;
    for (const SnapZone &zone : snapZones(m_layout)) {
        const double target = highlight == SnapZoneRef {m_layout, zone} ? 1 : 0;
        Animator &lit = *m_lit.value(zone.id);
        // A cell already heading for this target is left alone, so its ease isn't restarted;
        // moving the highlight within a layout touches just the two cells involved.
        if (lit.target() != target)
            lit.easeTo(target, Animator::easeOut(), kHighlightMs);
    }
}

// Only inner edges give up kCellGap. In an 84 × 48 thumbnail a left half (0, 0, 0.5, 1) spans x 0
// to 40.5 and the right half starts at 42 + 1.5 = 43.5, which leaves the 3 pt between them.
QRectF SnapTemplateThumb::cellRect(const SnapZone &zone, QSizeF size)
{
    const QRectF &u = zone.unit;
    const qreal left = u.left() <= kEdge ? 0 : kCellGap;
    const qreal top = u.top() <= kEdge ? 0 : kCellGap;
    const qreal right = u.right() >= 1 - kEdge ? 0 : kCellGap;
    const qreal bottom = u.bottom() >= 1 - kEdge ? 0 : kCellGap;
    return QRectF(size.width() * u.left() + left, size.height() * u.top() + top,
        size.width() * u.width() - (left + right), size.height() * u.height() - (top + bottom));
}

void SnapTemplateThumb::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor plain = QColor::fromRgbF(0.17, 0.17, 0.17);
    for (const SnapZone &zone : snapZones(m_layout)) {
        const qreal lit = m_lit.value(zone.id)->value();
        const QRectF cell = cellRect(zone);
        const QPainterPath shape = ContinuousShape::roundedRect(cell, kCellRadius);
        painter.fillPath(shape, Animator::mix(plain, Ink::accent(), lit));
        // The 1 pt line is stroked on the cell's own outline, as the design draws it.
        painter.strokePath(shape, QPen(QColor::fromRgbF(1, 1, 1, 0.05 + (0.18 - 0.05) * lit), 1));
    }
}

// The release position picks the cell, not the press. A release in the gap between cells, or
// outside the thumbnail, matches none and does nothing.
void SnapTemplateThumb::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_onTap || event->button() != Qt::LeftButton)
        return;
    // The whole cell rectangle takes the click, not only its rounded shape.
    for (const SnapZone &zone : snapZones(m_layout)) {
        if (Coordinates::holds(cellRect(zone), event->position())) {
            m_onTap(SnapZoneRef {m_layout, zone});
            return;
        }
    }
}

// Picker ----------------------------------------------------------------------------------

SnapPickerPeek::SnapPickerPeek(NotchViewModel &vm, SnapPickerSpace space, QWidget *parent)
    : QWidget(parent)
    , m_vm(vm)
    , m_space(std::move(space))
{
    setAttribute(Qt::WA_TranslucentBackground);
    const QColor captionColor = Ink::secondary();
    for (SnapTemplate layout : allSnapTemplates()) {
        auto *thumb = new SnapTemplateThumb(
            layout, vm.snapHighlight(), true,
            [this](const SnapZoneRef &ref) {
                // Must come before endWindowSnap, which is given no zone: the clicked cell has to
                // be the model's highlight by then.
                m_vm.setSnapHighlight(ref);
                m_vm.endWindowSnap(true);
            },
            this);
        thumb->setFixedSize(kThumbSize);
        m_thumbs << thumb;
        auto *caption = new KitLabel(snapTemplateTitle(layout), Typeface::text(kCaptionPt, QFont::Medium), captionColor,
            KitLabel::Wrap::No, this);
        // No layout manages the captions, so they take their size here; place() centres them by
        // this width and sizeHint() reads the height.
        caption->adjustSize();
        m_captions << caption;
    }
    NotchViewing::observe(vm, this, [this] {
        for (SnapTemplateThumb *thumb : std::as_const(m_thumbs))
            thumb->setHighlight(m_vm.snapHighlight());
    });
    place();
}

// Below the notch this comes to 12 + 48 + 6 + 12 = 78 pt plus one caption's height. The first
// caption speaks for the rest, as they share a font and don't wrap.
QSize SnapPickerPeek::sizeHint() const
{
    const qreal caption = m_captions.isEmpty() ? 0 : m_captions.first()->height();
    const qreal height = m_vm.geometry().notchHeight + kRowTopBelowNotch + kThumbSize.height() + kCaptionSpacing
        + caption + kBottomSpace;
    return {int(kRowWidth), int(std::ceil(height))};
}

void SnapPickerPeek::resizeEvent(QResizeEvent *)
{
    place();
}

void SnapPickerPeek::place()
{
    // The row is centred in whatever width the peek is given.
    const qreal top = m_vm.geometry().notchHeight + kRowTopBelowNotch;
    // At the hinted width of 504 the first thumbnail sits at x = 18 and the next at 18 + 84 + 12 =
    // 114; at 600 the row starts 48 further right, at 66.
    qreal x = (width() - kRowWidth) / 2 + kRowPadding;
    for (int i = 0; i < m_thumbs.size(); ++i) {
        m_thumbs[i]->move(int(std::round(x)), int(std::round(top)));
        QWidget *caption = m_captions[i];
        const qreal captionX = x + (kThumbSize.width() - caption->width()) / 2.0;
        caption->move(int(std::round(captionX)), int(std::round(top + kThumbSize.height() + kCaptionSpacing)));
        x += kThumbSize.width() + kItemSpacing;
    }
    report();
}

// QWidget::mapTo needs an ancestor as its target, so a space widget that isn't one yet gives way
// to the window. A space with a widget must also carry an origin function. With an origin of (100,
// 0), a cell at (300, 46) in the widget is reported at (200, 46).
QHash<SnapZoneRef, QRectF> SnapPickerPeek::cellFrames() const
{
    QHash<SnapZoneRef, QRectF> frames;
    const QWidget *space = m_space.widget && m_space.widget->isAncestorOf(this) ? m_space.widget : nullptr;
    for (const SnapTemplateThumb *thumb : m_thumbs) {
        for (const SnapZone &zone : snapZones(thumb->layout())) {
            const QRectF cell = thumb->cellRect(zone);
            const QPointF origin = space ? thumb->mapTo(space, cell.topLeft()) - m_space.origin()
                                         : thumb->mapTo(window(), cell.topLeft());
            frames.insert(SnapZoneRef {thumb->layout(), zone}, QRectF(origin, cell.size()));
        }
    }
    return frames;
}

void SnapPickerPeek::report()
{
    const QHash<SnapZoneRef, QRectF> frames = cellFrames();
    if (frames == m_reported)
        return;
    m_reported = frames;
    m_vm.setSnapZoneFrames(frames);
}

void SnapPickerPeek::showEvent(QShowEvent *)
{
    // The cells move within the panel whenever anything between them and it moves (the
    // content slot while the shape grows), so watch every ancestor up to the panel.
    for (QWidget *ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        // Runs again on each show; Qt holds a filter object once per watched object, so repeats
        // don't multiply the calls.
        ancestor->installEventFilter(this);
        if (ancestor == m_space.widget)
            break;
    }
    // When PeekView builds the picker, the constructor's report runs before there is a parent, so
    // its frames are relative to the picker itself. This one replaces them.
    report();
}

// Only listens: the event goes on to the ancestor as usual. Qt has already applied the new
// geometry when it sends a move or resize, so the frames read here are current.
bool SnapPickerPeek::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
        report();
    return QWidget::eventFilter(watched, event);
}
