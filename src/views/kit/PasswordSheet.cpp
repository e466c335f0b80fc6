/*
 * Asks for the login password in a dialog and passes it on to a callback. submit() empties the
 * field and runs the callback; the owner marks the wait with setChecking() and ends it with
 * answer(), which closes the sheet or shows a message. Save's state is worked out in updateSave()
 * from the checking flag and the field's text, so a change to either must lead there. An
 * accessibility factory, installed once for the whole program, replaces Qt's interface for line
 * edits that hide their text.
 */
#include "views/kit/PasswordSheet.h"

#include "core/SystemColours.h"
#include "views/kit/FilledButtonStyle.h"
#include "views/kit/KitLabel.h"
#include "views/kit/QuietButtonStyle.h"
#include "views/kit/Skin.h"
#include "views/kit/StyledButton.h"
#include "views/kit/Typeface.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Qt's own line-edit interface gives a password field's length as its value; ours gives
// neither a name nor a value nor the text, only that it is a protected field.
class SecretFieldAccessible final : public QAccessibleWidget
{
public:
    explicit SecretFieldAccessible(QWidget *field)
        : QAccessibleWidget(field, QAccessible::EditableText)
    {
    }

    // Ignores which text is asked for, so name, value and description all come back empty.
    QString text(QAccessible::Text) const override { return {}; }

    QAccessible::State state() const override
    {
        // Starts from the widget's own state, so focus and enabled state are still reported.
        QAccessible::State state = QAccessibleWidget::state();
        state.passwordEdit = true;
        state.editable = true;
        return state;
    }
};

QAccessibleInterface *secretFieldFactory(const QString &, QObject *object)
{
    auto *field = qobject_cast<QLineEdit *>(object);
    // Covers hidden line edits anywhere in the program, not just this sheet's. Null for other
    // objects lets Qt go on to its remaining factories.
    if (field && field->echoMode() != QLineEdit::Normal)
        return new SecretFieldAccessible(field);
    return nullptr;
}

void installSecretFieldFactory()
{
    // The static's initialiser runs once, so opening more sheets doesn't add the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(secretFieldFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

// The child widgets are made without a parent; adding them to the layouts below gives them to the
// sheet, which then deletes them.
PasswordSheet::PasswordSheet(std::function<void(const QString &)> onSubmit, QWidget *parent)
    : QDialog(parent)
    , m_onSubmit(std::move(onSubmit))
    , m_field(new QLineEdit)
    , m_error(new KitLabel(QString(), Typeface::text(12), QColor(SystemColour::red), KitLabel::Wrap::Yes))
    , m_cancel(new StyledButton(ButtonLabel::ofText(QStringLiteral("Cancel")),
          std::make_unique<QuietButtonStyle>(Skin::label())))
    , m_save(new StyledButton(ButtonLabel::ofText(QStringLiteral("Save")),
          std::make_unique<FilledButtonStyle>(Skin::accent())))
{
    installSecretFieldFactory();
    setWindowTitle(QStringLiteral("Login Password"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(kWidthPt);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPaddingPt, kPaddingPt, kPaddingPt, kPaddingPt);
    layout->setSpacing(kSpacingPt);
    layout->addWidget(new KitLabel(QStringLiteral("Your Computer's Login Password"),
        Typeface::text(13, QFont::Bold), Skin::label(), KitLabel::Wrap::Yes));
    layout->addWidget(new KitLabel(QStringLiteral("Checked against your account, then encrypted and locked to this "
                                                  "computer. It is never sent anywhere."),
        Typeface::text(12), Skin::secondaryLabel(), KitLabel::Wrap::Yes));

    m_field->setEchoMode(QLineEdit::Password);
    m_field->setPlaceholderText(QStringLiteral("Password"));
    m_field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    // PasteGuard's filter shows its menu only for the default policy, so this setting keeps that
    // menu away as well.
    m_field->setContextMenuPolicy(Qt::NoContextMenu);
    m_field->setFont(Typeface::text(13));
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; "
                                          "border-radius: 6px; padding: 4px 8px; }")
                               .arg(Skin::well().name(), Skin::label().name(), Skin::tertiaryLabel().name()));
    layout->addWidget(m_field);
    m_error->hide();
    layout->addWidget(m_error);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    layout->addLayout(buttons);

    connect(m_field, &QLineEdit::textChanged, this, &PasswordSheet::updateSave);
    connect(m_field, &QLineEdit::returnPressed, this, &PasswordSheet::submit);
    connect(m_save, &QAbstractButton::clicked, this, &PasswordSheet::submit);
    connect(m_cancel, &QAbstractButton::clicked, this, &PasswordSheet::reject);
    // The empty field has sent no textChanged yet, so without this call Save would start enabled.
    updateSave();
    m_field->setFocus();
}

void PasswordSheet::setError(const QString &error)
{
    m_error->setText(error);
    m_error->setVisible(!error.isEmpty());
    // A hidden message takes no room in the layout, so the height is fitted again whenever it
    // comes or goes; the width is fixed.
    adjustSize();
}

QString PasswordSheet::error() const
{
    return m_error->text();
}

void PasswordSheet::setChecking(bool checking)
{
    m_checking = checking;
    updateSave();
}

void PasswordSheet::clear()
{
    m_field->clear();
    setError(QString());
}

bool PasswordSheet::answer(const PasswordVault::ValidationResult &result)
{
    // Comes first so that every outcome ends the wait. As submit() emptied the field, Save comes
    // back only if something was typed meanwhile.
    setChecking(false);
    switch (result.kind) {
    case PasswordVault::ValidationResult::Kind::accepted:
        // Acceptance says the password was right, not that it was stored, so the vault is asked
        // before the sheet closes.
        if (!PasswordVault::shared().hasPassword()) {
            setError(QString::fromLatin1(PasswordVault::kNotSavedMessage));
            return false;
        }
        clear();
        accept();
        return true;
    case PasswordVault::ValidationResult::Kind::rejected:
        setError(QString::fromLatin1(kRejectedMessage));
        return false;
    case PasswordVault::ValidationResult::Kind::failed:
        setError(result.message);
        return false;
    }
    // Reached only by a kind outside the three above; the sheet then stays open without a message.
    return false;
}

void PasswordSheet::reject()
{
    // Qt also routes Escape and closing the window through reject(), so the typed text is dropped
    // there too, not just on Cancel.
    clear();
    QDialog::reject();
}

void PasswordSheet::submit()
{
    // Return gets here even while Save is disabled, so the flag has to be tested again.
    if (m_checking)
        return;
    // The field lets go of the text before anyone looks at it.
    const QString entered = m_field->text();
    // Sends textChanged, which turns Save off before the callback runs; the local copy keeps the
    // text for it.
    m_field->clear();
    if (m_onSubmit)
        m_onSubmit(entered);
}

void PasswordSheet::updateSave()
{
    m_save->setEnabled(!m_checking && !m_field->text().isEmpty());
}

void PasswordSheet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Skin::ground());
    painter.fillRect(QRect(0, 0, width(), 1), Skin::border());
}
