// A Desk row's width control: minus, the width in cells, plus, on a capsule well. Each press
// steps one cell within the section's range and plays the alignment tap.
#pragma once

#include <QWidget>

class KitLabel;
class StyledButton;

class CellStepper : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kButtonSidePt = 22;
    static constexpr qreal kNumberWidthPt = 22;

    CellStepper(int minimum, int maximum, QWidget *parent = nullptr);

    int value() const { return m_value; }
    // Shows a width as stored; a width outside the range is shown as it is. Emits nothing.
    void setValue(int cells);
    StyledButton *minusButton() const { return m_minus; }
    StyledButton *plusButton() const { return m_plus; }

Q_SIGNALS:
    // A press asked for this width (already within the range).
    void stepped(int cells);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void step(int direction);
    void refresh();

    int m_minimum;
    int m_maximum;
    int m_value;
    StyledButton *m_minus;
    StyledButton *m_plus;
    KitLabel *m_number;
};
