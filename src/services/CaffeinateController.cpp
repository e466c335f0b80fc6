#include "services/CaffeinateController.h"

#include "core/Settings.h"
#include "platform/Platform.h"

namespace {

std::unique_ptr<CaffeinateController> &instance()
{
    static std::unique_ptr<CaffeinateController> controller;
    return controller;
}

SleepInhibitor &inhibitor()
{
    return Platform::shared().get<SleepInhibitor>();
}

} // namespace

CaffeinateController &CaffeinateController::shared()
{
    if (!instance())
        instance().reset(new CaffeinateController);
    return *instance();
}

void CaffeinateController::resetSharedForTesting()
{
    if (instance() && instance()->m_cookie)
        inhibitor().release(*instance()->m_cookie);
    instance().reset();
}

CaffeinateController::CaffeinateController()
{
    if (Settings::shared().keepAwakeEnabled())
        activate();
}

void CaffeinateController::activate()
{
    if (m_isActive)
        return;
    // A refusal leaves keep-awake off without a message.
    const auto cookie = inhibitor().inhibit(QString::fromLatin1(kReason));
    if (!cookie)
        return;
    m_cookie = cookie;
    setActive(true);
}

void CaffeinateController::toggle()
{
    if (m_isActive) {
        if (m_cookie)
            inhibitor().release(*m_cookie);
        m_cookie.reset();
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
