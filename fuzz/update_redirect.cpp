// Where a redirect of a download leads: the Location an answer names, read as Qt reads it,
// judged by the one redirect rule against an https feed's "may fetch" and a chain already walked.
#include "FuzzSetup.h"
#include "core/RedirectRule.h"
#include "services/update/UpdateFeed.h"

QB_FUZZ_TARGET({
    const QUrl feed(QStringLiteral("https://updates.quillbeam.test/feed.json"));
    const QUrl from(QStringLiteral("https://mirror.quillbeam.test/a/quillbeam.tar.gz"));
    const QList<QUrl> visited = QList<QUrl>() << QUrl(QStringLiteral("https://updates.quillbeam.test/quillbeam.tar.gz"))
                                              << from;
    const auto mayFetch = [&feed](const QUrl &url) { return UpdateFeed::mayFetch(url, feed); };
    const RedirectRule::Step step = RedirectRule::judge(from, QUrl::fromEncoded(input), visited, mayFetch);
    // Nothing that may not be fetched, nor an address asked before, is ever followed.
    if (step.kind == RedirectRule::Step::Kind::follow && (!mayFetch(step.target) || visited.contains(step.target)))
        __builtin_trap();
})
