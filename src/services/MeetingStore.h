// The meeting files: one compact JSON object per session, named by its UUID, in a private
// folder. Reads are lenient about key order and letter case of identifiers; anything that
// does not decode is skipped and left on disk.
#pragma once

#include "services/MeetingSession.h"

#include <QByteArray>

namespace MeetingStore {

// $XDG_DATA_HOME/quillbeam/Meetings
QString folder();

// Keys in the file's order, "/" escaped, numbers that read back the same.
QByteArray encode(const MeetingSession &session);
std::optional<MeetingSession> decode(const QByteArray &bytes);

// "<UUID>.json", upper case.
QString fileName(const QUuid &id);
// Every readable session in the folder, later starts first (equal starts keep listing order).
QList<MeetingSession> load(const QString &folder);
// A 0600 file replaced whole; false when it could not be written.
bool write(const QString &folder, const MeetingSession &session);
// Deletes the file of that identifier; a missing file is no error.
void remove(const QString &folder, const QUuid &id);

} // namespace MeetingStore
