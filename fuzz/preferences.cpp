// The preferences file as another process or a hand edit may leave it.
#include "FuzzSetup.h"
#include "core/Defaults.h"

#include <QFile>
#include <QTemporaryDir>

QB_FUZZ_TARGET({
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("com.quillbeam.app.json"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(input);
    file.close();
    Defaults defaults(path);
    for (const char *key : {"hoverDelay", "notchHeightAdjustment", "widgetCells", "timerPresets", "mirrorShape"}) {
        const QString name = QString::fromLatin1(key);
        (void)defaults.boolValue(name);
        (void)defaults.integerValue(name);
        (void)defaults.doubleValue(name);
        (void)defaults.stringValue(name);
        (void)defaults.arrayValue(name);
        (void)defaults.objectValue(name);
    }
})
