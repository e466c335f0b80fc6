/*
 * Keeps a list of device rows in step with the Bluetooth controller and paints the header and the
 * empty states around it. The controller's device, connection and power signals, and the batch
 * loader, all lead to sync(), which makes, updates and deletes rows by device address.
 * layoutRows() then gives each row's animator a target, and placeRows() copies the animators'
 * values to the widgets on each frame. content() decides whether the list or a painted message is
 * seen.
 */
#include "views/bluetooth/BluetoothWidget.h"

#include "core/RenderMode.h"
#include "services/BluetoothController.h"
#include "views/bluetooth/BluetoothDeviceRow.h"
#include "views/kit/EdgeFade.h"
#include "views/kit/ElidedLine.h"
#include "views/kit/Ink.h"
#include "views/kit/RenderableScrollView.h"
#include "views/kit/RowBatches.h"
#include "views/kit/Symbol.h"
#include "views/kit/Typeface.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QScrollArea>
#include <cmath>
#include <memory>

namespace {

constexpr qreal kHeaderInsetPt = 4;
constexpr qreal kHeaderSpacingPt = 6;
constexpr qreal kEmptySymbolSizePt = 19;
constexpr qreal kEmptySpacingPt = 3;

QColor secondaryText()
{
    return Ink::glass ? Ink::primary(0.6) : Ink::secondary();
}

QColor tertiaryText()
{
    return Ink::glass ? Ink::primary(0.3) : Ink::faint();
}

QString title()
{
    return QStringLiteral("Bluetooth");
}

QFont titleFont()
{
    return Typeface::text(11, QFont::DemiBold);
}

QFont statusFont()
{
    return Typeface::text(10, QFont::Medium);
}

} // namespace

BluetoothWidget::BluetoothWidget(NotchViewModel &, QWidget *parent)
    : QWidget(parent)
    , m_bluetooth(BluetoothController::shared())
{
    m_column = new QWidget;
    m_scroll = new RenderableScrollView(Qt::Vertical, m_column, RenderableScrollView::Indicators::Hidden, this);
    // The list's last points fade to nothing rather than ending on a cut row.
    EdgeFade::install(*m_scroll);
    // The loader's callback runs sync() again, which makes rows up to the new limit. The loader
    // has to exist before the first sync() below, which uses it.
    m_batches = new RowBatches(*m_scroll, [this] { sync(); });
    connect(&m_bluetooth, &BluetoothController::devicesChanged, this, [this] { sync(); });
    connect(&m_bluetooth, &BluetoothController::connectingAddressChanged, this, [this] { sync(); });
    connect(&m_bluetooth, &BluetoothController::isPoweredOnChanged, this, [this] { sync(); });
    // An error changes only the header's painted text, not the rows or the minimum width, so a
    // repaint is enough.
    connect(&m_bluetooth, &BluetoothController::lastErrorChanged, this, qOverload<>(&QWidget::update));
    sync();
}

// An error takes the place of the radio's state for as long as the controller holds one.
QString BluetoothWidget::status(const BluetoothController &bluetooth)
{
    if (bluetooth.lastError())
        return *bluetooth.lastError();
    return stateStatus(bluetooth);
}

// Gives "Off", then for example "2 connected", then "None connected"; with the radio on and no
// devices the text is empty, as the empty state already says it.
QString BluetoothWidget::stateStatus(const BluetoothController &bluetooth)
{
    if (!bluetooth.isPoweredOn())
        return QStringLiteral("Off");
    const int connected = bluetooth.connectedCount();
    if (connected >= 1)
        return QStringLiteral("%1 connected").arg(connected);
    return bluetooth.devices().isEmpty() ? QString() : QStringLiteral("None connected");
}

QString BluetoothWidget::status() const
{
    return status(m_bluetooth);
}

// Both insets come to 2 * (6 + 4) = 20 points, plus the title and, if there is a state, a 6-point
// gap and its text. The height is left at 0, which asks for no minimum.
QSize BluetoothWidget::minimumSizeHint() const
{
    qreal need = 2 * (kPaddingPt + kHeaderInsetPt) + QFontMetricsF(titleFont()).horizontalAdvance(title());
    const QString state = stateStatus(m_bluetooth);
    if (!state.isEmpty())
        need += kHeaderSpacingPt + QFontMetricsF(statusFont()).horizontalAdvance(state);
    return QSize(int(std::ceil(need)), 0);
}

void BluetoothWidget::checkNeed()
{
    const int need = minimumSizeHint().width();
    // Layouts are told only of a real change. m_need starts at -1, so the first call always gets
    // through.
    if (need == m_need)
        return;
    m_need = need;
    updateGeometry();
}

BluetoothWidget::Content BluetoothWidget::content() const
{
    // Before the service's first answer the list is empty, and says nothing it does not know.
    if (!m_bluetooth.hasRead())
        return Content::list;
    // Power is tested before the list, so a radio that is off shows its message even when devices
    // are known.
    if (!m_bluetooth.isPoweredOn())
        return Content::off;
    return m_bluetooth.devices().isEmpty() ? Content::empty : Content::list;
}

QString BluetoothWidget::emptyTitle() const
{
    // This wording also comes back while the list is shown, but painting asks for it only in an
    // empty state.
    return content() == Content::off ? QStringLiteral("Bluetooth is off") : QStringLiteral("No paired devices");
}

QString BluetoothWidget::emptyDetail() const
{
    if (content() != Content::off)
        return QStringLiteral("Pair one in Settings first.");
    // Only a present adapter can be switched on.
    return m_bluetooth.hasAdapter() ? QStringLiteral("Turn it on in Settings.")
                                    : QStringLiteral("No Bluetooth adapter was found.");
}

QList<BluetoothDeviceRow *> BluetoothWidget::rows() const
{
    return m_ordered;
}

// The controller is started on showing rather than on construction, and not at all in render mode.
void BluetoothWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!RenderMode::isActive)
        m_bluetooth.start();
}

QRectF BluetoothWidget::contentRect() const
{
    // The list starts below the header, at 6 + 16 + 4 = 26; a widget of 300 by 200 leaves it 288
    // by 168.
    const qreal top = kPaddingPt + kHeaderHeightPt + kStackSpacingPt;
    return QRectF(kPaddingPt, top, width() - 2 * kPaddingPt, height() - top - kPaddingPt);
}

void BluetoothWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_scroll->setGeometry(contentRect().toAlignedRect());
    EdgeFade::bottomFade(*m_scroll, kFadeHeightPt);
    // Rows jump to their places during a resize, and a slide still running ends there.
    layoutRows(false);
}

// Brings the rows in line with the controller's list. Rows are kept by address, so a device that
// moves in the list keeps its widget and its animator, and can slide. The rows are kept up even
// while the list is hidden.
void BluetoothWidget::sync()
{
    const bool listShown = content() == Content::list;
    // The empty state is painted on this widget itself, so the scroll view has to be out of its
    // way.
    m_scroll->setVisible(listShown);
    const QList<BluetoothDeviceInfo> &devices = m_bluetooth.devices();
    m_batches->setTotal(int(devices.size()));
    // Only the first devices get rows: with 40 devices and a limit of 15, 15 are made.
    const qsizetype made = std::min<qsizetype>(devices.size(), m_batches->limit());
    QSet<QString> present;
    m_ordered.clear();
    for (qsizetype i = 0; i < made; ++i) {
        const BluetoothDeviceInfo &device = devices.at(i);
        present.insert(device.address);
        BluetoothDeviceRow *row = m_rows.value(device.address);
        if (!row) {
            row = new BluetoothDeviceRow(device, m_bluetooth, m_column);
            row->show();
            m_rows.insert(device.address, row);
            // -1 marks a row that has no place yet, as real places start at 0; layoutRows() tests
            // for it.
            auto y = std::make_shared<Animator>(-1);
            y->setOnFrame([this] { placeRows(); });
            m_rowY.insert(device.address, y);
        } else {
            row->setDevice(device);
        }
        m_ordered << row;
    }
    // Deletes rows whose device is gone or now lies past the limit. m_ordered has been rebuilt
    // without them, so the layout below does not touch a deleted row.
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (present.contains(it.key())) {
            ++it;
            continue;
        }
        delete it.value();
        m_rowY.remove(it.key());
        it = m_rows.erase(it);
    }
    layoutRows(true);
    // The number of connected devices is part of the status text, so the header's need may have
    // changed.
    checkNeed();
    update();
}

void BluetoothWidget::layoutRows(bool animated)
{
    qreal y = 0;
    for (BluetoothDeviceRow *row : rows()) {
        // Each row in m_ordered has an animator under the same address, put there by sync(). The
        // hash keeps it alive while this reference is used.
        Animator &position = *m_rowY.value(row->device().address);
        // A new row lands in place; a moved one slides there on the spring.
        if (!animated || position.value() < 0)
            position.jumpTo(y);
        else if (position.target() != y)
            position.springTo(y, kReorderSpring);
        y += BluetoothDeviceRow::kHeightPt + kRowSpacingPt;
    }
    // The height comes from the final places, not the sliding ones: three rows step by 31 to 93,
    // less the last gap makes 92. With no rows the sum would be -1, hence the floor of 0.
    m_column->setFixedSize(m_scroll->width(), int(std::max<qreal>(0, y - kRowSpacingPt)));
    // Comes after the column is resized, because the rows take their width from it; a row that
    // does not move gets a new width only this way.
    placeRows();
}

// Runs on every animation frame, so it only sets geometry and leaves the targets alone. Places are
// rounded to whole points.
void BluetoothWidget::placeRows()
{
    for (BluetoothDeviceRow *row : rows()) {
        const qreal y = m_rowY.value(row->device().address)->value();
        row->setGeometry(0, int(std::round(y)), m_column->width(), int(BluetoothDeviceRow::kHeightPt));
    }
}

void BluetoothWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    // Header: the title on the left, the status on the right, sharing a baseline.
    const QRectF header(
        kPaddingPt + kHeaderInsetPt, kPaddingPt, width() - 2 * (kPaddingPt + kHeaderInsetPt), kHeaderHeightPt);
    drawTitleAndNote(painter, header, Qt::AlignBottom, {title(), titleFont(), secondaryText()},
        {status(), statusFont(), m_bluetooth.lastError() ? Ink::weekend() : tertiaryText()}, kHeaderSpacingPt);

    // The rows are child widgets and paint themselves.
    if (content() == Content::list)
        return;
    // The empty state, centred in what is left.
    const QRectF area = contentRect();
    const QString symbol = content() == Content::off ? QStringLiteral("antenna.radiowaves.left.and.right.slash")
                                                     : QStringLiteral("dot.radiowaves.left.and.right");
    // This local font hides the header's titleFont() from here on; the empty state's title is
    // larger.
    const QFont titleFont = Typeface::text(12, QFont::Medium);
    const QFont detailFont = Typeface::text(10.5);
    const qreal symbolSide = Symbol::side(kEmptySymbolSizePt);
    // The height of 1000 is just ample room for measuring how tall the wrapped text becomes at
    // this width.
    const QRectF detailBounds
        = QFontMetricsF(detailFont)
              .boundingRect(QRectF(0, 0, area.width(), 1000), Qt::AlignHCenter | Qt::TextWordWrap, emptyDetail());
    const qreal titleHeight = QFontMetricsF(titleFont).height();
    // This sum has to match the steps y takes below, or the block would sit off centre. With an
    // area 100 high from 26 and a total of 60, the symbol starts at 46.
    const qreal total = symbolSide + 2 + kEmptySpacingPt + titleHeight + kEmptySpacingPt + detailBounds.height();
    qreal y = area.top() + (area.height() - total) / 2;
    Symbol::paint(painter, symbol, QRectF(area.center().x() - symbolSide / 2, y, symbolSide, symbolSide),
        kEmptySymbolSizePt, tertiaryText());
    y += symbolSide + 2 + kEmptySpacingPt;
    painter.setFont(titleFont);
    painter.setPen(secondaryText());
    // The title stays on one line and is cut if too long, while the detail below wraps.
    drawElidedLine(
        painter, QRectF(area.left(), y, area.width(), titleHeight), Qt::AlignHCenter | Qt::AlignTop, emptyTitle());
    y += titleHeight + kEmptySpacingPt;
    painter.setFont(detailFont);
    painter.setPen(tertiaryText());
    painter.drawText(QRectF(area.left(), y, area.width(), detailBounds.height()),
        Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, emptyDetail());
}
