#include "views/bluetooth/BluetoothDeviceRow.h"

#include "services/Haptics.h"
#include "views/bluetooth/BatteryBadge.h"
#include "views/kit/ElidedLine.h"
#include "views/kit/Ink.h"
#include "views/kit/PlainPressStyle.h"
#include "views/kit/Spinner.h"
#include "views/kit/Symbol.h"
#include "views/kit/Typeface.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr qreal kNameSizePt = 12;
constexpr qreal kSymbolSizePt = 11;
constexpr qreal kMinimumSpacerPt = 6;
// Room for a few letters of a name before its "…".
constexpr qreal kMinimumNamePt = 40;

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
    label.drawSize = QSizeF(200, kHeightPt);
    setLabel(label);
    setFixedHeight(int(kHeightPt));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, &BluetoothDeviceRow::activate);
    // Rows slide to new places under a still pointer as devices connect and go.
    followPointer();
    setDevice(device);
}

void BluetoothDeviceRow::setDevice(const BluetoothDeviceInfo &device)
{
    m_device = device;
    if (m_device.battery && !m_battery) {
        m_battery = new BatteryBadge(*m_device.battery, this);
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
    ButtonLabel grown = label();
    grown.drawSize = size();
    setLabel(grown);
    layoutParts();
}

bool BluetoothDeviceRow::showsDisc() const
{
    // A narrow row keeps the device's name rather than its symbol (its colour still tells
    // whether it is connected).
    return width() - kLeadingPaddingPt - kDiscSidePt - kSpacingPt - kTrailingPaddingPt >= kMinimumNamePt;
}

QRectF BluetoothDeviceRow::discRect() const
{
    if (!showsDisc())
        return {kLeadingPaddingPt, height() / 2.0, 0, 0};
    return {kLeadingPaddingPt, (height() - kDiscSidePt) / 2, kDiscSidePt, kDiscSidePt};
}

void BluetoothDeviceRow::layoutParts()
{
    if (m_battery) {
        const QSize badge = m_battery->sizeHint();
        // A narrow row keeps the device's name rather than its battery level.
        const qreal nameRoom
            = width() - discRect().right() - kSpacingPt - kTrailingPaddingPt - badge.width() - kMinimumSpacerPt;
        m_battery->setVisible(nameRoom >= kMinimumNamePt);
        m_battery->setGeometry(int(width() - kTrailingPaddingPt - badge.width()), (height() - badge.height()) / 2,
            badge.width(), badge.height());
    }
    if (m_spinner) {
        const QPointF centre = discRect().center();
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
    const QRectF disc = discRect().translated(rect.topLeft());
    painter.setPen(Qt::NoPen);
    painter.setBrush(connected ? Ink::accent() : (Ink::glass ? Ink::primary(0.10) : QColor(255, 255, 255, 28)));
    if (showsDisc()) {
        painter.drawEllipse(disc);
        if (!isBusy())
            Symbol::paint(painter, m_device.symbol(), disc, kSymbolSizePt, content);
    }

    const qreal nameLeft = showsDisc() ? disc.right() + kSpacingPt : disc.left();
    qreal nameRight = rect.right() - kTrailingPaddingPt;
    if (m_battery && !m_battery->isHidden())
        nameRight -= m_battery->sizeHint().width() + kMinimumSpacerPt;
    const QFont font = Typeface::text(kNameSizePt, QFont::Medium);
    painter.setFont(font);
    painter.setPen(content);
    const QString name = elidedOrNothing(QFontMetricsF(font), m_device.name, nameRight - nameLeft);
    painter.drawText(QRectF(nameLeft, rect.top(), std::max(0.0, nameRight - nameLeft), rect.height()),
        Qt::AlignLeft | Qt::AlignVCenter, name);
    painter.restore();
}

void BluetoothDeviceRow::activate()
{
    if (isBusy())
        return;
    if (m_device.isConnected)
        m_bluetooth.disconnect(m_device);
    else
        m_bluetooth.connect(m_device);
    Haptics::alignment();
}
