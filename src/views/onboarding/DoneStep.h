// The tour's closing screen: a green check that lands on a spring, "You're all set", where
// the settings live, the launch-at-login row, Back, and "Open the Notch".
#pragma once

#include "views/kit/Animator.h"

#include <QWidget>

class LaunchAtLoginRow;
class NotchViewModel;
class StyledButton;

class DoneStep : public QWidget
{
    Q_OBJECT

public:
    static constexpr Spring kLandingSpring {0.42, 0.62};

    explicit DoneStep(NotchViewModel &vm, QWidget *parent = nullptr);

    // 0 waiting … 1 landed (overshooting on the way).
    qreal landing() const { return m_landing.value(); }
    StyledButton *backButton() const { return m_back; }
    StyledButton *openButton() const { return m_open; }
    LaunchAtLoginRow *launchAtLoginRow() const { return m_launchAtLogin; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    Animator m_landing;
    bool m_landed;
    StyledButton *m_back;
    StyledButton *m_open;
    LaunchAtLoginRow *m_launchAtLogin;
};
