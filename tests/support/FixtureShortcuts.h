// Shortcuts for tests: shell scripts in the user's shortcuts folder (the program itself never
// runs a shell; quillbeam-shortcuts execs the file).
#pragma once

#include "services/ShortcutsService.h"

#include <QDir>
#include <QFile>

// Writes `body` after a "#!/bin/sh" line as the executable file `name` in `folder`, by default
// the shortcuts folder; false when it cannot.
inline bool writeFixtureShortcut(const char *name, const QByteArray &body, const QString &folder = {})
{
    const QString dir = folder.isEmpty() ? ShortcutsService::libraryFolder() : folder;
    QFile file(dir + u'/' + QString::fromUtf8(name));
    if (!QDir().mkpath(dir) || !file.open(QIODevice::WriteOnly))
        return false;
    file.write("#!/bin/sh\n" + body);
    file.close();
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
