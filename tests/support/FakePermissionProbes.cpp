/*
 * Answers permission checks from the test's table and counts them. Direct checks return at once;
 * service checks go through serve(), which either calls back immediately or queues the callback
 * until released.
 */
#include "support/FakePermissionProbes.h"

int FakePermissionProbes::checks(Permission permission) const
{
    const auto it = m_checks.find(permission);
    return it == m_checks.end() ? 0 : it->second;
}

PermissionStatus FakePermissionProbes::answer(Permission permission)
{
    ++m_checks[permission];
    const auto it = m_answers.find(permission);
    return it == m_answers.end() ? PermissionStatus::notDetermined() : it->second;
}

PermissionStatus FakePermissionProbes::automation(AutomationTarget target)
{
    return answer(
        target == AutomationTarget::MusicPlayer ? Permission::AutomationMusic : Permission::AutomationShortcuts);
}

void FakePermissionProbes::serve(Permission permission, Answer answer)
{
    if (m_hold) {
        // Counted when asked, as answer() is bypassed; the release does not count it again.
        ++m_checks[permission];
        m_held.emplace_back(permission, std::move(answer));
        return;
    }
    answer(this->answer(permission));
}

void FakePermissionProbes::releaseServiceAnswers()
{
    std::vector<std::pair<Permission, Answer>> held;
    // Emptying m_held first lets a callback ask again while answers are held: the new check is
    // queued for the next release without disturbing this loop.
    held.swap(m_held);
    for (auto &[permission, answer] : held) {
        const auto it = m_answers.find(permission);
        answer(it == m_answers.end() ? PermissionStatus::notDetermined() : it->second);
    }
}
