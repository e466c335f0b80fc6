// A view's share in the permission centre's watching: held while the view is shown, let go when
// it is hidden or goes, so that each view's stop matches its own start.
#pragma once

#include <QObject>
#include <functional>

class PermissionCenter;

class PermissionWatch : public QObject
{
    Q_OBJECT

public:
    // Follows `view`'s show and hide events, as its child; `center` is asked for the centre
    // each time (the shared one may be made again between them).
    PermissionWatch(std::function<PermissionCenter &()> center, QObject *view);
    ~PermissionWatch() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<PermissionCenter &()> m_center;
    bool m_watching = false;
};
