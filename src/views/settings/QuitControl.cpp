#include "views/settings/QuitControl.h"

#include "views/kit/StyledButton.h"
#include "views/settings/ResetConfirmation.h"
#include "views/settings/SettingsActions.h"

#include <QAbstractButton>
#include <QEvent>
#include <QPointer>

namespace {

void quit()
{
    if (SettingsActions::handlers().quit)
        SettingsActions::handlers().quit();
}

// Sees each input event before the button acts on it, so the click that follows knows
// whether a key or the pointer made it.
class InputWatcher final : public QObject
{
public:
    static constexpr auto kName = "quitInputWatcher";

    explicit InputWatcher(QAbstractButton &button)
        : QObject(&button)
    {
        setObjectName(QString::fromLatin1(kName));
        button.installEventFilter(this);
    }

    bool byKey = false;
    QPointer<ResetConfirmation> question;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            byKey = true;
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
            byKey = false;
            break;
        default:
            break;
        }
        return false;
    }
};

InputWatcher *watcherOf(const QAbstractButton &button)
{
    // Found by name: the watcher has no meta-object of its own to be told apart by.
    return static_cast<InputWatcher *>(
        button.findChild<QObject *>(QString::fromLatin1(InputWatcher::kName), Qt::FindDirectChildrenOnly));
}

} // namespace

namespace QuitControl {

void attach(QAbstractButton &button)
{
    auto *watcher = new InputWatcher(button);
    QObject::connect(&button, &QAbstractButton::clicked, watcher, [&button, watcher] {
        if (!watcher->byKey) {
            quit();
            return;
        }
        if (watcher->question)
            return;
        watcher->question = new ResetConfirmation(
            QString::fromUtf8(kTitle), QString::fromUtf8(kMessage), QStringLiteral("Quit"), button.window());
        watcher->question->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(watcher->question, &QDialog::accepted, watcher, [] { quit(); });
        watcher->question->open();
        // Return or Escape answers at once; the safe answer has the focus.
        watcher->question->cancelButton()->setFocus(Qt::OtherFocusReason);
    });
}

ResetConfirmation *openQuestion(const QAbstractButton &button)
{
    const InputWatcher *watcher = watcherOf(button);
    return watcher ? watcher->question.data() : nullptr;
}

} // namespace QuitControl
