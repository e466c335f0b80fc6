/*
 * Steps a bounded number with two buttons. Clicks go through stepBy, which emits valueChanged only
 * on a real change, while setValue is silent; both then refresh which buttons are usable.
 */
#include "views/kit/ValueStepper.h"

#include "core/DecimalText.h"

#include "views/kit/QuietButtonStyle.h"
#include "views/kit/Skin.h"
#include "views/kit/StyledButton.h"

#include <QEvent>
#include <QHBoxLayout>
#include <algorithm>
#include <cmath>

ValueStepper::ValueStepper(double minimum, double maximum, double step, QWidget *parent)
    : QWidget(parent)
    , m_minimum(minimum)
    , m_maximum(maximum)
    , m_step(step)
    , m_value(minimum)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_minus = new StyledButton(
        ButtonLabel::ofText(QStringLiteral("\u2212")), std::make_unique<QuietButtonStyle>(Skin::label()));
    m_plus
        = new StyledButton(ButtonLabel::ofText(QStringLiteral("+")), std::make_unique<QuietButtonStyle>(Skin::label()));
    m_minus->setAccessibleName(QStringLiteral("Decrement"));
    m_plus->setAccessibleName(QStringLiteral("Increment"));
    // Adding the buttons to the layout makes this widget their parent and owner.
    layout->addWidget(m_minus);
    layout->addWidget(m_plus);
    connect(m_minus, &QAbstractButton::clicked, this, [this] { stepBy(-1); });
    connect(m_plus, &QAbstractButton::clicked, this, [this] { stepBy(1); });
    refreshButtons();
}

void ValueStepper::setValue(double value)
{
    m_value = std::clamp(value, m_minimum, m_maximum);
    refreshButtons();
}

void ValueStepper::stepBy(int direction)
{
    // Counted in whole steps from the minimum, so a value stays the decimal it shows.
    const qint64 steps = std::llround((m_value - m_minimum) / m_step) + direction;
    // With a range of 0 to 10 in steps of 4, going up from 8 asks for step 3, and 12 is clamped to
    // 10. Going down again, 2.5 rounds to 3, so step 2 gives 8.
    const double next = std::clamp(DecimalText::onStep(m_minimum, m_step, steps), m_minimum, m_maximum);
    if (next == m_value)
        return;
    m_value = next;
    refreshButtons();
    Q_EMIT valueChanged(m_value);
}

void ValueStepper::refreshButtons()
{
    m_minus->setEnabled(isEnabled() && m_value > m_minimum);
    m_plus->setEnabled(isEnabled() && m_value < m_maximum);
}

void ValueStepper::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The buttons were disabled explicitly, so Qt would leave them off when the stepper is enabled
    // again.
    if (event->type() == QEvent::EnabledChange)
        refreshButtons();
}
