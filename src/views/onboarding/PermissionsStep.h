// The tour's permissions screen: the notch checklist wired to the flow. Begun on its own it is
// the stand-alone checklist: every permission in one card, no Back, and "Done".
#pragma once

#include <QWidget>

class NotchPermissionsList;
class NotchViewModel;

class PermissionsStep : public QWidget
{
    Q_OBJECT

public:
    explicit PermissionsStep(NotchViewModel &vm, QWidget *parent = nullptr);

    NotchPermissionsList *list() const { return m_list; }

private:
    NotchPermissionsList *m_list;
};
