/*
 * Holds one fixed table that ties each permission to its identifier and to what the views show for
 * it, and answers lookups in both directions. Going from a permission to its row is an index by
 * enum value, while going from text to a permission is a search through the identifiers. The two
 * lists are derived from the same table, so a new permission needs an enum value and a row at the
 * matching position. The table and the lists are built once, on first use, and handed out by
 * reference.
 */
#include "services/Permission.h"

#include "core/SystemColours.h"

#include <array>

namespace {

struct Row
{
    Permission permission;
    const char *id;
    PermissionInfo info;
};

// The rows stand in the order of the enum, because rowOf takes the enum value as the index. A row
// out of place would give one permission another's text and settings page, and nothing here would
// notice.
const std::array<Row, 11> &rows()
{
    // Local to the function, so that the strings and colours are built on the first call and are
    // ready even when another static initialiser asks for them.
    static const std::array<Row, 11> kRows {{
        {Permission::Accessibility, "accessibility",
            {QStringLiteral("Accessibility"),
                QStringLiteral("Window snapping, and typing your password at the lock screen for face unlock."),
                QStringLiteral("accessibility"), QColor(SystemColour::blue), std::nullopt}},
        {Permission::ScreenRecording, "screenRecording",
            {QStringLiteral("Screen Capture"),
                QStringLiteral("Circle to Search reads the screen, which an X11 session lets every program do. The "
                               "Meetings widget hears a call through the sound server, never the microphone."),
                QStringLiteral("rectangle.dashed.badge.record"), QColor(SystemColour::purple), std::nullopt}},
        {Permission::Camera, "camera",
            {QStringLiteral("Camera"), QStringLiteral("The Mirror widget, and recognising your face for face unlock."),
                QStringLiteral("camera.fill"), QColor(SystemColour::teal), SettingsPage::Camera}},
        {Permission::Calendars, "calendars",
            {QStringLiteral("Calendars"), QStringLiteral("Today's events in the Calendar widget."),
                QStringLiteral("calendar"), QColor(SystemColour::red), std::nullopt}},
        {Permission::Location, "location",
            {QStringLiteral("Location"),
                QStringLiteral("The local forecast in the Weather widget. City-scale only, never more precise."),
                QStringLiteral("location.fill"), QColor::fromRgbF(0.36f, 0.69f, 0.96f, 1.0f), SettingsPage::Location}},
        {Permission::Bluetooth, "bluetooth",
            {QStringLiteral("Bluetooth"),
                QStringLiteral("The Bluetooth widget's list of your devices and their charge."),
                QStringLiteral("dot.radiowaves.left.and.right"), QColor::fromRgbF(0.2f, 0.47f, 0.98f, 1.0f),
                SettingsPage::Bluetooth}},
        {Permission::Speech, "speech",
            {QStringLiteral("Speech Recognition"),
                QStringLiteral("Turning a call into a transcript. Recognition runs on this computer."),
                QStringLiteral("waveform"), QColor(SystemColour::green), std::nullopt}},
        {Permission::Notifications, "notifications",
            {QStringLiteral("Notifications"), QStringLiteral("A notification when a timer finishes."),
                QStringLiteral("bell.badge.fill"), QColor(SystemColour::orange), SettingsPage::Notifications}},
        {Permission::AutomationMusic, "automationMusic",
            {QStringLiteral("Control Music"),
                QStringLiteral("Now playing, and the play, pause and skip controls, from your media player."),
                QStringLiteral("music.note"), QColor(SystemColour::pink), std::nullopt}},
        {Permission::AutomationShortcuts, "automationShortcuts",
            {QStringLiteral("Run Shortcuts"),
                QStringLiteral("The Shortcuts widget listing and running your shortcuts."), QStringLiteral("sparkles"),
                QColor(SystemColour::indigo), std::nullopt}},
        {Permission::LoginItem, "loginItem",
            {QStringLiteral("Background Helper"),
                QStringLiteral(
                    "QuillbeamHelper handles the volume keys so the system's own volume panel can be replaced."),
                QStringLiteral("gearshape.2.fill"), QColor(SystemColour::gray), SettingsPage::Autostart}},
    }};
    return kRows;
}

const Row &rowOf(Permission permission)
{
    // Location is the fifth enumerator, so its value is 4 and it reads the fifth row. The value
    // must be one of the enumerators, as the index is not checked against the table's size.
    return rows()[static_cast<size_t>(permission)];
}

} // namespace

const PermissionInfo &permissionInfo(Permission permission)
{
    return rowOf(permission).info;
}

QString toString(Permission permission)
{
    return QString::fromLatin1(rowOf(permission).id);
}

std::optional<Permission> permissionFromString(const QString &text)
{
    // Compared whole and with case, so "Camera" or an empty text finds no row.
    for (const Row &row : rows()) {
        if (text == QLatin1String(row.id))
            return row.permission;
    }
    return std::nullopt;
}

const QList<Permission> &allPermissions()
{
    static const QList<Permission> kAll = [] {
        QList<Permission> all;
        for (const Row &row : rows())
            all.append(row.permission);
        return all;
    }();
    return kAll;
}

const QList<Permission> &offeredPermissions()
{
    // Taken from a copy, so allPermissions keeps its 11 entries while this list keeps 9 in the
    // same order.
    static const QList<Permission> kOffered = [] {
        QList<Permission> offered = allPermissions();
        offered.removeAll(Permission::ScreenRecording);
        offered.removeAll(Permission::Speech);
        return offered;
    }();
    return kOffered;
}
