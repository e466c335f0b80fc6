// Permission checks answered from a table the test fills, keyed by permission. Service
// checks answer at once unless held, then when the test releases them.
#pragma once

#include "platform/PermissionProbes.h"
#include "services/Permission.h"

#include <map>
#include <vector>

class FakePermissionProbes final : public PermissionProbes
{
public:
    // Unset permissions answer NotDetermined without a reason.
    void set(Permission permission, const PermissionStatus &status) { m_answers[permission] = status; }
    // How many times the permission was checked.
    int checks(Permission permission) const;

    void setHoldServiceAnswers(bool hold) { m_hold = hold; }
    // Gives every held service check its current answer, in the order they were asked.
    void releaseServiceAnswers();
    int heldServiceAnswers() const { return static_cast<int>(m_held.size()); }

    PermissionStatus accessibility() override { return answer(Permission::Accessibility); }
    PermissionStatus screenRecording() override { return answer(Permission::ScreenRecording); }
    PermissionStatus camera() override { return answer(Permission::Camera); }
    PermissionStatus calendars() override { return answer(Permission::Calendars); }
    PermissionStatus speech() override { return answer(Permission::Speech); }
    PermissionStatus automation(AutomationTarget target) override;
    void location(Answer answer) override { serve(Permission::Location, std::move(answer)); }
    void bluetooth(Answer answer) override { serve(Permission::Bluetooth, std::move(answer)); }
    void notifications(Answer answer) override { serve(Permission::Notifications, std::move(answer)); }
    void loginItem(Answer answer) override { serve(Permission::LoginItem, std::move(answer)); }

private:
    PermissionStatus answer(Permission permission);
    void serve(Permission permission, Answer answer);

    std::map<Permission, PermissionStatus> m_answers;
    std::map<Permission, int> m_checks;
    bool m_hold = false;
    std::vector<std::pair<Permission, Answer>> m_held;
};
