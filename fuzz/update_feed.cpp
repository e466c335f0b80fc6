// The update feed as the server (or someone in between) sends it.
#include "FuzzSetup.h"
#include "core/JSON.h"
#include "services/update/UpdateFeed.h"

QB_FUZZ_TARGET({
    const QUrl feed(QStringLiteral("https://updates.quillbeam.test/feed.json"));
    const QList<UpdateItem> items = UpdateFeed::parse(JSON::parse(input), feed);
    (void)UpdateFeed::newest(items, QStringLiteral("2026.0.1"));
})
