// A display name from the environment, as the helper's unit instance is named after it: what is
// taken must come back whole from systemd's unescaping (%I), and hold no character a unit name
// cannot.
#include "FuzzSetup.h"
#include "core/DisplayName.h"
#include "platform/ServiceRegistrarLinux.h"

#include <cstdlib>

namespace {

QByteArray unescaped(const QString &instance)
{
    const QByteArray text = instance.toLatin1();
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '-') {
            out += '/';
        } else if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            out += char(text.mid(i + 2, 2).toInt(nullptr, 16));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

QB_FUZZ_TARGET({
    const auto unit = SystemdUserRegistrar::instanceName(input);
    // Every valid name short enough to fit a unit name even escaped whole gets one.
    if ((unit && !DisplayName::isValid(input)) || (!unit && DisplayName::isValid(input) && input.size() <= 57))
        std::abort();
    if (unit) {
        const QString prefix = QStringLiteral("quillbeam-helper@");
        const QString suffix = QStringLiteral(".service");
        if (!unit->startsWith(prefix) || !unit->endsWith(suffix) || unit->size() > 255)
            std::abort();
        const QString instance = unit->mid(prefix.size(), unit->size() - prefix.size() - suffix.size());
        for (const QChar c : instance) {
            if (!(c.isLetterOrNumber() && c.unicode() < 128) && !QStringLiteral(":_.\\-").contains(c))
                std::abort();
        }
        if (unescaped(instance) != input)
            std::abort();
    }
})
