// The preferences file as another process or a hand edit may leave it. An input starting with
// byte 1, 2 or 3 puts something other than a plain file there: a FIFO, a link to /dev/zero, or
// a file past the size limit (the rest of the input at its start).
#include "FuzzSetup.h"
#include "core/Defaults.h"
#include "core/JsonBounds.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <cmath>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

QB_FUZZ_TARGET({
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("com.quillbeam.app.json"));
    const QByteArray native = QFile::encodeName(path);
    ::unlink(native.constData());
    const char form = input.isEmpty() ? 0 : input.at(0);
    bool plain = true;
    if (form == 1) {
        plain = false;
        if (::mkfifo(native.constData(), 0600) != 0)
            return 0;
    } else if (form == 2) {
        plain = false;
        if (::symlink("/dev/zero", native.constData()) != 0)
            return 0;
    } else {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(form == 3 ? input.mid(1) : input);
        if (form == 3) {
            plain = false;
            if (!file.resize(Defaults::kMaxFileBytes + 1))
                return 0;
        }
        file.close();
    }
    // The walk before parsing rewrites numbers in place: every other byte, and the length, stay.
    QByteArray mended = input;
    (void)JsonBounds::measureAndMendNumbers(mended);
    if (mended.size() != input.size())
        std::abort();
    // A reader of a few keys sees the others' values as null: an object it parses still is one.
    QByteArray few = input;
    (void)JsonBounds::measureAndMendNumbers(few, [](QByteArrayView key) { return key.startsWith("h"); });
    QJsonParseError whole {};
    QJsonParseError part {};
    const bool wasObject
        = QJsonDocument::fromJson(mended, &whole).isObject() && whole.error == QJsonParseError::NoError;
    const bool isObject = QJsonDocument::fromJson(few, &part).isObject() && part.error == QJsonParseError::NoError;
    if (few.size() != input.size() || (wasObject && !isObject))
        std::abort();
    Defaults defaults(path);
    // Whatever is not a plain file within the limit is never taken in.
    if (!plain && !defaults.isUnreadable())
        std::abort();
    for (const char *key : {"hoverDelay", "notchHeightAdjustment", "activityDuration", "clipboardHistoryLimit",
             "widgetCells", "timerPresets", "mirrorShape"}) {
        const QString name = QString::fromLatin1(key);
        (void)defaults.boolValue(name);
        (void)defaults.integerValue(name);
        (void)defaults.stringValue(name);
        (void)defaults.arrayValue(name);
        (void)defaults.objectValue(name);
        (void)defaults.holdsNonFiniteNumber(name);
        // No reader hands out NaN or infinity, whatever the text says.
        if (!std::isfinite(defaults.doubleValue(name)))
            std::abort();
    }
})
