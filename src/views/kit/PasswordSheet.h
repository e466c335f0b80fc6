// The window-modal sheet that asks for the user's login password. It never checks or keeps
// the password: submitting hands the text to its owner and empties the field at once, and
// Cancel empties field and message. Its field tells assistive technology nothing.
#pragma once

#include "services/PasswordVault.h"

#include <QDialog>
#include <functional>

class KitLabel;
class QLineEdit;
class StyledButton;

class PasswordSheet : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kWidthPt = 380;
    static constexpr int kPaddingPt = 20;
    static constexpr int kSpacingPt = 14;
    static constexpr auto kRejectedMessage = "That isn't your login password.";

    // `onSubmit` runs with the entered text on Save or Return (Return also with an empty
    // field); the owner answers with setError or by closing the sheet.
    explicit PasswordSheet(std::function<void(const QString &)> onSubmit, QWidget *parent = nullptr);

    // Shown in red under the field; empty shows none.
    void setError(const QString &error);
    QString error() const;
    // While the owner checks a submitted password Save is off and nothing is submitted;
    // the field stays editable.
    void setChecking(bool checking);
    bool isChecking() const { return m_checking; }
    // Empties the field and the message (the sheet opens this way every time).
    void clear();
    // Ends a check of a submitted password with the vault's answer: closes the sheet once the
    // password is kept (true), else stays and says why. Accepted but not kept is not success.
    bool answer(const PasswordVault::ValidationResult &result);

    QLineEdit *field() const { return m_field; }
    StyledButton *saveButton() const { return m_save; }
    StyledButton *cancelButton() const { return m_cancel; }

public Q_SLOTS:
    void reject() override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void submit();
    void updateSave();

    std::function<void(const QString &)> m_onSubmit;
    QLineEdit *m_field;
    KitLabel *m_error;
    StyledButton *m_cancel;
    StyledButton *m_save;
    bool m_checking = false;
};
