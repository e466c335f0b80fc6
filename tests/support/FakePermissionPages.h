// Settings pages that are only recorded; every page opens unless the test says otherwise.
#pragma once

#include "platform/PermissionPages.h"

#include <vector>

class FakePermissionPages final : public PermissionPages
{
public:
    SettingsPageAnswer open(SettingsPage page) override
    {
        m_opened.push_back(page);
        return m_answer;
    }

    // A page that would not open is not there to open.
    bool canOpen(SettingsPage) override { return m_answer.opened; }

    void setAnswer(SettingsPageAnswer answer) { m_answer = std::move(answer); }
    const std::vector<SettingsPage> &opened() const { return m_opened; }

private:
    SettingsPageAnswer m_answer {true, {}};
    std::vector<SettingsPage> m_opened;
};
