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
constexpr qreal kMinimumSpacerPt = 6;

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

QList<RowLayout::Placed> BluetoothDeviceRow::placed() const
{
    // Disc, name and battery badge: a narrow row gives up the badge, then the disc, before the
    // name is cut below a few letters; a low battery is worth more than the disc.
    // A nearly flat battery keeps its badge as long as a letter of the name is left beside it.
    const QFontMetricsF metrics(Typeface::text(kNameSizePt, QFont::Medium));
    const bool low = m_battery && m_device.battery && *m_device.battery <= BatteryBadge::kLowLevel;
    QList<RowLayout::Part> parts {{kDiscSidePt, kDiscSidePt, kDiscImportance, false, 0},
        {metrics.horizontalAdvance(m_device.name), RowLayout::leastTextWidth(metrics, m_device.name, low ? 1 : 4), 0,
            true, kMinimumSpacerPt}};
    if (m_battery) {
        const qreal badge = m_battery->sizeHint().width();
        parts << RowLayout::Part {badge, badge, low ? kLowBatteryImportance : kBatteryImportance, false, 0};
    }
    return RowLayout::lay(parts, kLeadingPaddingPt, width() - kLeadingPaddingPt - kTrailingPaddingPt, kSpacingPt);
}

bool BluetoothDeviceRow::showsDisc() const
{
    return placed()[0].shown;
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
        const RowLayout::Placed badge = placed()[2];
        const QSize size = m_battery->sizeHint();
        m_battery->setVisible(badge.shown);
        m_battery->setGeometry(
            int(std::round(badge.left)), (height() - size.height()) / 2, size.width(), size.height());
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

    const RowLayout::Placed name = placed()[1];
    painter.setFont(Typeface::text(kNameSizePt, QFont::Medium));
    painter.setPen(content);
    drawElidedLine(painter, QRectF(rect.left() + name.left, rect.top(), name.width, rect.height()),
        Qt::AlignLeft | Qt::AlignVCenter, m_device.name);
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
