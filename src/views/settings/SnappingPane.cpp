/*
 * Builds the page as four cards and keeps it in step with two sources: the shared settings and the
 * system's accessibility permission. Controls write to the settings, and a settings callback runs
 * refresh(), which copies the stored values back into the gap text, the rows and the recorder.
 * Permission is read separately by readTrust(), at construction, after "Allow…" and whenever the
 * application becomes active, and its result decides whether the accessibility card shows. A newly
 * recorded hot key takes a longer path: it is stored first and then applied to the running hot
 * key.
 */
#include "views/settings/SnappingPane.h"

#include "services/GlobalHotkey.h"
#include "services/PermissionCenter.h"
#include "services/Settings.h"
#include "views/kit/HotKeyRecorderButton.h"
#include "views/kit/PillSwitch.h"
#include "views/kit/RowValue.h"
#include "views/kit/SettingsCard.h"
#include "views/kit/SettingsRow.h"
#include "views/kit/Skin.h"
#include "views/kit/StyledButton.h"
#include "views/kit/Typeface.h"
#include "views/notch/SnapPickerPeek.h"
#include "views/settings/PaneBuilding.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

using namespace PaneBuilding;
using Option = Settings::Option;

namespace {

constexpr QSize kThumbSizePt {72, 42};
const QString kAccessibilityFooter = QStringLiteral(
    "Moving another app's window is something the system only lets a trusted app do: here, an X11 session with the "
    "XTEST extension, since Wayland lets no program move another's windows. Nothing on this page can work until "
    "then.");

QWidget *layoutsRow()
{
    // The order here is the order on screen, left to right.
    const std::pair<SnapTemplate, const char *> templates[] = {
        {SnapTemplate::fancy, "Fancy"},
        {SnapTemplate::quarters, "Quarters"},
        {SnapTemplate::splitScreen, "Split Screen"},
        {SnapTemplate::focus, "Focus"},
        {SnapTemplate::fullScreen, "Full Screen"},
    };
    auto *row = new QWidget;
    row->setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(
        SettingsRow::kPaddingH, 4 + SettingsRow::kPaddingV, SettingsRow::kPaddingH, 4 + SettingsRow::kPaddingV);
    layout->setSpacing(18);
    for (const auto &[snapTemplate, caption] : templates) {
        auto *item = new QVBoxLayout;
        item->setSpacing(7);
        auto *thumb = new SnapTemplateThumb(snapTemplate, std::nullopt, false, {});
        thumb->setFixedSize(kThumbSizePt);
        item->addWidget(thumb, 0, Qt::AlignHCenter);
        auto *label
            = new KitLabel(QString::fromUtf8(caption), Typeface::text(11, QFont::Medium), Skin::secondaryLabel());
        label->setAlignment(Qt::AlignHCenter);
        item->addWidget(label, 0, Qt::AlignHCenter);
        layout->addLayout(item);
        // Keeps the columns level at the top when their heights differ.
        layout->setAlignment(item, Qt::AlignTop);
    }
    // Takes up the spare width, so the thumbnails stay together at the left.
    layout->addStretch(1);
    return row;
}

} // namespace

QString SnappingPane::gapText(double points)
{
    // Cuts the fraction off towards zero and does not round: 7.9 reads "7 pt".
    return QString::number(qint64(std::trunc(points))) + QStringLiteral(" pt");
}

SnappingPane::SnappingPane(HotKeyRegistrar &hotKeys, QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    Settings &settings = Settings::shared();

    m_accessibilityCard = new SettingsCard(QStringLiteral("Accessibility"), {}, kAccessibilityFooter);
    StyledButton *allowButton = filledButton(QStringLiteral("Allow…"), Skin::accent());
    connect(allowButton, &QAbstractButton::clicked, this, [this] { allow(); });
    // Where the settings page does not open, the row says why beside the button; the footer
    // keeps saying what is needed.
    const Reasoned allowing = withReason(allowButton);
    // Kept because openAccessibilitySettings() writes the answer into this label; it is assigned
    // here, before the button can be clicked.
    m_allowReason = allowing.reason;
    m_accessibilityCard->addRow(new SettingsRow(QStringLiteral("hand.raised.fill"), SystemColor::orange,
        QStringLiteral("Accessibility Access"), QStringLiteral("Not yet allowed"), allowing.trailing));

    auto *layoutsCard = new SettingsCard(QStringLiteral("Snap Layouts"), {},
        QStringLiteral("Drag a window up to the notch and a row of layouts drops down. Let go over a zone and the "
                       "window fills it."));
    PillSwitch *snapping = boolSwitch(
        this, [&settings] { return settings.windowSnapping(); },
        [&settings](bool on) { settings.setWindowSnapping(on); });
    layoutsCard->addRow(new SettingsRow(QStringLiteral("rectangle.split.2x1.fill"), SystemColor::purple,
        QStringLiteral("Show Layouts When a Window Is Dragged to the Notch"), {}, snapping));
    // Has no text of its own yet; refresh() writes the stored gap into it.
    m_gapValue = value(44);
    m_gapSlider = slider(
        0, 24, 2, 150, [&settings] { return settings.snapGap(); },
        [&settings](double gap) { settings.setSnapGap(gap); }, this);
    m_gapRow = new SettingsRow({}, Skin::accent(), QStringLiteral("Gap Between Windows"),
        QStringLiteral("Space left around every snapped window, and against the screen edge."),
        sideBySide({m_gapSlider, m_gapValue}, 8));
    layoutsCard->addRow(m_gapRow);

    auto *keyboardCard = new SettingsCard(QStringLiteral("Keyboard"), {},
        QStringLiteral(
            "Press it in any app and the layouts drop down for the window in front. Click a zone to send it there."));
    // Opens with the stored key; refresh() later hands it the stored key again after a settings
    // change.
    m_recorder = new HotKeyRecorderButton(HotKeyId::WindowSnap, int(settings.snapHotKeyCode()),
        int(settings.snapHotKeyModifiers()), settings.snapHotKeyLabel(), hotKeys);
    connect(m_recorder, &HotKeyRecorderButton::hotKeyChanged, this,
        // By value: the recorder's own members are passed, and storing one refreshes the recorder.
        [&settings](int code, int modifiers, QString label) {
            {
                // Code, modifiers and label describe one key, so they are written under one batch.
                // The inner braces end the batch before the key is applied below.
                const Settings::Batch batch(settings);
                settings.setSnapHotKeyCode(code);
                settings.setSnapHotKeyModifiers(modifiers);
                settings.setSnapHotKeyLabel(label);
            }
            // The snap key itself takes it, so it works at once; a refusal is logged there.
            (void)GlobalHotkey::windowSnap().apply(quint32(code), quint32(modifiers));
        });
    m_hotKeyRow = new SettingsRow(QStringLiteral("keyboard.fill"), SystemColor::blue,
        QStringLiteral("Layouts for the Front Window"), {}, m_recorder);
    keyboardCard->addRow(m_hotKeyRow);

    auto *previewCard
        = new SettingsCard(QStringLiteral("Layouts"), QStringLiteral("Exactly what drops from the notch."));
    previewCard->addRow(layoutsRow());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(column({m_accessibilityCard, layoutsCard, keyboardCard, previewCard}));

    // Switching snapping on without trust sends the user where trust is given.
    connect(&settings, &Settings::changed, this, [this, &settings](Option option) {
        // Listening to the settings and not to the switch means that a change made elsewhere
        // counts as well. All three conditions must hold: another option, switching off, or trust
        // already read as given opens nothing. m_trusted is the last reading, not a fresh one.
        if (option == Option::windowSnapping && settings.windowSnapping() && !m_trusted)
            openAccessibilitySettings();
    });
    // Trust granted elsewhere shows when the user comes back.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            readTrust();
    });
    // Must come after the widgets are made: refresh() dereferences the gap value, both rows and
    // the recorder, and those pointers have no initial value.
    onSettingsChange(this, [this] { refresh(); });
    // Comes once the card is in the layout, because setVisible(true) on a widget without a parent
    // would show it as a window of its own.
    readTrust();
}

void SnappingPane::allow()
{
    // The answer is handled first and trust read second: if access turns out to be granted, the
    // card is hidden together with any reason just written into it.
    openAccessibilitySettings();
    readTrust();
}

QString SnappingPane::allowReason() const
{
    // isVisibleTo() asks whether the label would show if this page did, so the answer is right
    // even before the page is on screen. A hidden accessibility card makes it empty too, since the
    // label sits inside that card.
    return m_allowReason->isVisibleTo(this) ? m_allowReason->text() : QString();
}

void SnappingPane::openAccessibilitySettings()
{
    const SettingsPageAnswer answer = AccessibilityAuth::openSettings();
    // Success clears the text, so a reason from an earlier failed try does not linger. A failure
    // that brings no message leaves the label hidden instead of showing a blank one.
    m_allowReason->setText(answer.opened ? QString() : answer.message);
    m_allowReason->setVisible(!answer.opened && !answer.message.isEmpty());
}

void SnappingPane::readTrust()
{
    // The flag and the card change together here and nowhere else, so the card is hidden exactly
    // when m_trusted is true.
    m_trusted = PermissionCenter::checkNow(Permission::Accessibility).isGranted();
    m_accessibilityCard->setVisible(!m_trusted);
}

void SnappingPane::refresh()
{
    const Settings &settings = Settings::shared();
    m_gapValue->setText(gapText(settings.snapGap()));
    // Disabling a row disables the controls inside it, so gap and hot key cannot be edited while
    // snapping is off. The switch sits in a row of its own and stays usable to turn it on again.
    m_gapRow->setEnabled(settings.windowSnapping());
    m_hotKeyRow->setEnabled(settings.windowSnapping());
    // Runs on settings changes, including those the recorder itself caused, which is why its
    // handler takes the label by value.
    m_recorder->setHotKey(
        int(settings.snapHotKeyCode()), int(settings.snapHotKeyModifiers()), settings.snapHotKeyLabel());
}
