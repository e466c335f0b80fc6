// The X SYNC extension's system counters, read from its ListSystemCounters reply (this code has
// no xcb library of the extension, so the reply's bytes are read here).
#pragma once

#include <QByteArrayView>
#include <QtGlobal>

namespace SyncCounters {

// The id of the counter called `name` in `reply` (the whole reply, its 32-byte header
// included, in the machine's byte order as xcb hands it over); 0 when it is not there. A
// reply cut short or claiming more than it holds gives what its whole entries name.
quint32 find(QByteArrayView reply, QByteArrayView name);

} // namespace SyncCounters
