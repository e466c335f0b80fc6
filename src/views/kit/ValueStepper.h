// A minus and a plus button that step a number within a range; the settings pages' stepper.
#pragma once

#include <QWidget>
#include <functional>

class StyledButton;

class ValueStepper : public QWidget
{
    Q_OBJECT

public:
    ValueStepper(double minimum, double maximum, double step, QWidget *parent = nullptr);

    double value() const { return m_value; }
    // Clamped to the range; emits nothing.
    void setValue(double value);
    StyledButton *minusButton() const { return m_minus; }
    StyledButton *plusButton() const { return m_plus; }

Q_SIGNALS:
    void valueChanged(double value);

protected:
    void changeEvent(QEvent *event) override;

private:
    void stepBy(int direction);
    void refreshButtons();

    double m_minimum;
    double m_maximum;
    double m_step;
    double m_value = 0;
    StyledButton *m_minus;
    StyledButton *m_plus;
};
