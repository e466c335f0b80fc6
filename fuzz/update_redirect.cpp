// Where a redirect of an update download leads: the Location an answer names, read as Qt reads
// it, judged against an https feed and a chain already walked.
#include "FuzzSetup.h"
#include "services/update/UpdateFeed.h"

QB_FUZZ_TARGET({
    const QUrl feed(QStringLiteral("https://updates.quillbeam.test/feed.json"));
    const QUrl from(QStringLiteral("https://mirror.quillbeam.test/a/quillbeam.tar.gz"));
    const QList<QUrl> visited = QList<QUrl>() << QUrl(QStringLiteral("https://updates.quillbeam.test/quillbeam.tar.gz"))
                                              << from;
    const UpdateFeed::RedirectStep step = UpdateFeed::judgeRedirect(from, QUrl::fromEncoded(input), feed, visited, 10);
    // Nothing that may not be fetched, nor an address asked before, is ever followed.
    if (step.kind == UpdateFeed::RedirectStep::Kind::follow
        && (!UpdateFeed::mayFetch(step.target, feed) || visited.contains(step.target)))
        __builtin_trap();
})
