#include "services/CaffeinateController.h"

#include "platform/Platform.h"
#include "services/Settings.h"

namespace {

SleepInhibitor &inhibitor()
{
    return Platform::shared().get<SleepInhibitor>();
}

// The controller that exists, if any, so a reset never creates one just to drop it.
CaffeinateController *s_live = nullptr;

} // namespace

void CaffeinateController::resetSharedForTesting()
{
    // Only tests drop the controller; the program keeps it (and its hold) until it quits.
    if (s_live && s_live->m_cookie)
        inhibitor().release(*s_live->m_cookie);
    SharedInstance<CaffeinateController>::resetForTesting();
}

CaffeinateController::CaffeinateController()
{
    s_live = this;
    if (Settings::shared().keepAwakeEnabled())
        activate();
}

CaffeinateController::~CaffeinateController()
{
    s_live = nullptr;
}

void CaffeinateController::activate()
{
    if (m_isActive)
        return;
    // A refusal leaves keep-awake off; the reason is kept for the switch to show.
    const auto cookie = inhibitor().inhibit(QString::fromLatin1(kReason));
    if (!cookie) {
        m_refusal = QString::fromLatin1(kNoInhibitor);
        return;
    }
    m_refusal.clear();
    m_cookie = cookie;
    setActive(true);
}

void CaffeinateController::toggle()
{
    if (m_isActive) {
        if (m_cookie)
            inhibitor().release(*m_cookie);
        m_cookie.reset();
        m_refusal.clear();
        setActive(false);
    } else {
        activate();
    }
    Settings::shared().setKeepAwakeEnabled(m_isActive);
}

void CaffeinateController::setActive(bool active)
{
    if (m_isActive == active)
        return;
    m_isActive = active;
    Q_EMIT isActiveChanged();
}
