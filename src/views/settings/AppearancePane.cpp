/*
 * Builds a page of three cards whose switches read and write the shared Settings through pairs of
 * lambdas, so the page keeps no copy of any value. The constructor does all the work, and the one
 * thing it updates later is the Panel card's footer, whose wording depends on a setting. The glass
 * row is the exception among the rows: it is shown but disabled.
 */
#include "views/settings/AppearancePane.h"

#include "core/SystemColours.h"
#include "services/Settings.h"
#include "views/kit/PillSwitch.h"
#include "views/kit/SettingsCard.h"
#include "views/kit/SettingsRow.h"
#include "views/settings/PaneBuilding.h"

#include <QVBoxLayout>

using namespace PaneBuilding;

// Works from its argument alone, so the constructor and the change callback share one wording:
// true describes chips that stay in the header, false describes chips that appear on hover.
QString AppearancePane::panelFooter(bool alwaysShowTabs)
{
    return alwaysShowTabs
        ? QStringLiteral("The Nook and Tray chips sit in the header whenever the panel is open.")
        : QStringLiteral("The chips appear only while the pointer is over the panel, so a glance shows "
                         "content rather than navigation.");
}

// The text is fixed and does not depend on the stored glass value, so unlike the panel footer it
// needs no refresh.
QString AppearancePane::materialFooter()
{
    return QStringLiteral("Glass needs a compositor that blurs what lies behind a window. None does here, so the "
                          "panel stays solid black.");
}

AppearancePane::AppearancePane(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // The lambdas below capture this reference and run long after the constructor has returned.
    // That works because they refer to the shared object, not to the local name.
    Settings &settings = Settings::shared();

    // The footer starts from the stored value; the callback at the end only covers later changes.
    auto *panel = new SettingsCard(QStringLiteral("Panel"), {}, panelFooter(settings.alwaysShowTabs()));
    panel->addRow(new SettingsRow(QStringLiteral("rectangle.topthird.inset.filled"), QColor(SystemColour::indigo),
        QStringLiteral("Always Show Tabs"),
        QStringLiteral("Keep the Nook and Tray chips visible instead of revealing them on hover."),
        boolSwitch(
            this, [&settings] { return settings.alwaysShowTabs(); },
            [&settings](bool on) { settings.setAlwaysShowTabs(on); })));
    panel->addRow(new SettingsRow(QStringLiteral("gearshape.fill"), QColor(SystemColour::gray),
        QStringLiteral("Show Settings Icon in Notch"),
        QStringLiteral("A gear in the panel header that opens this window."),
        boolSwitch(
            this, [&settings] { return settings.showSettingsIconInNotch(); },
            [&settings](bool on) { settings.setShowSettingsIconInNotch(on); })));
    panel->addRow(new SettingsRow(QStringLiteral("rectangle.split.3x1.fill"), QColor(SystemColour::teal),
        QStringLiteral("Dividers Between Widgets"), QStringLiteral("A hairline between each widget in the Desk."),
        boolSwitch(
            this, [&settings] { return settings.showDividers(); },
            [&settings](bool on) { settings.setShowDividers(on); })));

    auto *material = new SettingsCard(QStringLiteral("Material"), {}, materialFooter());
    // No compositor here blurs behind a window: the switch shows the stored value, dimmed, and the
    // card's footer says why.
    PillSwitch *glass = boolSwitch(
        this, [&settings] { return settings.liquidGlass(); }, [&settings](bool on) { settings.setLiquidGlass(on); });
    auto *glassRow = new SettingsRow(QStringLiteral("drop.fill"), QColor(SystemColour::cyan), QStringLiteral("Glass"),
        QStringLiteral("Draw the notch as blurred glass instead of solid black."), glass);
    // Qt disables a widget's children with it, so the switch inside the row takes no clicks
    // either. Its setter is therefore not reached by a click, and the stored choice survives for a
    // system where glass can be drawn.
    glassRow->setEnabled(false);
    material->addRow(glassRow);

    auto *media = new SettingsCard(QStringLiteral("Media"), {},
        QStringLiteral("Tinting colours the equaliser and the artwork glow from the current track."));
    // This row has no detail line of its own; the card's footer explains what tinting does.
    media->addRow(new SettingsRow(QStringLiteral("paintpalette.fill"), QColor(SystemColour::pink),
        QStringLiteral("Tint with Album Art"), {},
        boolSwitch(
            this, [&settings] { return settings.albumArtTint(); },
            [&settings](bool on) { settings.setAlbumArtTint(on); })));
    // The factory value is on, so the sentence that called it off by default is left out.
    media->addRow(new SettingsRow(QStringLiteral("waveform"), QColor(SystemColour::purple),
        QStringLiteral("Animate the Bars on the Closed Notch"),
        QStringLiteral(
            "Uses about 2.5% CPU whenever something is playing. The bars always animate when the Nook is open."),
        boolSwitch(
            this, [&settings] { return settings.animateClosedVisualiser(); },
            [&settings](bool on) { settings.setAnimateClosedVisualiser(on); })));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(column({panel, material, media}));
    // The panel pointer is captured by copy, since the local variable is gone by the time this
    // runs. The callback is not told which setting changed, so it simply works the footer out
    // again. Turning Always Show Tabs off, for example, stores false, and the footer then reads
    // that the chips appear only while the pointer is over the panel.
    onSettingsChange(this, [panel, &settings] { panel->setFooter(panelFooter(settings.alwaysShowTabs())); });
}
