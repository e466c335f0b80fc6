#include "views/kit/HotKeyRecorderButton.h"

#include "platform/HotKeyCodes.h"
#include "views/kit/KitLabel.h"
#include "views/kit/QuietButtonStyle.h"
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
    m_button = new StyledButton(ButtonLabel::ofText(label), std::make_unique<QuietButtonStyle>(Skin::label()), this);
    layout->addWidget(m_button, 0, Qt::AlignRight);
    m_message = new KitLabel(QString(), Typeface::text(11), Skin::destructive(), KitLabel::Wrap::No, this);
    m_message->setAlignment(Qt::AlignRight);
    m_message->hide();
    layout->addWidget(m_message, 0, Qt::AlignRight);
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
    return m_recording ? kPrompt : m_label;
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

HotKeyRecorderButton::Verdict HotKeyRecorderButton::judge(const QKeyEvent &event, quint32 *keyCode) const
{
    const std::optional<quint32> code = HotKeyCodes::keyCode(event);
    if (code && *code == HotKeyCodes::kEscapeKeyCode)
        return Verdict::Cancel;
    // Modifier keys alone and keys outside the table have no code and pass on, as do keys
    // pressed without any of the four shortcut modifiers.
    if (!code || !(event.modifiers() & kShortcutModifiers))
        return Verdict::PassOn;
    *keyCode = *code;
    return Verdict::Accept;
}

bool HotKeyRecorderButton::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_recording || (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride))
        return QWidget::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    quint32 code = 0;
    const Verdict verdict = judge(*key, &code);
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
        accept(code, key->modifiers());
    return true;
}

void HotKeyRecorderButton::accept(quint32 keyCode, Qt::KeyboardModifiers modifiers)
{
    const quint32 mask = HotKeyCodes::modifierMask(modifiers);
    QString error;
    // Register first: a shortcut that could not be registered would do nothing.
    if (m_registrar.registerHotKey(m_id, HotKey {keyCode, mask}, &error)) {
        m_code = int(keyCode);
        m_modifiers = int(mask);
        m_label = HotKeyCodes::label(keyCode, mask);
        m_failure.clear();
        stopRecording();
        Q_EMIT hotKeyChanged(m_code, m_modifiers, m_label);
        return;
    }
    m_failure = QStringLiteral("%1 could not be set: %2").arg(HotKeyCodes::label(keyCode, mask), error);
    stopRecording();
}

void HotKeyRecorderButton::refresh()
{
    m_button->setLabel(ButtonLabel::ofText(title()));
    m_message->setText(m_failure);
    m_message->setVisible(!m_failure.isEmpty());
    m_button->setToolTip(m_failure);
}

void HotKeyRecorderButton::hideEvent(QHideEvent *event)
{
    stopRecording();
    QWidget::hideEvent(event);
}
