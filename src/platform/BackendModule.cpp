#include "platform/BackendModule.h"

#include "core/Log.h"
#include "core/Paths.h"

#include <QDir>
#include <QHash>
#include <QLibrary>
#include <QMutex>

namespace BackendModule {

QString folder()
{
    return Paths::librariesDir();
}

void *load(const QString &name)
{
    static QMutex lock;
    // A failed load is remembered too (null), so it is tried and logged once.
    static QHash<QString, void *> loaded;
    QMutexLocker locker(&lock);
    if (const auto it = loaded.constFind(name); it != loaded.constEnd())
        return it.value();
    const QString path = QStringLiteral("%1/quillbeam-%2.so").arg(folder(), name);
    // Never unloaded: its backend and the objects it made live until the process ends.
    auto *library = new QLibrary(path);
    using Entry = void *(*)();
    void *backend = nullptr;
    if (const auto entry = reinterpret_cast<Entry>(library->resolve(kEntry)))
        backend = entry();
    if (!backend) {
        Log::failure(QStringLiteral("module %1 cannot be loaded: %2").arg(name, library->errorString()));
        delete library;
    }
    loaded.insert(name, backend);
    return backend;
}

} // namespace BackendModule
