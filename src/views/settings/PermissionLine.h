// A settings row for one permission, as the permission centre sees it: a granted mark, or the
// one action the centre offers (the same as the checklist's), or, where nothing here could
// change it, the sentence saying what to do instead. It watches the centre while shown.
#pragma once

#include <QColor>
#include <QWidget>
#include <functional>

// Not its header: the centre's settings page type shares a name with the kit's page.
enum class Permission;
class KitLabel;
class SettingsRow;
class StyledButton;

class PermissionLine : public QWidget
{
    Q_OBJECT

public:
    PermissionLine(Permission permission, const QString &icon, const QColor &tint, const QString &title,
        const QString &detail, const QString &grantedLabel = QStringLiteral("Granted"), QWidget *parent = nullptr);

    Permission permission() const { return m_permission; }
    SettingsRow *row() const { return m_row; }
    // The button's title, empty while none is offered.
    QString action() const;
    bool showsGranted() const;
    // Granted, but not in use now (see showOnlyWhileInUse).
    bool showsIdle() const;
    // For a permission whose mark means "in use now" (a player being read): the mark shows only
    // while `inUse` holds, else `idle` in grey. Call `refresh` when what `inUse` reads changes.
    void showOnlyWhileInUse(std::function<bool()> inUse, const QString &idle);
    void refresh();

private:
    Permission m_permission;
    QString m_detail;
    SettingsRow *m_row;
    QWidget *m_granted;
    KitLabel *m_idle;
    std::function<bool()> m_inUse;
    StyledButton *m_button;
    QString m_pageMessage;
};
