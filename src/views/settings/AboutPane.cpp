#include "views/settings/AboutPane.h"

#include "core/BuildInfo.h"
#include "services/CalendarController.h"
#include "services/CameraController.h"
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
#include "views/settings/ResetConfirmation.h"
#include "views/settings/SettingsActions.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace PaneBuilding;

namespace {

constexpr qreal kMarkSizePt = 76;

void run(const std::function<void()> &action)
{
    if (action)
        action();
}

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
    QFont monospaced(QStringLiteral("DejaVu Sans Mono"));
    monospaced.setPixelSize(13);
    texts->addWidget(new KitLabel(AboutPane::versionLine(), monospaced, Skin::secondaryLabel()));
    texts->addWidget(new KitLabel(QStringLiteral("The dead strip at the top of your screen, finally doing something."),
        Typeface::text(12.5), Skin::secondaryLabel(), KitLabel::Wrap::Yes));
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
    // A camera never started counts as allowed.
    const auto cameraDenied = [] { return CameraController::shared().denied(); };
    m_permissions = {
        {QStringLiteral("Calendar"), Permission::Calendars, QStringLiteral("Granted"),
            QStringLiteral("Pulls today's events into the Nook so you don't have to open your calendar."),
            [] { return CalendarController::shared().authorized(); }},
        {QStringLiteral("Camera"), Permission::Camera, QStringLiteral("Granted"),
            QStringLiteral("Feeds the Mirror widget. Nothing is recorded or leaves your computer."),
            [cameraDenied] { return !cameraDenied(); }},
        {QStringLiteral("Screen Recording"), Permission::ScreenRecording, QStringLiteral("Granted"),
            QStringLiteral("The Meetings widget hears the call's audio through it."),
            [] { return PermissionCenter::checkNow(Permission::ScreenRecording).isGranted(); }},
        {QStringLiteral("Media Players"), Permission::AutomationMusic, QStringLiteral("Reading"),
            QStringLiteral("Reads what's playing so you can skip and pause without alt-tabbing."),
            [] { return MediaController::shared().track().has_value(); }},
    };
    const QList<std::pair<QString, QColor>> looks = {{QStringLiteral("calendar"), SystemColor::red},
        {QStringLiteral("web.camera"), SystemColor::teal}, {QStringLiteral("record.circle"), SystemColor::orange},
        {QStringLiteral("play.rectangle.fill"), SystemColor::pink}};
    for (qsizetype i = 0; i < m_permissions.size(); ++i) {
        PermissionRow &entry = m_permissions[i];
        auto *mark = new QWidget;
        mark->setAttribute(Qt::WA_TranslucentBackground);
        auto *markLayout = new QHBoxLayout(mark);
        markLayout->setContentsMargins(0, 0, 0, 0);
        markLayout->setSpacing(6);
        markLayout->addWidget(new KitLabel(entry.grantedLabel, Typeface::text(12.5), Skin::positive()));
        markLayout->addWidget(new StatusPip(true));
        StyledButton *request = quietButton(QStringLiteral("Request"), Skin::accent());
        entry.grantedMark = mark;
        entry.request = request;
        entry.row = new SettingsRow(
            looks.at(i).first, looks.at(i).second, entry.name, entry.detail, sideBySide({mark, request}, 0));
        // "Request" asks nothing itself: it opens the permission's settings page, or says why not.
        const Permission permission = entry.permission;
        SettingsRow *row = entry.row;
        const QString detail = entry.detail;
        connect(request, &QAbstractButton::clicked, this, [permission, row, detail] {
            const SettingsPageAnswer answer = PermissionCenter::openSettingsPage(permission);
            row->setSubtitle(answer.opened ? detail : answer.message);
        });
        permissionsCard->addRow(entry.row);
    }

    auto *privacyCard = new SettingsCard(QStringLiteral("Privacy"), {},
        QStringLiteral("Quillbeam is a plain tray program, built without a web runtime and shipped without an "
                       "installer. While automatic update checks are on, it reads its signed update feed once a day "
                       "to see whether a new build is out."));
    privacyCard->addRow(new SettingsRow(QStringLiteral("hand.raised.fill"), SystemColor::green,
        QStringLiteral("No Analytics, No Tracking"),
        QStringLiteral("Nothing about how you use Quillbeam is collected or sent anywhere."), new StatusPip(true)));

    auto *endCard = new SettingsCard;
    StyledButton *reset = quietButton(QStringLiteral("Reset All Settings…"), Skin::destructive());
    connect(reset, &QAbstractButton::clicked, this, [this] { confirmReset(); });
    endCard->addRow(new SettingsRow({}, Skin::accent(), QStringLiteral("Reset Every Preference"),
        QStringLiteral("Put every setting in every pane back to how it shipped."), reset));
    StyledButton *quit = quietButton(QStringLiteral("Quit Quillbeam"), Skin::label());
    connect(quit, &QAbstractButton::clicked, this, [] { run(SettingsActions::handlers().quit); });
    endCard->addRow(new SettingsRow({}, Skin::accent(), QStringLiteral("Stop Quillbeam"),
        QStringLiteral("Quit the app. It starts again at your next login if Launch at Login is on."), quit));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(column({identity(), permissionsCard, privacyCard, endCard}));

    connect(&CalendarController::shared(), &CalendarController::authorizedChanged, this, [this] { refresh(); });
    connect(&MediaController::shared(), &MediaController::trackChanged, this, [this] { refresh(); });
    connect(&CameraController::shared(), &CameraController::deniedChanged, this, [this] { refresh(); });
    refresh();
}

SettingsRow *AboutPane::permissionRow(const QString &name) const
{
    for (const PermissionRow &entry : m_permissions) {
        if (entry.name == name)
            return entry.row;
    }
    return nullptr;
}

ResetConfirmation *AboutPane::confirmation() const
{
    return m_confirmation;
}

void AboutPane::confirmReset()
{
    if (m_confirmation && m_confirmation->isVisible())
        return;
    // An answered question is not asked again: a new one is.
    if (m_confirmation)
        m_confirmation->deleteLater();
    m_confirmation = new ResetConfirmation(this);
    m_confirmation->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_confirmation, &QDialog::accepted, this, [] {
        Settings::shared().resetAll();
        run(SettingsActions::handlers().rebuildWindows);
    });
    m_confirmation->open();
}

void AboutPane::refresh()
{
    // Screen recording is asked again whenever the page redraws for another reason.
    for (const PermissionRow &entry : std::as_const(m_permissions)) {
        const bool granted = entry.granted();
        entry.grantedMark->setVisible(granted);
        entry.request->setVisible(!granted);
    }
}
