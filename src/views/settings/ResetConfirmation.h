// The dark question before every setting is reset: a title, what reset does, "Cancel" and the
// destructive "Reset". It is window-modal and does not block; its answer is a signal. Other
// destructive questions use it with their own words.
#pragma once

#include <QDialog>

class StyledButton;

class ResetConfirmation : public QDialog
{
    Q_OBJECT

public:
    static const QString kTitle;
    static const QString kMessage;

    explicit ResetConfirmation(QWidget *parent = nullptr);
    ResetConfirmation(const QString &title, const QString &message, const QString &action, QWidget *parent = nullptr);

    StyledButton *resetButton() const { return m_reset; }
    StyledButton *cancelButton() const { return m_cancel; }

protected:
    void paintEvent(QPaintEvent *event) override;
    // Return and Enter answer with the focused button, as Space does (the safe one when
    // neither has the focus): the buttons are no push buttons a dialog would press by itself.
    void keyPressEvent(QKeyEvent *event) override;

private:
    StyledButton *m_reset;
    StyledButton *m_cancel;
};
