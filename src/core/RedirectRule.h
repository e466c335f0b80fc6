// The one rule for an HTTP redirect that a download follows itself, one request per address:
// where the answer sends it, and whether it goes there. What may be fetched at all differs by
// download (the update's archive, a widget's service, artwork from outside) and is given.
#pragma once

#include <QList>
#include <QUrl>
#include <functional>

namespace RedirectRule {

// Distinct addresses a chain may pass through, as a download site handing off to a mirror does;
// one more, or an address asked before, is a loop.
inline constexpr int kMaxHops = 10;

// 301, 302, 303, 307 and 308: the answers that name another address to ask.
bool isRedirect(int status);

// An address as a chain asks and records it: without a fragment, its path segments normalised,
// so that spellings of one address are one address.
QUrl normalized(const QUrl &url);

struct Step
{
    enum class Kind {
        follow, // ask `target` next
        loop, // `target` was asked before, or the chain has passed kMaxHops addresses
        downgrade, // from https to plain http
        refused, // an address that may not be fetched
    };
    Kind kind = Kind::refused;
    QUrl target; // normalized
};

using MayFetch = std::function<bool(const QUrl &url)>;

// The redirect of the answer from `from` to `location` (as the answer names it, possibly
// relative), judged before anything is asked there. `asked` holds the chain's addresses asked
// so far, normalized, the first one's included; `from` is the last of them.
Step judge(const QUrl &from, const QUrl &location, const QList<QUrl> &asked, const MayFetch &mayFetch,
    int maxHops = kMaxHops);

} // namespace RedirectRule
