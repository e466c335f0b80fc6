// The About page: name and version, four permissions as the permission centre sees them, the
// privacy statement, resetting every setting behind a question, and quitting.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

class PermissionLine;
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
    PermissionLine *permissionLine(const QString &name) const;
    SettingsRow *permissionRow(const QString &name) const;
    // "Reset All Settings…": asks first; the answer resets or changes nothing.
    void confirmReset();
    ResetConfirmation *confirmation() const;

private:
    QList<PermissionLine *> m_permissions;
    QPointer<ResetConfirmation> m_confirmation;
};
