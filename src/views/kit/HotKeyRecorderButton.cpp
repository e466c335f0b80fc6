#include "views/kit/HotKeyRecorderButton.h"

#include "platform/HotKeyCodes.h"
#include "views/kit/KitLabel.h"
#include "views/kit/QuietButtonStyle.h"
#include "views/kit/SettingsRow.h"
#include "views/kit/Skin.h"
#include "views/kit/StyledButton.h"
#include "views/kit/Typeface.h"

#include <QApplication>
#include <QKeyEvent>
#include <QVBoxLayout>

const QString HotKeyRecorderButton::kPrompt = QStringLiteral("Press a key combination…");

namespace {

constexpr Qt::KeyboardModifiers kShortcutModifiers
    = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

} // namespace

HotKeyRecorderButton::HotKeyRecorderButton(
    HotKeyId id, int code, int modifiers, const QString &label, HotKeyRegistrar &registrar, QWidget *parent)
    : QWidget(parent)
    , m_id(id)
    , m_code(code)
    , m_modifiers(modifiers)
    , m_label(label)
    , m_registrar(registrar)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_button = new StyledButton(ButtonLabel::ofText(title()), std::make_unique<QuietButtonStyle>(Skin::label()), this);
    layout->addWidget(m_button, 0, Qt::AlignRight);
    // The reason wraps under the button; a settings row takes it as its footnote, so it gets
    // the row's full width and never narrows the row's texts.
    m_message = new KitLabel(QString(), Typeface::text(11), Skin::destructive(), KitLabel::Wrap::Yes, this);
    m_message->setObjectName(SettingsRow::kFootnoteName);
    m_message->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    m_message->hide();
    layout->addWidget(m_message);
    connect(m_button, &QAbstractButton::clicked, this, [this] {
        if (m_recording)
            stopRecording();
        else
            startRecording();
    });
}

HotKeyRecorderButton::~HotKeyRecorderButton()
{
    stopRecording();
}

QString HotKeyRecorderButton::title() const
{
    return m_recording ? kPrompt : HotKeyCodes::shownLabel(m_label);
}

void HotKeyRecorderButton::setHotKey(int code, int modifiers, const QString &label)
{
    m_code = code;
    m_modifiers = modifiers;
    m_label = label;
    refresh();
}

void HotKeyRecorderButton::startRecording()
{
    if (m_recording)
        return;
    m_recording = true;
    m_failure.clear();
    // Key presses anywhere in the program come here first, only while recording.
    qApp->installEventFilter(this);
    refresh();
}

void HotKeyRecorderButton::stopRecording()
{
    if (m_recording)
        qApp->removeEventFilter(this);
    m_recording = false;
    refresh();
}

HotKeyRecorderButton::Verdict HotKeyRecorderButton::judge(const QKeyEvent &event, HotKeyCodes::RecordedKey *key) const
{
    // The physical key is read in the layout the registrar grabs with, so what is stored,
    // shown and grabbed is the same key; events without one go by their Qt key.
    std::optional<HotKeyCodes::RecordedKey> pressed;
    if (event.nativeScanCode() != 0) {
        pressed = m_registrar.recordedKey(event.nativeScanCode());
    } else if (const std::optional<quint32> code = HotKeyCodes::keyCodeForQtKey(event.key())) {
        pressed = HotKeyCodes::RecordedKey {*code, HotKeyCodes::keyText(*code)};
    }
    if (pressed && pressed->code == HotKeyCodes::kEscapeKeyCode)
        return Verdict::Cancel;
    // Modifier keys alone and keys that cannot be stored pass on, as do keys pressed
    // without any of the four shortcut modifiers.
    if (!pressed || !(event.modifiers() & kShortcutModifiers))
        return Verdict::PassOn;
    *key = *pressed;
    return Verdict::Accept;
}

bool HotKeyRecorderButton::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_recording || (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride))
        return QWidget::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    HotKeyCodes::RecordedKey pressed;
    const Verdict verdict = judge(*key, &pressed);
    if (verdict == Verdict::PassOn)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::ShortcutOverride) {
        // Claim the combination so no shortcut fires; it comes back as a key press.
        event->accept();
        return true;
    }
    if (verdict == Verdict::Cancel)
        stopRecording();
    else
        accept(pressed, key->modifiers());
    return true;
}

void HotKeyRecorderButton::accept(const HotKeyCodes::RecordedKey &key, Qt::KeyboardModifiers modifiers)
{
    const quint32 mask = HotKeyCodes::modifierMask(modifiers);
    QString error;
    // Register first: a shortcut that could not be registered would do nothing.
    if (m_registrar.registerHotKey(m_id, HotKey {key.code, mask}, &error)) {
        m_code = int(key.code);
        m_modifiers = int(mask);
        m_label = HotKeyCodes::label(key.text, mask);
        m_failure.clear();
        stopRecording();
        Q_EMIT hotKeyChanged(m_code, m_modifiers, m_label);
        return;
    }
    m_failure = QStringLiteral("%1 could not be set: %2")
                    .arg(HotKeyCodes::shownLabel(HotKeyCodes::label(key.text, mask)), error);
    stopRecording();
}

void HotKeyRecorderButton::refresh()
{
    m_button->setLabel(ButtonLabel::ofText(title()));
    if (m_message) {
        m_message->setText(m_failure);
        m_message->setVisible(!m_failure.isEmpty());
    }
    m_button->setToolTip(m_failure);
}

void HotKeyRecorderButton::hideEvent(QHideEvent *event)
{
    stopRecording();
    QWidget::hideEvent(event);
}
