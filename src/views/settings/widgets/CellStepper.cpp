/*
 * Shows a number between two buttons and turns their presses into a signal. A press goes through
 * step and the owner's changes through setValue; both store m_value and call refresh, which sets
 * the number, the button states and the accessible text from that one field. Only step emits
 * stepped, so an owner can answer the signal with setValue without starting a loop.
 */
#include "views/settings/widgets/CellStepper.h"

#include "services/Haptics.h"
#include "views/kit/ContinuousShape.h"
#include "views/kit/KitLabel.h"
#include "views/kit/PlainPressStyle.h"
#include "views/kit/Skin.h"
#include "views/kit/StyledButton.h"
#include "views/kit/Symbol.h"
#include "views/kit/Typeface.h"

#include <QHBoxLayout>
#include <QPainter>
#include <algorithm>

namespace {

constexpr qreal kSymbolSizePt = 9;

// The state is fixed into the label's colour here, with half the tertiary colour's alpha when
// disabled, so a change of state needs a new label and not just setEnabled.
ButtonLabel stepLabel(const QString &symbol, bool enabled)
{
    QColor colour = Skin::label();
    if (!enabled) {
        colour = Skin::tertiaryLabel();
        colour.setAlphaF(colour.alphaF() * 0.5);
    }
    ButtonLabel label;
    label.symbol = symbol;
    label.drawSize = QSizeF(CellStepper::kButtonSidePt, CellStepper::kButtonSidePt);
    // Symbol and colour are captured by value because the closure is kept in the label and runs
    // after this function has returned.
    label.draw = [symbol, colour](QPainter &painter, const QRectF &rect) {
        const qreal side = Symbol::side(kSymbolSizePt);
        Symbol::paint(painter, symbol, QRectF(rect.center() - QPointF(side / 2, side / 2), QSizeF(side, side)),
            kSymbolSizePt, colour);
    };
    return label;
}

} // namespace

CellStepper::CellStepper(int minimum, int maximum, QWidget *parent)
    : QWidget(parent)
    , m_minimum(minimum)
    , m_maximum(maximum)
    , m_value(minimum)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The buttons and the number are made without a parent; addWidget gives them to this widget,
    // which owns the layout.
    m_minus = new StyledButton(stepLabel(QStringLiteral("minus"), true), std::make_unique<PlainPressStyle>());
    m_plus = new StyledButton(stepLabel(QStringLiteral("plus"), true), std::make_unique<PlainPressStyle>());
    m_number = new KitLabel(QString(), Typeface::digits(12, QFont::Medium), Skin::label());
    m_number->setAlignment(Qt::AlignCenter);
    m_number->setFixedWidth(int(kNumberWidthPt));
    layout->addWidget(m_minus);
    layout->addWidget(m_number);
    layout->addWidget(m_plus);
    setFixedHeight(int(kButtonSidePt));
    connect(m_minus, &QAbstractButton::clicked, this, [this] { step(-1); });
    connect(m_plus, &QAbstractButton::clicked, this, [this] { step(1); });
    setAccessibleName(QStringLiteral("Width"));
    refresh();
}

void CellStepper::setValue(int cells)
{
    m_value = cells;
    refresh();
}

void CellStepper::step(int direction)
{
    // Stops at the end being approached: in a range of 2 to 4, minus at 3 gives 2 and plus at 4
    // stays at 4.
    const int next = direction < 0 ? std::max(m_value - 1, m_minimum) : std::min(m_value + 1, m_maximum);
    // Stored and shown before the signal goes out, so a slot that calls setValue has the last
    // word.
    m_value = next;
    refresh();
    Q_EMIT stepped(next);
    Haptics::alignment();
}

void CellStepper::refresh()
{
    // A value beyond one end disables only the button leading further out, which leaves the way
    // back open.
    const bool canShrink = m_value > m_minimum;
    const bool canGrow = m_value < m_maximum;
    m_minus->setEnabled(canShrink);
    m_plus->setEnabled(canGrow);
    m_minus->setLabel(stepLabel(QStringLiteral("minus"), canShrink));
    m_plus->setLabel(stepLabel(QStringLiteral("plus"), canGrow));
    m_number->setText(QString::number(m_value));
    setAccessibleDescription(QStringLiteral("%1 cells").arg(m_value));
}

void CellStepper::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(ContinuousShape::capsule(QRectF(rect())), Skin::well());
}
