/*
 * Shows one device as a clickable row and passes its clicks to the controller. The disc, symbol
 * and name are painted through the button's label, while the battery badge and the spinner are
 * child widgets that exist only while needed. arrangement() works out the places from the current
 * size, name and badge; painting and layoutParts() both call it, so painted parts and children
 * agree. New data enters through setDevice(), which hands on to refreshBusy(), which lays out and
 * repaints.
 */
#include "views/bluetooth/BluetoothDeviceRow.h"

#include "services/Haptics.h"
#include "views/bluetooth/BatteryBadge.h"
#include "views/kit/ElidedLine.h"
#include "views/kit/Ink.h"
#include "views/kit/PlainPressStyle.h"
#include "views/kit/RowLayout.h"
#include "views/kit/Spinner.h"
#include "views/kit/Symbol.h"
#include "views/kit/Typeface.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {

constexpr qreal kNameSizePt = 12;
constexpr qreal kSymbolSizePt = 11;

QColor contentColor(bool connected)
{
    if (Ink::glass)
        return connected ? Ink::primary() : Ink::primary(0.6);
    return connected ? QColor(Qt::white) : Ink::secondary();
}

} // namespace

BluetoothDeviceRow::BluetoothDeviceRow(
    const BluetoothDeviceInfo &device, BluetoothController &bluetooth, QWidget *parent)
    : StyledButton(ButtonLabel {}, std::make_unique<PlainPressStyle>(), parent)
    , m_device(device)
    , m_bluetooth(bluetooth)
{
    ButtonLabel label;
    label.draw = [this](QPainter &painter, const QRectF &rect) { paintRow(painter, rect); };
    // Only a starting size: resizeEvent() replaces it with the row's real one.
    label.drawSize = QSizeF(200, kHeightPt);
    setLabel(label);
    setFixedHeight(int(kHeightPt));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, &BluetoothDeviceRow::activate);
    // Rows slide to new places under a still pointer as devices connect and go.
    followPointer();
    // m_device is already set, but this call makes the badge, tooltip and spinner that go with it.
    setDevice(device);
}

// The device is stored first, because the tooltip, the busy test and the layout all read m_device.
// The badge is then made, deleted or updated as a battery level appears, goes or changes.
void BluetoothDeviceRow::setDevice(const BluetoothDeviceInfo &device)
{
    m_device = device;
    if (m_device.battery && !m_battery) {
        m_battery = new BatteryBadge(*m_device.battery, this);
        // A child added to a parent already on screen stays hidden until it is shown.
        m_battery->show();
    } else if (!m_device.battery && m_battery) {
        delete m_battery;
        m_battery = nullptr;
    } else if (m_battery) {
        m_battery->setLevel(*m_device.battery);
    }
    setToolTip(helpText());
    refreshBusy();
}

// Makes or deletes the spinner to match isBusy(). Layout and repaint follow in every case, and
// setDevice() relies on that after a changed name or badge.
void BluetoothDeviceRow::refreshBusy()
{
    const QColor tint = contentColor(m_device.isConnected);
    if (isBusy() && !m_spinner) {
        m_spinner = new Spinner(tint, this);
        m_spinner->show();
    } else if (!isBusy() && m_spinner) {
        delete m_spinner;
        m_spinner = nullptr;
    } else if (m_spinner) {
        // The connection can change while the row stays busy, and the tint with it.
        m_spinner->setTint(tint);
    }
    layoutParts();
    update();
}

QString BluetoothDeviceRow::helpText() const
{
    return (m_device.isConnected ? QStringLiteral("Disconnect ") : QStringLiteral("Connect ")) + m_device.name;
}

void BluetoothDeviceRow::resizeEvent(QResizeEvent *event)
{
    StyledButton::resizeEvent(event);
    // The label's draw size has to follow the widget, or the row would go on being drawn at its
    // former width.
    ButtonLabel grown = label();
    grown.drawSize = size();
    setLabel(grown);
    layoutParts();
}

// Tries the roomiest arrangement first and takes the first that fits. Say the badge is 40 wide and
// the shortest allowed name 30, so the disc needs 32 and the badge with its gaps 54. A row 200
// wide has room for 190, more than the 116 needed, and keeps everything on one line. At 120 the
// room is 110, so the disc goes and 84 suffice. At 90 the room is 80, and the battery moves under
// the name.
BluetoothDeviceRow::Arrangement BluetoothDeviceRow::arrangement() const
{
    const QFontMetricsF metrics(Typeface::text(kNameSizePt, QFont::Medium));
    const qreal left = kLeadingPaddingPt, room = width() - kLeadingPaddingPt - kTrailingPaddingPt;
    const qreal natural = metrics.horizontalAdvance(m_device.name);
    const qreal least = RowLayout::leastTextWidth(metrics, m_device.name, kLeastNameLetters);
    const QSizeF badge = m_battery ? QSizeF(m_battery->fullSize()) : QSizeF();
    const qreal disc = kDiscSidePt + kSpacingPt;
    const qreal beside = m_battery ? kMinimumSpacerPt + kSpacingPt + badge.width() : 0;
    Arrangement arranged;
    const auto sideBySide = [&](bool withDisc) {
        arranged.disc = withDisc;
        const qreal nameLeft = left + (withDisc ? disc : 0);
        // The name gets its natural width or what is left before the badge, whichever is less, and
        // not below zero in a very narrow row.
        const qreal nameWidth = qMax<qreal>(0, qMin(natural, left + room - beside - nameLeft));
        arranged.name = QRectF(nameLeft, 0, nameWidth, height());
        if (m_battery)
            arranged.badge = QRectF(QPointF(left + room - badge.width(), (height() - badge.height()) / 2), badge);
        return arranged;
    };
    if (disc + least + beside <= room)
        return sideBySide(true);
    // A row without a battery returns here however narrow it is, so m_battery is set in all that
    // follows.
    if (!m_battery || least + beside <= room)
        return sideBySide(false);
    // The battery under the name, both beside the disc while it has room.
    arranged.stacked = true;
    // Stacking frees width, so a disc given up above can come back: with the badge 40 wide, 32 +
    // 40 = 72 fits a room of 80.
    arranged.disc = disc + qMax(least, badge.width()) <= room;
    const qreal column = left + (arranged.disc ? disc : 0);
    const qreal columnWidth = left + room - column;
    // The symbol goes only when the full badge is wider than the column, for example 40 in a room
    // of 35.
    arranged.compactBadge = badge.width() > columnWidth;
    const QSizeF shownBadge = arranged.compactBadge ? QSizeF(m_battery->compactSize()) : badge;
    // On whole points, so the badge widget lies exactly under the name's line.
    const qreal lineHeight = std::ceil(metrics.height());
    const qreal top = std::floor((height() - lineHeight - shownBadge.height()) / 2);
    arranged.name = QRectF(column, top, qMin(natural, columnWidth), lineHeight);
    arranged.badge = QRectF(QPointF(std::round(column), top + lineHeight), shownBadge);
    return arranged;
}

QRectF BluetoothDeviceRow::discRect(const Arrangement &arranged) const
{
    if (!arranged.disc)
        return {kLeadingPaddingPt, height() / 2.0, 0, 0};
    return {kLeadingPaddingPt, (height() - kDiscSidePt) / 2, kDiscSidePt, kDiscSidePt};
}

void BluetoothDeviceRow::layoutParts()
{
    const Arrangement arranged = arrangement();
    if (m_battery) {
        // The mode is set first, since the sizeHint() read below depends on it.
        m_battery->setCompact(arranged.compactBadge);
        // At its own size, never squeezed by rounding.
        m_battery->setGeometry(QRect(QPoint(int(std::round(arranged.badge.left())), int(std::round(arranged.badge.top()))),
            m_battery->sizeHint()));
    }
    if (m_spinner) {
        const QPointF centre = discRect(arranged).center();
        m_spinner->setGeometry(
            QRectF(centre.x() - kSpinnerSidePt / 2, centre.y() - kSpinnerSidePt / 2, kSpinnerSidePt, kSpinnerSidePt)
                .toAlignedRect());
    }
}

void BluetoothDeviceRow::paintRow(QPainter &painter, const QRectF &rect) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (state().hovering) {
        QPainterPath background;
        background.addRoundedRect(rect, kCornerRadiusPt, kCornerRadiusPt);
        painter.fillPath(background, Ink::glass ? Ink::primary(0.06) : QColor(255, 255, 255, 13));
    }
    const bool connected = m_device.isConnected;
    const QColor content = contentColor(connected);
    const Arrangement arranged = arrangement();
    // The arrangement counts from the row's own corner, so it is shifted to where the label is
    // being drawn.
    const QRectF disc = discRect(arranged).translated(rect.topLeft());
    painter.setPen(Qt::NoPen);
    painter.setBrush(connected ? Ink::accent() : (Ink::glass ? Ink::primary(0.10) : QColor(255, 255, 255, 28)));
    if (arranged.disc) {
        painter.drawEllipse(disc);
        // While the device is busy, the spinner child stands in the symbol's place.
        if (!isBusy())
            Symbol::paint(painter, m_device.symbol(), disc, kSymbolSizePt, content);
    }

    painter.setFont(Typeface::text(kNameSizePt, QFont::Medium));
    painter.setPen(content);
    drawElidedLine(painter, arranged.name.translated(rect.topLeft()), Qt::AlignLeft | Qt::AlignVCenter, m_device.name);
    painter.restore();
}

// Asks for the opposite of the connection state last given to setDevice(). The row itself changes
// only when the controller's news comes back through setDevice().
void BluetoothDeviceRow::activate()
{
    // A click during a running request is dropped, without haptic feedback, so no second request
    // is sent for the same device.
    if (isBusy())
        return;
    if (m_device.isConnected)
        m_bluetooth.disconnect(m_device);
    else
        m_bluetooth.connect(m_device);
    Haptics::alignment();
}
