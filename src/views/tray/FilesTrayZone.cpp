/*
 * Lays out and paints the tray's drop zone and keeps chips just for the items near the visible
 * span. A change of the item list runs sync(), which updates the header buttons and calls
 * layoutContents(); that sizes the scrolled row for the whole list and calls placeChips(), which
 * scrolling calls directly. placeChips() reuses chips by item id and then tells the controller
 * which items are in range, for their thumbnails. Drags pass through takes(), which decides both
 * the highlight and whether a drop is read and added to the tray.
 */
#include "views/tray/FilesTrayZone.h"

#include "core/RenderMode.h"
#include "model/NotchViewModel.h"
#include "services/DropReader.h"
#include "services/TrayController.h"
#include "views/kit/Ink.h"
#include "views/kit/NotchIconButtonStyle.h"
#include "views/kit/RenderableScrollView.h"
#include "views/kit/StyledButton.h"
#include "views/kit/Symbol.h"
#include "views/kit/Typeface.h"
#include "views/tray/AirDropButton.h"
#include "views/tray/TrayChip.h"
#include "views/tray/TrayColors.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetricsF>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

namespace {

constexpr qreal kTraySymbolPt = 13;
constexpr qreal kTitlePt = 12.5;
constexpr qreal kCountPt = 11;
constexpr qreal kTrashPt = 11;
constexpr qreal kTrashButtonPt = 20;
constexpr qreal kTrashPressScale = 0.86;
constexpr qreal kMinThumbPt = 34;
constexpr qreal kMaxThumbPt = TrayController::kLargestShownPt;
constexpr qreal kHintTitlePt = 12;
constexpr qreal kHintDetailPt = 10.5;
constexpr qreal kHintSpacingPt = 3;
constexpr qreal kRowPadPt = 1;
constexpr qreal kDashPt = 7;
constexpr qreal kGapPt = 5;

QString title()
{
    return QStringLiteral("Files Tray");
}

} // namespace

FilesTrayZone::FilesTrayZone(NotchViewModel &vm, QWidget *parent)
    : QWidget(parent)
    , m_tray(vm.tray())
    , m_thumbnailHold(&m_tray)
{
    setAcceptDrops(!RenderMode::isActive);
    m_target.setOnFrame([this] { update(); });

    m_airDrop = new AirDropButton(m_tray, this);
    m_trash = new StyledButton(ButtonLabel::ofSymbol(QStringLiteral("trash"), kTrashPt, TrayColors::tertiary()),
        std::make_unique<NotchIconButtonStyle>(kTrashButtonPt, kTrashPressScale), this);
    m_trash->setToolTip(QStringLiteral("Empty the tray"));
    connect(m_trash, &QAbstractButton::clicked, this, [this] { m_tray.removeAll(); });

    m_row = new QWidget;
    m_scroll = new RenderableScrollView(Qt::Horizontal, m_row, RenderableScrollView::Indicators::Hidden, this);
    if (QScrollArea *area = m_scroll->scrollArea())
        connect(area->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeChips(); });
    connect(&m_tray, &TrayController::itemsChanged, this, [this] { sync(); });
    // The first fill comes last, as it uses the buttons, the scroll view and the row made above.
    sync();
}

FilesTrayZone::~FilesTrayZone()
{
    // Goes through the QPointer and not m_tray: the pointer turns null if the controller was
    // destroyed first, while the reference would dangle.
    if (m_thumbnailHold)
        m_thumbnailHold->releaseThumbnails(this);
}

qreal FilesTrayZone::thumbFor(qreal contentHeight)
{
    // A content height of 80 gives 80 − 26 − 4 = 50; 60 gives 30, raised to 34; 100 gives 70, cut
    // to 58.
    return std::clamp(contentHeight - kLabelPt - TrayChip::kSpacingPt, kMinThumbPt, kMaxThumbPt);
}

QList<TrayChip *> FilesTrayZone::chips() const
{
    QList<TrayChip *> ordered;
    const QList<TrayItem> &items = m_tray.items();
    // The hash has no order, so the items give it: the walk starts at m_first and ends once it has
    // found as many chips as exist. An item without a chip is passed over, as can happen between a
    // change of the list and the placing that follows.
    for (qsizetype i = m_first; i < items.size() && ordered.size() < m_chips.size(); ++i) {
        if (TrayChip *chip = m_chips.value(items.at(i).id))
            ordered << chip;
    }
    return ordered;
}

QRectF FilesTrayZone::contentsRect() const
{
    // The top is 9 + 20 + 6 = 35. A zone of 400 × 130 leaves contents 372 wide and 130 − 35 − 9 =
    // 86 high.
    const qreal top = kPadYPt + kHeaderHeightPt + kSpacingPt;
    return QRectF(kPadXPt, top, width() - 2 * kPadXPt, height() - top - kPadYPt);
}

void FilesTrayZone::sync()
{
    const bool any = !m_tray.items().isEmpty();
    QList<QUrl> urls;
    urls.reserve(m_tray.items().size());
    for (const TrayItem &item : m_tray.items())
        urls << item.url;
    m_airDrop->setShareable(m_tray.canAirDrop(urls));
    m_airDrop->setVisible(any);
    m_trash->setVisible(any);
    m_scroll->setVisible(any);
    // Needed for an empty tray too: the range is then empty and placeChips() lets the leftover
    // chips go.
    layoutContents();
    update();
}

void FilesTrayZone::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutContents();
}

void FilesTrayZone::layoutContents()
{
    // Header buttons on the right: the pill, then the trash button at the edge.
    const qreal headerMid = kPadYPt + kHeaderHeightPt / 2;
    const QSize trash = m_trash->sizeHint();
    const qreal trashX = width() - kPadXPt - trash.width();
    m_trash->setGeometry(
        int(std::round(trashX)), int(std::round(headerMid - trash.height() / 2.0)), trash.width(), trash.height());
    const QSize pill = m_airDrop->sizeHint();
    m_airDrop->setGeometry(int(std::round(trashX - kSpacingPt - pill.width())),
        int(std::round(headerMid - pill.height() / 2.0)), pill.width(), pill.height());

    // The chips keep room above their pictures for the remove button that sticks out, so the
    // row reaches that far into the spacing under the header.
    const QRectF contents = contentsRect();
    m_scroll->setGeometry(contents.adjusted(0, -TrayChip::kRemoveOffsetPt, 0, 0).toAlignedRect());
    const qsizetype count = m_tray.items().size();
    // Each stride includes a gap, but none follows the last chip, so one is taken off: three chips
    // at a stride of 70 need 2 + 210 − 10 = 202. An empty tray is set to 0, since the formula
    // would give −8.
    const int rowWidth = count == 0 ? 0 : int(std::ceil(2 * kRowPadPt + count * chipStride() - kChipSpacingPt));
    // As wide as the whole list needs, though few items have chips, so that the scroll range
    // covers them all.
    m_row->setFixedSize(rowWidth, m_scroll->height());
    placeChips();
}

int FilesTrayZone::chipStride() const
{
    const qreal thumb = thumbFor(contentsRect().height());
    // A whole number, because the row's width, the visible range and the chips' positions are all
    // multiples of it; rounding each position separately would let them drift apart along a long
    // row.
    return int(std::round(thumb + TrayChip::kSideExtraPt + kChipSpacingPt));
}

void FilesTrayZone::placeChips()
{
    const QList<TrayItem> &items = m_tray.items();
    const qreal thumb = thumbFor(contentsRect().height());
    const int stride = chipStride();
    // The view's span of the row, and a view's width on either side, so a wheel turn or a
    // slow scroll finds its chips made.
    const QScrollArea *area = m_scroll->scrollArea();
    const int left = area ? area->horizontalScrollBar()->value() : 0;
    const int span = qMax(m_scroll->width(), 1);
    // For a view 300 wide, a stride of 70 and an offset of 700, first is (700 − 300 − 1) / 70 = 5
    // and last is (700 + 600) / 70 + 1 = 19, so items 5 to 18 get chips. Near the start the
    // numerator is negative and the clamp gives 0. Clamping last to at least first keeps the range
    // from turning negative when the offset lies past a list that has just shrunk.
    const qsizetype first = std::clamp<qsizetype>((left - span - int(kRowPadPt)) / stride, 0, items.size());
    const qsizetype last = std::clamp<qsizetype>((left + 2 * span) / stride + 1, first, items.size());

    QHash<QUuid, TrayChip *> kept;
    kept.reserve(last - first);
    for (qsizetype i = first; i < last; ++i) {
        const TrayItem &item = items.at(i);
        // Taking a reused chip out of m_chips means that what is left after the loop is exactly
        // the chips that are out of range or whose items have gone.
        TrayChip *chip = m_chips.take(item.id);
        if (!chip) {
            chip = new TrayChip(item, m_tray, thumb, kLabelPt, m_row);
        } else {
            if (!(chip->item() == item))
                chip->setItem(item);
            // The label height is the same constant on each call, so the width alone shows that
            // the picture size has changed.
            if (chip->chipSize().width() != thumb + TrayChip::kSideExtraPt)
                chip->setSizes(thumb, kLabelPt);
        }
        // Placed by the item's index in the whole list, not among the chips made: with a stride of
        // 70, item 5 sits at 1 + 5 × 70 = 351.
        chip->move(int(std::round(kRowPadPt)) + int(i) * stride, 0);
        chip->show();
        kept.insert(item.id, chip);
    }
    for (TrayChip *gone : std::as_const(m_chips)) {
        // Hidden now and deleted later: this can run in answer to a click on a chip's own remove
        // button, and deleting at once would destroy the chip while its handler is still running.
        gone->hide();
        gone->deleteLater();
    }
    // The map and m_first change together, before the thumbnails are asked for, so a nested call
    // finds the finished state and can reuse these chips.
    m_chips.swap(kept);
    m_first = first;
    // Last: new pictures may republish the list, which places the chips again.
    if (m_thumbnailHold)
        m_thumbnailHold->showThumbnails(this, items.mid(first, last - first));
}

void FilesTrayZone::setTargeted(bool targeted)
{
    // A drag reports each move, and without this return every one of them would start the ease
    // again.
    if (targeted == m_targeted)
        return;
    m_targeted = targeted;
    m_target.easeTo(targeted ? 1 : 0, Animator::easeOut(), kTargetMs);
}

bool FilesTrayZone::takes(const QDropEvent &event) const
{
    // Our own chips dragged about are not new files; the pill takes no drops.
    if (RenderMode::isActive || event.source() || !DropReader::accepts(event))
        return false;
    // The pill is hidden while the tray is empty, and its place then takes drops like the rest of
    // the zone.
    return !(m_airDrop->isVisible() && m_airDrop->geometry().contains(event.position().toPoint()));
}

void FilesTrayZone::dragEnterEvent(QDragEnterEvent *event)
{
    // QDragEnterEvent derives from QDragMoveEvent, so entering is judged and highlighted just as a
    // move is.
    dragMoveEvent(event);
}

void FilesTrayZone::dragMoveEvent(QDragMoveEvent *event)
{
    const bool taken = takes(*event);
    if (taken)
        event->acceptProposedAction();
    else
        event->ignore();
    setTargeted(taken);
}

void FilesTrayZone::dragLeaveEvent(QDragLeaveEvent *)
{
    setTargeted(false);
}

void FilesTrayZone::dropEvent(QDropEvent *event)
{
    // Qt sends no leave event after a drop, so the highlight is put out here, whether or not the
    // drop is taken.
    setTargeted(false);
    if (!takes(*event)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    TrayController *tray = &m_tray;
    QObject *context = this;
    // Works in two steps: the event's data becomes a payload, and a payload that is not empty
    // becomes file URLs for the tray. The last callback captures just the controller, so it
    // touches no member of this widget.
    DropReader::readAsync(*event, window()->windowHandle(), this, [tray, context](const DropReader::Payload &payload) {
        if (!payload.isEmpty())
            DropReader::fileUrlsAsync(payload, context, [tray](const QList<QUrl> &files) { tray->add(files); });
    });
}

void FilesTrayZone::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    // The frame: the fill brightens and the dashed border turns blue and thicker while targeted.
    const qreal t = m_target.value();
    const qreal line = 1.5 + 0.5 * t;
    painter.setPen(Qt::NoPen);
    painter.setBrush(Ink::primary(0.02 + 0.03 * t));
    painter.drawRoundedRect(QRectF(rect()), kRadiusPt, kRadiusPt);
    QPen dashes(Animator::mix(Ink::primary(0.12), TrayColors::trayBlue(), t), line, Qt::CustomDashLine, Qt::FlatCap,
        Qt::MiterJoin);
    dashes.setMiterLimit(10);
    // QPen counts dashes in pen widths, hence the division: 7 / 1.5 ≈ 4.67 at rest and 7 / 2 = 3.5
    // when targeted both draw dashes 7 long, so the pattern keeps its lengths as the line
    // thickens.
    dashes.setDashPattern({kDashPt / line, kGapPt / line});
    painter.setPen(dashes);
    painter.setBrush(Qt::NoBrush);
    // A stroke is centred on its path, so the path moves in by half the width to keep the border
    // inside the widget. At a width of 2 that is 1, with the radius cut from 20 to 19 to keep the
    // corners concentric.
    const qreal inset = line / 2;
    painter.drawRoundedRect(
        QRectF(rect()).adjusted(inset, inset, -inset, -inset), kRadiusPt - inset, kRadiusPt - inset);

    // Header, tinted tray blue as a whole.
    const QRectF header(kPadXPt, kPadYPt, width() - 2 * kPadXPt, kHeaderHeightPt);
    const qreal symbolSide = Symbol::side(kTraySymbolPt);
    Symbol::paint(painter, QStringLiteral("tray"),
        QRectF(header.left(), header.center().y() - symbolSide / 2, symbolSide, symbolSide), kTraySymbolPt,
        TrayColors::trayBlue());
    qreal x = header.left() + symbolSide + kSpacingPt;
    const QFont titleFont = Typeface::text(kTitlePt, QFont::Bold);
    painter.setFont(titleFont);
    painter.setPen(TrayColors::trayBlue());
    painter.drawText(
        QRectF(x, header.top(), header.width(), header.height()), Qt::AlignLeft | Qt::AlignVCenter, title());
    x += QFontMetricsF(titleFont).horizontalAdvance(title()) + kSpacingPt;
    const int count = int(m_tray.items().size());
    if (count > 0) {
        painter.setFont(Typeface::digits(kCountPt, QFont::DemiBold));
        painter.setPen(TrayColors::tertiary());
        painter.drawText(QRectF(x, header.top(), header.width(), header.height()), Qt::AlignLeft | Qt::AlignVCenter,
            QString::number(count));
        // With items there is no hint, and the chips are child widgets that paint themselves.
        return;
    }

    // The hint, centred in the contents.
    const QFont hintTitle = Typeface::text(kHintTitlePt, QFont::Medium);
    const QFont hintDetail = Typeface::text(kHintDetailPt);
    const qreal titleHeight = QFontMetricsF(hintTitle).height();
    const qreal detailHeight = QFontMetricsF(hintDetail).height();
    const QRectF contents = contentsRect();
    qreal y = contents.center().y() - (titleHeight + kHintSpacingPt + detailHeight) / 2;
    painter.setFont(hintTitle);
    painter.setPen(TrayColors::secondary());
    painter.drawText(QRectF(contents.left(), y, contents.width(), titleHeight), Qt::AlignCenter,
        QStringLiteral("Drop files on the notch"));
    y += titleHeight + kHintSpacingPt;
    painter.setFont(hintDetail);
    painter.setPen(TrayColors::tertiary());
    painter.drawText(QRectF(contents.left(), y, contents.width(), detailHeight), Qt::AlignCenter,
        QStringLiteral("They stay here until you take them out."));
}
