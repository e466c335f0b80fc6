// A toggle laid out the kit's way: its label on the left and a normal PillSwitch at the
// far right, at least 12 points apart.
#pragma once

#include <QWidget>

class PillSwitch;

class PillToggle : public QWidget
{
    Q_OBJECT

public:
    explicit PillToggle(const QString &label, bool on = false, QWidget *parent = nullptr);

    PillSwitch *pillSwitch() const { return m_switch; }

private:
    PillSwitch *m_switch;
};
