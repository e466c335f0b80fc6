/*
 * Builds the whole page once, in the constructor: an identity header, then cards for permissions,
 * privacy, and reset and quit. The permission lines are also kept in a list and found again by
 * title, which is how the media line gets its extra wiring after the loop. Resetting runs through
 * a dialog that answers later by signal; only an accepted answer resets the shared settings and
 * then calls the shell's rebuild handler.
 */
#include "views/settings/AboutPane.h"

#include "core/BuildInfo.h"
#include "services/MediaController.h"
#include "services/PermissionCenter.h"
#include "services/Settings.h"
#include "views/kit/AppMark.h"
#include "views/kit/KitLabel.h"
#include "views/kit/SettingsCard.h"
#include "views/kit/SettingsRow.h"
#include "views/kit/Skin.h"
#include "views/kit/StatusPip.h"
#include "views/kit/StyledButton.h"
#include "views/kit/Typeface.h"
#include "views/settings/PaneBuilding.h"
#include "views/settings/PermissionLine.h"
#include "views/settings/QuitControl.h"
#include "views/settings/ResetConfirmation.h"
#include "views/settings/SettingsActions.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace PaneBuilding;

namespace {

constexpr qreal kMarkSizePt = 76;

// A handler in SettingsActions may be unset, and calling an empty std::function throws, so an
// empty one is skipped.
void run(const std::function<void()> &action)
{
    if (action)
        action();
}

// Comes back without a parent: the caller has to put it into a widget tree, which then owns it.
QWidget *identity()
{
    auto *widget = new QWidget;
    widget->setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 4);
    layout->setSpacing(18);
    layout->addWidget(new AppMark(kMarkSizePt), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(new KitLabel(QStringLiteral("Quillbeam"), Typeface::text(26, QFont::Bold), Skin::label()));
    // Where this family is not installed, Qt substitutes another font, so the digits may then not
    // be monospaced.
    QFont monospaced(QStringLiteral("DejaVu Sans Mono"));
    monospaced.setPixelSize(13);
    texts->addWidget(new KitLabel(AboutPane::versionLine(), monospaced, Skin::secondaryLabel()));
    texts->addWidget(new KitLabel(QStringLiteral("The dead strip at the top of your screen, finally doing something."),
        Typeface::text(12.5), Skin::secondaryLabel(), KitLabel::Wrap::Yes));
    // The stretch of 1 hands the texts all the width the mark leaves over, which the wrapping
    // sentence needs to break at sensible places.
    layout->addLayout(texts, 1);
    layout->setAlignment(texts, Qt::AlignVCenter);
    return widget;
}

} // namespace

QString AboutPane::versionLine()
{
    return BuildInfo::versionLine();
}

AboutPane::AboutPane(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);

    auto *permissionsCard = new SettingsCard(QStringLiteral("Permissions Overview"), {},
        QStringLiteral("Say no to any of these and nothing breaks. The widget that needed it just goes quiet. Media "
                       "players only show as connected while something's actually playing; there's no background "
                       "polling."));
    // Each row asks the permission centre, as the checklist does, and offers what it offers.
    const struct
    {
        // Doubles as the lookup key: permissionLine() compares row titles, so renaming "Media
        // Players" here alone would make the lookup below return null and the line would quietly
        // lose its playing check.
        QString name;
        Permission permission;
        QString icon;
        QColor tint;
        QString detail;
        QString grantedLabel;
    } rows[] = {
        {QStringLiteral("Calendar"), Permission::Calendars, QStringLiteral("calendar"), SystemColor::red,
            QStringLiteral("Pulls today's events into the Nook so you don't have to open your calendar."),
            QStringLiteral("Granted")},
        {QStringLiteral("Camera"), Permission::Camera, QStringLiteral("web.camera"), SystemColor::teal,
            QStringLiteral("Feeds the Mirror widget. Nothing is recorded or leaves your computer."),
            QStringLiteral("Granted")},
        {QStringLiteral("Screen Capture"), Permission::ScreenRecording, QStringLiteral("record.circle"),
            SystemColor::orange, QStringLiteral("Circle to Search reads the screen through it."),
            QStringLiteral("Granted")},
        {QStringLiteral("Media Players"), Permission::AutomationMusic, QStringLiteral("play.rectangle.fill"),
            SystemColor::pink, QStringLiteral("Reads what's playing so you can skip and pause without alt-tabbing."),
            QStringLiteral("Reading")},
    };
    for (const auto &entry : rows) {
        auto *line = new PermissionLine(
            entry.permission, entry.icon, entry.tint, entry.name, entry.detail, entry.grantedLabel);
        // The list holds plain pointers for lookup and never deletes them. It has to be filled
        // before the media lookup below, which searches it.
        m_permissions.append(line);
        permissionsCard->addRow(line);
    }
    // As the footer says: a player shows as read only while something plays.
    if (PermissionLine *players = permissionLine(QStringLiteral("Media Players"))) {
        // The lambda below captures this reference, which means the shared controller itself and
        // not the local name, so it stays valid after the constructor returns.
        MediaController &media = MediaController::shared();
        // The predicate is asked anew each time and stores nothing: with no track, has_value() is
        // false and the line has "Nothing playing" to show, even if the permission is granted.
        players->showOnlyWhileInUse([&media] { return media.track().has_value(); }, QStringLiteral("Nothing playing"));
        // The predicate cannot announce that its answer changed, so every track change refreshes
        // the line. With the line as receiver, the connection ends when the line is destroyed.
        connect(&media, &MediaController::trackChanged, players, &PermissionLine::refresh);
    }

    auto *privacyCard = new SettingsCard(QStringLiteral("Privacy"), {},
        QStringLiteral("Quillbeam is a plain tray program, built without a web runtime and shipped without an "
                       "installer. While automatic update checks are on, it reads its signed update feed once a day "
                       "to see whether a new build is out."));
    // The pip is fixed at true: it illustrates the statement and follows no setting.
    privacyCard->addRow(new SettingsRow(QStringLiteral("hand.raised.fill"), SystemColor::green,
        QStringLiteral("No Analytics, No Tracking"),
        QStringLiteral("Nothing about how you use Quillbeam is collected or sent anywhere."), new StatusPip(true)));

    auto *endCard = new SettingsCard;
    StyledButton *reset = quietButton(QStringLiteral("Reset All Settings…"), Skin::destructive());
    // The click only opens the question; nothing is reset until the dialog is accepted.
    connect(reset, &QAbstractButton::clicked, this, [this] { confirmReset(); });
    endCard->addRow(new SettingsRow({}, Skin::accent(), QStringLiteral("Reset Every Preference"),
        QStringLiteral("Put every setting in every pane back to how it shipped."), reset));
    StyledButton *quit = quietButton(QStringLiteral("Quit Quillbeam"), Skin::label());
    // The pane connects nothing to this button itself; QuitControl is handed it and what a click
    // does is decided there.
    QuitControl::attach(*quit);
    endCard->addRow(new SettingsRow({}, Skin::accent(), QStringLiteral("Stop Quillbeam"),
        QStringLiteral("Quit the app. It starts again at your next login if Launch at Login is on."), quit));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Adding the column makes it a child of the pane, so it is deleted along with it.
    layout->addWidget(column({identity(), permissionsCard, privacyCard, endCard}));
}

// Compares whole titles, case included, and returns the first match: "Camera" finds the second
// line, "camera" finds none. Callers must check for null, as the constructor does.
PermissionLine *AboutPane::permissionLine(const QString &name) const
{
    for (PermissionLine *line : m_permissions) {
        if (line->row()->title() == name)
            return line;
    }
    return nullptr;
}

// An unknown name gives null here too, rather than a call through a null line.
SettingsRow *AboutPane::permissionRow(const QString &name) const
{
    PermissionLine *line = permissionLine(name);
    return line ? line->row() : nullptr;
}

// Null before the first question and again once the dialog has been deleted, because the QPointer
// clears itself. Don't keep the returned pointer past the dialog's closing.
ResetConfirmation *AboutPane::confirmation() const
{
    return m_confirmation;
}

// Returns before the user has answered. Calling it again while the question is on screen does
// nothing, so repeated clicks cannot stack dialogs.
void AboutPane::confirmReset()
{
    if (m_confirmation && m_confirmation->isVisible())
        return;
    // An answered question is not asked again: a new one is.
    if (m_confirmation)
        m_confirmation->deleteLater();
    m_confirmation = new ResetConfirmation(this);
    // Without this, a closed dialog would stay as a hidden child of the pane until the next
    // question or the pane's end.
    m_confirmation->setAttribute(Qt::WA_DeleteOnClose);
    // Only acceptance is connected, so cancelling or closing the dialog leaves every setting as it
    // was.
    connect(m_confirmation, &QDialog::accepted, this, [] {
        // The reset comes first, so that whatever the rebuild handler creates reads the restored
        // values and not the old ones.
        Settings::shared().resetAll();
        run(SettingsActions::handlers().rebuildWindows);
    });
    // open() shows the dialog window-modal and returns at once, unlike exec(), which would run a
    // nested event loop here.
    m_confirmation->open();
}
