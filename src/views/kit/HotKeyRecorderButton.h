// Lets the user pick a system-wide shortcut by pressing it. The button shows the current
// shortcut; clicked, it waits for the next key combination with at least one of control,
// option, shift or command, registers it, and only when that succeeded takes it as the new
// shortcut (hotKeyChanged); otherwise the old one stays and the reason shows under it (as
// the footnote of its settings row, on a line of its own). Escape or a second click
// cancels; plain keys pass on to their normal target.
#pragma once

#include "platform/HotKeyRegistrar.h"
#include "views/kit/KitLabel.h"

#include <QPointer>
#include <QWidget>

class StyledButton;

class HotKeyRecorderButton : public QWidget
{
    Q_OBJECT

public:
    static const QString kPrompt;

    HotKeyRecorderButton(HotKeyId id, int code, int modifiers, const QString &label, HotKeyRegistrar &registrar,
        QWidget *parent = nullptr);
    ~HotKeyRecorderButton() override;

    int code() const { return m_code; }
    int modifiers() const { return m_modifiers; }
    QString label() const { return m_label; }
    // Shown when the last combination could not be registered; empty otherwise.
    QString failure() const { return m_failure; }
    bool isRecording() const { return m_recording; }
    QString title() const;
    StyledButton *button() const { return m_button; }
    // The refusal's label: under the button, or taken by the settings row as its footnote.
    KitLabel *message() const { return m_message; }

    // The stored shortcut changed elsewhere (e.g. the settings were reset).
    void setHotKey(int code, int modifiers, const QString &label);

    void startRecording();
    void stopRecording();

signals:
    void hotKeyChanged(int code, int modifiers, const QString &label);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // What the recorder does with a key press.
    enum class Verdict { PassOn, Cancel, Accept };
    Verdict judge(const QKeyEvent &event, HotKeyCodes::RecordedKey *key) const;
    void accept(const HotKeyCodes::RecordedKey &key, Qt::KeyboardModifiers modifiers);
    void refresh();

    HotKeyId m_id;
    int m_code;
    int m_modifiers;
    QString m_label;
    QString m_failure;
    HotKeyRegistrar &m_registrar;
    bool m_recording = false;
    StyledButton *m_button;
    // Owned by the row once it takes it, which may delete it first.
    QPointer<KitLabel> m_message;
};
