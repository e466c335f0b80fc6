#include "views/clipboard/ClipboardWidget.h"

#include "services/ClipboardController.h"
#include "views/clipboard/ClipboardRow.h"
#include "views/kit/ElidedLine.h"
#include "views/kit/Ink.h"
#include "views/kit/KitLabel.h"
#include "views/kit/NotchIconButtonStyle.h"
#include "views/kit/RenderableScrollView.h"
#include "views/kit/RowBatches.h"
#include "views/kit/StyledButton.h"
#include "views/kit/Symbol.h"
#include "views/kit/Typeface.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace {

constexpr qreal kHeaderInsetPt = 4;
constexpr qreal kClearButtonPt = 18;
constexpr qreal kClearPressedScale = 0.86;
constexpr qreal kBadgeSpacingPt = 2;
// Between the title and what sits at the header's right.
constexpr qreal kTitleSpacingPt = 6;
constexpr qreal kBadgeSymbolPt = 8;
constexpr qreal kBadgeDigitsPt = 9;
constexpr qreal kEmptySymbolPt = 19;

QFont titleFont()
{
    return Typeface::text(11, QFont::DemiBold);
}

QString title()
{
    return QStringLiteral("Clipboard");
}

QColor secondaryText()
{
    return Ink::glass ? Ink::primary(0.6) : Ink::secondary();
}

QColor tertiaryText()
{
    return Ink::glass ? Ink::primary(0.3) : Ink::faint();
}

} // namespace

ClipboardWidget::ClipboardWidget(NotchViewModel &, QWidget *parent)
    : QWidget(parent)
    , m_clipboard(ClipboardController::shared())
{
    m_clear = new StyledButton(ButtonLabel::ofSymbol(QStringLiteral("trash"), 10, tertiaryText()),
        std::make_unique<NotchIconButtonStyle>(kClearButtonPt, kClearPressedScale), this);
    connect(m_clear, &QAbstractButton::clicked, this, [this] { m_clipboard.clear(); });
    m_notice = new KitLabel(m_clipboard.notice(), Typeface::text(10.5), secondaryText(), KitLabel::Wrap::Yes, this);
    m_notice->setToolTip(m_clipboard.notice());
    m_notice->setVisible(!m_clipboard.notice().isEmpty());
    m_column = new QWidget;
    auto *layout = new QVBoxLayout(m_column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(kRowSpacingPt));
    layout->setAlignment(Qt::AlignTop);
    m_scroll = new RenderableScrollView(Qt::Vertical, m_column, RenderableScrollView::Indicators::Hidden, this);
    m_batches = new RowBatches(*m_scroll, [this] { sync(); });
    connect(&m_clipboard, &ClipboardController::entriesChanged, this, [this] { sync(); });
    sync();
}

bool ClipboardWidget::showsEmptyState() const
{
    return m_clipboard.entries().isEmpty();
}

qreal ClipboardWidget::leastTitleWidth()
{
    // The title names the tab and is never cut for the badge or the trash button.
    return QFontMetricsF(titleFont()).horizontalAdvance(title());
}

QSize ClipboardWidget::minimumSizeHint() const
{
    return QSize(int(std::ceil(2 * (kPaddingPt + kHeaderInsetPt) + leastTitleWidth())), 0);
}

bool ClipboardWidget::showsPinBadge() const
{
    // A narrow header keeps a few letters of its title rather than the count of pins.
    return m_clipboard.pinnedCount() >= 1
        && badgeRight() - pinBadgeWidth() - kTitleSpacingPt - headerRect().left() >= leastTitleWidth();
}

bool ClipboardWidget::hasRoomForClear() const
{
    // The title names the tab: the trash button gives way before the title goes.
    return headerRect().width() - kClearButtonPt - kTitleSpacingPt >= leastTitleWidth();
}

qreal ClipboardWidget::badgeRight() const
{
    // Left of the trash button, while it shows.
    const QRectF header = headerRect();
    return m_clear->isHidden() ? header.right() : header.right() - kClearButtonPt - kTitleSpacingPt;
}

qreal ClipboardWidget::pinBadgeWidth() const
{
    const QString count = QString::number(m_clipboard.pinnedCount());
    const qreal digits = QFontMetricsF(Typeface::digits(kBadgeDigitsPt, QFont::Bold)).horizontalAdvance(count);
    return Symbol::side(kBadgeSymbolPt) + kBadgeSpacingPt + digits;
}

QRectF ClipboardWidget::headerRect() const
{
    return QRectF(
        kPaddingPt + kHeaderInsetPt, kPaddingPt, width() - 2 * (kPaddingPt + kHeaderInsetPt), kHeaderHeightPt);
}

QRectF ClipboardWidget::bodyRect() const
{
    const qreal top = kPaddingPt + kHeaderHeightPt + kStackSpacingPt;
    return QRectF(kPaddingPt, top, width() - 2 * kPaddingPt, std::max<qreal>(0, height() - top - kPaddingPt));
}

qreal ClipboardWidget::titleRight() const
{
    if (showsPinBadge())
        return pinBadgeRect().left() - kTitleSpacingPt;
    return badgeRight();
}

QRectF ClipboardWidget::pinBadgeRect() const
{
    if (!showsPinBadge())
        return {};
    const QRectF header = headerRect();
    const qreal width = pinBadgeWidth();
    return QRectF(badgeRight() - width, header.top(), width, header.height());
}

void ClipboardWidget::sync()
{
    const QList<ClipboardEntry> sorted = m_clipboard.sorted();
    auto *layout = static_cast<QVBoxLayout *>(m_column->layout());
    // The column is laid out once for all the rows, not again for each row shown or hidden (a
    // long history has hundreds).
    layout->setEnabled(false);
    // A row whose entry is unchanged stays: one copy makes one row, whatever the history holds.
    QHash<QUuid, ClipboardRow *> standing;
    for (ClipboardRow *row : std::as_const(m_rows)) {
        layout->removeWidget(row);
        // A stored history may repeat an id: a second row of it is not kept.
        if (standing.contains(row->entry().id)) {
            row->hide();
            row->deleteLater();
            continue;
        }
        standing.insert(row->entry().id, row);
    }
    m_rows.clear();
    // Only the rows a person can reach soon are made (RowBatches makes more on scrolling).
    m_batches->setTotal(int(sorted.size()));
    for (const ClipboardEntry &entry : sorted) {
        if (m_rows.size() >= m_batches->limit())
            break;
        ClipboardRow *row = standing.take(entry.id);
        if (row && !(row->entry() == entry)) {
            standing.insert(entry.id, row);
            row = nullptr;
        }
        if (!row) {
            row = new ClipboardRow(entry, m_clipboard, m_column);
            // Shown now, not after the event: the column is sized to the rows the layout counts.
            row->show();
        }
        layout->addWidget(row);
        m_rows << row;
    }
    // Rows are removed after the event that changed the list, which may be one of their own.
    for (ClipboardRow *row : std::as_const(standing)) {
        row->hide();
        row->deleteLater();
    }
    layout->setEnabled(true);
    layout->activate();
    m_clear->setVisible(m_clipboard.hasUnpinned() && hasRoomForClear());
    m_clear->setToolTip(m_clipboard.pinnedCount() >= 1 ? QStringLiteral("Clear history (pinned items stay)")
                                                       : QStringLiteral("Clear history"));
    m_scroll->setVisible(!sorted.isEmpty());
    layoutParts();
    update();
}

void ClipboardWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutParts();
}

void ClipboardWidget::layoutParts()
{
    const QRectF header = headerRect();
    m_clear->setVisible(m_clipboard.hasUnpinned() && hasRoomForClear());
    m_clear->setGeometry(QRectF(
        header.right() - kClearButtonPt, header.center().y() - kClearButtonPt / 2, kClearButtonPt, kClearButtonPt)
                             .toAlignedRect());
    QRect body = bodyRect().toAlignedRect();
    if (m_notice->isVisibleTo(this)) {
        const int height = m_notice->heightForWidth(body.width());
        m_notice->setGeometry(body.left(), body.top(), body.width(), height);
        body.setTop(body.top() + height + int(kRowSpacingPt));
    }
    m_scroll->setGeometry(body);
    const int columnHeight = std::max(m_column->layout()->sizeHint().height(), 0);
    m_column->setFixedSize(body.width(), columnHeight);
}

void ClipboardWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    const QRectF header = headerRect();
    painter.setFont(titleFont());
    painter.setPen(secondaryText());
    drawElidedLine(
        painter, header.adjusted(0, 0, -(header.right() - titleRight()), 0), Qt::AlignLeft | Qt::AlignVCenter, title());
    if (showsPinBadge()) {
        const QRectF badge = pinBadgeRect();
        const qreal side = Symbol::side(kBadgeSymbolPt);
        Symbol::paint(painter, QStringLiteral("pin.fill"),
            QRectF(badge.left(), badge.center().y() - side / 2, side, side), kBadgeSymbolPt, tertiaryText());
        painter.setFont(Typeface::digits(kBadgeDigitsPt, QFont::Bold));
        painter.setPen(tertiaryText());
        painter.drawText(QRectF(badge.left() + side + kBadgeSpacingPt, badge.top(), badge.width(), badge.height()),
            Qt::AlignLeft | Qt::AlignVCenter, QString::number(m_clipboard.pinnedCount()));
    }
    if (!showsEmptyState())
        return;

    // The empty state, centred in the body (below the notice, when there is one).
    QRectF area = bodyRect();
    if (m_notice->isVisibleTo(this))
        area.setTop(m_notice->geometry().bottom() + 1 + kRowSpacingPt);
    const QFont titleFont = Typeface::text(12, QFont::Medium);
    const QFont detailFont = Typeface::text(10.5);
    const qreal symbolSide = Symbol::side(kEmptySymbolPt);
    const qreal titleHeight = QFontMetricsF(titleFont).height();
    const qreal detailHeight = QFontMetricsF(detailFont).height();
    const qreal spacing = 2;
    const qreal total = symbolSide + 1 + spacing + titleHeight + spacing + detailHeight;
    qreal y = area.top() + (area.height() - total) / 2;
    Symbol::paint(painter, QStringLiteral("doc.on.clipboard"),
        QRectF(area.center().x() - symbolSide / 2, y, symbolSide, symbolSide), kEmptySymbolPt, tertiaryText());
    y += symbolSide + 1 + spacing;
    painter.setFont(titleFont);
    painter.setPen(secondaryText());
    drawElidedLine(painter, QRectF(area.left(), y, area.width(), titleHeight), Qt::AlignHCenter | Qt::AlignTop,
        QStringLiteral("Nothing copied yet"));
    y += titleHeight + spacing;
    painter.setFont(detailFont);
    painter.setPen(tertiaryText());
    drawElidedLine(painter, QRectF(area.left(), y, area.width(), detailHeight), Qt::AlignHCenter | Qt::AlignTop,
        QStringLiteral("Copy something to see it here."));
}
