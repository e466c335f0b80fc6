/*
 * Keeps a widget for each visible section that has one, lays the sections out in a centred row,
 * and paints the rest itself: a note in the slot of a section without a widget, and the symbol and
 * text of the empty state. refresh() matches widgets, dividers and the choose button to the view
 * model, then place() works out the slots and stores them in m_frames, which paintEvent() reads. A
 * resize or a child's layout request runs place() alone. Apart from that, an event filter on the
 * parent paints the sections' underlays whenever the parent is painted.
 */
#include "views/notch/NookBody.h"

#include "model/NotchViewModel.h"
#include "services/Settings.h"
#include "views/kit/Ink.h"
#include "views/kit/StyledButton.h"
#include "views/kit/SurfaceButtonStyle.h"
#include "views/kit/Symbol.h"
#include "views/kit/Typeface.h"
#include "views/kit/VerticalHairline.h"
#include "views/notch/NotchContent.h"
#include "views/notch/NotchViewing.h"
#include "views/notch/SectionUnderlay.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace {

// Equal to kMinNookHeight less kBodyInsets (110 - 20), so the height does not jump where
// rowHeight() leaves the fallback.
constexpr qreal kFallbackRowHeight = 90;
constexpr qreal kEmptyPt = 13;

const QString kEmptySymbol = QStringLiteral("square.grid.2x2");
const QString kEmptyText = QStringLiteral("No widgets");

// place() measures the text with this font and paintEvent() draws with it; two different fonts
// would let the text and the button drift apart.
QFont emptyFont()
{
    return Typeface::text(kEmptyPt, QFont::Medium);
}

} // namespace

NookBody::NookBody(NotchViewModel &vm, QWidget *parent)
    : QWidget(parent)
    , m_vm(vm)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    NotchViewing::observe(vm, this, [this] { refresh(); });
    refresh();
    // The base constructor sets this parent before NookBody::event() can be reached, so the filter
    // is installed by hand; event() sees to later parents.
    if (parent)
        parent->installEventFilter(this);
}

// Also moves the paint filter along with the body: ParentAboutToChange comes while parentWidget()
// is still the old holder, ParentChange once it is the new one.
bool NookBody::event(QEvent *event)
{
    // A section whose need changed (its header's words) asks for the row again.
    if (event->type() == QEvent::LayoutRequest)
        place();
    // The sections' underlays are painted on whatever holds the body.
    if (event->type() == QEvent::ParentAboutToChange && parentWidget())
        parentWidget()->removeEventFilter(this);
    else if (event->type() == QEvent::ParentChange && parentWidget())
        parentWidget()->installEventFilter(this);
    return QWidget::event(event);
}

bool NookBody::eventFilter(QObject *watched, QEvent *event)
{
    // This runs ahead of the parent's own paintEvent, so whatever the parent paints there lies
    // over the underlay. The painter has to be gone by the end of this block, because the event is
    // then passed on and the parent may open its own. Moving the origin to pos() lets the
    // underlays be painted in the body's coordinates.
    if (event->type() == QEvent::Paint && watched == parentWidget()) {
        // An underlay (the music tile's glow) spreads past the body's edges, which would cut
        // it, so it is painted on the parent, under the body.
        QPainter painter(parentWidget());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(pos());
        SectionUnderlay::paintChildren(painter, *this);
    }
    return QWidget::eventFilter(watched, event);
}

void NookBody::paintNotBuilt(QPainter &painter, const QRectF &frame, const QString &symbolName, const QString &title)
{
    const QFont titleFont = Typeface::text(kNotBuiltTitlePt, QFont::DemiBold);
    const QFont note = Typeface::text(kNotBuiltNotePt);
    const qreal symbol = Symbol::side(kNotBuiltSymbolPt);
    const qreal titleH = QFontMetricsF(titleFont).height();
    const qreal noteH = QFontMetricsF(note).height();
    // Symbol, gap, title and note are centred as one block, with the note directly under the
    // title. Only the width is held to the frame, by eliding; a frame lower than the block is
    // overrun equally above and below.
    const qreal block = symbol + kNotBuiltSpacing + titleH + noteH;
    qreal y = frame.center().y() - block / 2;
    Symbol::paint(painter, symbolName, QRectF(frame.center().x() - symbol / 2, y, symbol, symbol), kNotBuiltSymbolPt,
        Ink::groove());
    y += symbol + kNotBuiltSpacing;
    const int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine;
    painter.setFont(titleFont);
    painter.setPen(Ink::faint());
    const QRectF titleRect(frame.left(), y, frame.width(), titleH);
    painter.drawText(titleRect, flags, QFontMetricsF(titleFont).elidedText(title, Qt::ElideRight, frame.width()));
    painter.setFont(note);
    painter.setPen(Ink::groove());
    painter.drawText(QRectF(frame.left(), y + titleH, frame.width(), noteH), flags,
        QFontMetricsF(note).elidedText(kNotBuiltText, Qt::ElideRight, frame.width()));
}

qreal NookBody::rowHeight(double nookHeight)
{
    // Not a number, like anything under the minimum, gives the smallest row.
    if (!(nookHeight >= kMinNookHeight))
        return kFallbackRowHeight;
    // A stored 150 gives 130, and anything from 220 up gives 200.
    return qMin<qreal>(nookHeight, kMaxNookHeight) - kBodyInsets;
}

// Whole widths matter to fitted(), whose running sum keeps the total only if it starts from whole
// numbers. Three cells at a scale of 1.1 are 151.8, so 152.
qreal NookBody::sectionWidth(int cells, qreal scale)
{
    return std::round(cells * kCellWidth * scale);
}

// Widths 138, 92, 184 with needs 150, 60, 100 lack 12 and have 32 + 84 = 116 to spare. The first
// becomes 150. The second gives 3.31 and is rounded from 88.69 to 89; the running sum then reaches
// 264, so the third gets 264 - 89 = 175. The total stays 414.
QList<qreal> NookBody::fitted(const QList<qreal> &widths, const QList<qreal> &needs)
{
    qreal missing = 0, spare = 0;
    for (qsizetype i = 0; i < widths.size(); ++i) {
        const qreal need = std::ceil(needs.value(i));
        if (widths[i] < need)
            missing += need - widths[i];
        else
            spare += widths[i] - need;
    }
    // Past this line `spare` is at least `missing` and above zero, so the division below is sound
    // and no giver falls below its own need before rounding.
    if (missing <= 0 || spare < missing)
        return widths;
    // The givers' new widths rounded along their running sum, so the row's total holds.
    QList<qreal> result = widths;
    qreal exact = 0, placed = 0;
    for (qsizetype i = 0; i < widths.size(); ++i) {
        const qreal need = std::ceil(needs.value(i));
        if (widths[i] < need) {
            result[i] = need;
            continue;
        }
        exact += widths[i] - (widths[i] - need) * missing / spare;
        result[i] = std::round(exact) - placed;
        placed += result[i];
    }
    return result;
}

// Leaves out dividers that no longer exist, so positions in this list need not match m_dividers.
QList<VerticalHairline *> NookBody::dividers() const
{
    QList<VerticalHairline *> list;
    for (const QPointer<VerticalHairline> &divider : m_dividers) {
        if (divider)
            list << divider;
    }
    return list;
}

void NookBody::refresh()
{
    const QList<NookSection> sections = m_vm.visibleSections();
    // Set outside the comparison below: a first refresh without sections finds both lists empty
    // and equal, yet still needs the button.
    m_emptyState = sections.isEmpty();
    if (sections != m_sections) {
        m_sections = sections;
        // Widgets of sections that left go; the others stay, whatever their new place.
        for (auto it = m_widgets.begin(); it != m_widgets.end();) {
            if (!sections.contains(it.key())) {
                delete it.value().data();
                it = m_widgets.erase(it);
            } else {
                ++it;
            }
        }
        for (NookSection section : sections) {
            if (m_widgets.contains(section))
                continue;
            QWidget *widget = NotchContent::makeSection(m_vm, section);
            if (widget) {
                widget->setParent(this);
                widget->show();
            }
            // A null widget is stored too. It marks the section as already asked for, so later
            // refreshes do not try again while it stays visible, and it makes paintEvent() draw
            // the note.
            m_widgets.insert(section, widget);
        }
        const int dividers = qMax<int>(0, int(sections.size()) - 1);
        while (m_dividers.size() > dividers)
            delete m_dividers.takeLast().data();
        while (m_dividers.size() < dividers) {
            auto *divider = new VerticalHairline(this);
            divider->show();
            m_dividers << divider;
        }
    }
    if (m_emptyState && !m_choose) {
        m_choose = new StyledButton(
            ButtonLabel::ofText(QStringLiteral("Choose Widgets")), std::make_unique<SurfaceButtonStyle>(), this);
        connect(m_choose, &QAbstractButton::clicked, this, [] { NotchContent::showSettings(); });
        m_choose->show();
    } else if (!m_emptyState && m_choose) {
        // Deleting clears the QPointer, so the next empty state makes a new button.
        delete m_choose.data();
    }
    // A hidden divider keeps its place, so switching dividers off moves no widget.
    for (VerticalHairline *divider : dividers())
        divider->setVisible(m_vm.settings().showDividers());
    place();
    update();
}

void NookBody::resizeEvent(QResizeEvent *)
{
    place();
}

void NookBody::place()
{
    // Cleared before the empty state returns, so no old slot is reported or painted there.
    m_frames.clear();
    if (m_emptyState) {
        if (!m_choose)
            return;
        // Symbol, text and button in one centred line.
        const qreal symbol = Symbol::side(kEmptyPt);
        const qreal text = QFontMetricsF(emptyFont()).horizontalAdvance(kEmptyText);
        const QSize button = m_choose->sizeHint();
        const qreal line = symbol + kEmptySpacing + text + kEmptySpacing + button.width();
        // The button comes last in the line; paintEvent() repeats this sum to put the symbol and
        // text before it, so both must change together.
        const qreal x = (width() - line) / 2 + symbol + kEmptySpacing + text + kEmptySpacing;
        m_choose->setGeometry(
            int(std::round(x)), int(std::round((height() - button.height()) / 2.0)), button.width(), button.height());
        return;
    }
    const qreal scale = m_vm.nookWidthScale();
    const qreal rowH = rowHeight(m_vm.settings().nookHeight());
    QList<qreal> widths, needs;
    for (NookSection section : std::as_const(m_sections)) {
        widths << sectionWidth(m_vm.settings().cells(section), scale);
        const QWidget *widget = m_widgets.value(section);
        // A widget without a minimum size hint reports -1, which becomes 0 and asks for nothing.
        needs << (widget ? qMax(0, widget->minimumSizeHint().width()) : 0);
    }
    widths = fitted(widths, needs);
    qreal total = kGap * (m_sections.size() - 1);
    for (qreal w : std::as_const(widths))
        total += w;
    // The row is centred: spare width is shared equally on both sides.
    qreal x = (width() - total) / 2;
    const qreal y = (height() - rowH) / 2;
    for (int i = 0; i < m_sections.size(); ++i) {
        const QRectF frame(x, y, widths[i], rowH);
        // The slot is kept unrounded, while the widget gets whole pixels.
        m_frames.append({m_sections[i], frame});
        if (QWidget *widget = m_widgets.value(m_sections[i]))
            widget->setGeometry(frame.toRect());
        x += widths[i];
        if (i < m_dividers.size() && m_dividers[i]) {
            // The hairline sits 6 past the section and is 1 wide; with 6 more after it the next
            // section starts 13 on, which is the kGap counted in `total`.
            m_dividers[i]->setGeometry(QRectF(x + kDividerSpace, y, 1, rowH).toRect());
            x += kGap;
        }
    }
}

void NookBody::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (const auto &[section, frame] : std::as_const(m_frames)) {
        if (!m_widgets.value(section))
            paintNotBuilt(painter, frame, section.symbol(), section.title());
    }
    if (!m_emptyState || !m_choose)
        return;
    const qreal symbol = Symbol::side(kEmptyPt);
    const qreal text = QFontMetricsF(emptyFont()).horizontalAdvance(kEmptyText);
    const qreal line = symbol + kEmptySpacing + text + kEmptySpacing + m_choose->sizeHint().width();
    const qreal x = (width() - line) / 2;
    const qreal midY = height() / 2.0;
    Symbol::paint(painter, kEmptySymbol, QRectF(x, midY - symbol / 2, symbol, symbol), kEmptyPt, Ink::faint());
    painter.setFont(emptyFont());
    painter.setPen(Ink::secondary());
    painter.drawText(QRectF(x + symbol + kEmptySpacing, 0, text + 1, height()),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, kEmptyText);
}
