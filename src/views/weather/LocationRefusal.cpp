/*
 * Asks PermissionCenter what it would offer for a denied location permission, and lets that one
 * answer choose between the wordings with and without a settings page.
 */
#include "views/weather/LocationRefusal.h"

#include "services/PermissionCenter.h"

namespace LocationRefusal {

bool pageOpens()
{
    return PermissionCenter::offerFor(Permission::Location, PermissionStatus::denied()).action
        == PermissionOffer::Action::OpenSettings;
}

QString cardSentence()
{
    return QString::fromLatin1(pageOpens() ? kCardWithPage : kCardWithoutPage);
}

QString actionTitle()
{
    return QString::fromLatin1(pageOpens() ? kActionWithPage : kActionWithoutPage);
}

} // namespace LocationRefusal
