// The About page: name and version, four permissions with a way to their settings page, the
// privacy statement, resetting every setting behind a question, and quitting.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

// Not its header: its settings page type shares a name with the kit's page.
enum class Permission;
class ResetConfirmation;
class SettingsRow;

class AboutPane : public QWidget
{
    Q_OBJECT

public:
    explicit AboutPane(QWidget *parent = nullptr);

    // "Version <short> (<build>)".
    static QString versionLine();

    // The row of a permission, by its name ("Calendar", "Camera", …).
    SettingsRow *permissionRow(const QString &name) const;
    // "Reset All Settings…": asks first; the answer resets or changes nothing.
    void confirmReset();
    ResetConfirmation *confirmation() const;

private:
    void refresh();

    struct PermissionRow
    {
        QString name;
        Permission permission;
        QString grantedLabel;
        QString detail;
        std::function<bool()> granted;
        SettingsRow *row = nullptr;
        QWidget *grantedMark = nullptr;
        QWidget *request = nullptr;
    };
    QList<PermissionRow> m_permissions;
    QPointer<ResetConfirmation> m_confirmation;
};
