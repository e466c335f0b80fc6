#include "core/RedirectRule.h"

namespace RedirectRule {

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

QUrl normalized(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveFragment | QUrl::NormalizePathSegments);
}

Step judge(const QUrl &from, const QUrl &location, const QList<QUrl> &asked, const MayFetch &mayFetch, int maxHops)
{
    Step step;
    step.target = normalized(from.resolved(location));
    if (!mayFetch(step.target))
        step.kind = from.scheme() == QLatin1String("https") && step.target.scheme() == QLatin1String("http")
            ? Step::Kind::downgrade
            : Step::Kind::refused;
    // Only an address asked before, or more hops than any download site needs, is a loop.
    else if (asked.contains(step.target) || asked.size() > maxHops)
        step.kind = Step::Kind::loop;
    else
        step.kind = Step::Kind::follow;
    return step;
}

} // namespace RedirectRule
