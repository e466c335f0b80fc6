// Every user option of the program, in one object that lives for the whole process. Each
// keyed option is stored in the preferences domain under its own name, over factory values
// registered at every start. The options are declared once, in SettingsOptions.h.
#pragma once

#include "core/Defaults.h"
#include "core/NookSection.h"
#include "services/SettingsOptions.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <vector>

// The C++ type of each option kind of the table.
namespace SettingsValue {
using Bool = bool;
using Double = double;
using Integer = qint64;
using String = QString;
using IntegerList = QList<qint64>;
using StringList = QStringList;
using IntegerMap = QMap<QString, qint64>;
using DoubleMap = QMap<QString, double>;
} // namespace SettingsValue

class Settings final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Settings)

public:
    // One enumerator per option, in declaration order; launchAtLogin (no key) comes last.
    enum class Option : int {
#define QB_SETTINGS_ENUMERATOR(kind, name, Name, ...) name,
        QB_SETTINGS_OPTIONS(QB_SETTINGS_ENUMERATOR)
#undef QB_SETTINGS_ENUMERATOR
            launchAtLogin
    };
    static constexpr int kKeyedOptionCount = int(Option::launchAtLogin);

    // Created on first use over Defaults::standard(); never destroyed in the program.
    static Settings &shared();
    // Test hook: drops the instance (and the standard store it was read from) and clears
    // persistenceSuspended, so the next shared() starts afresh from the environment.
    static void resetSharedForTesting();

    // While set, assignments change live values, signal and run side effects, but nothing
    // is written to (or removed from) the preferences domain.
    static bool persistenceSuspended();
    static void setPersistenceSuspended(bool suspended);

    // The stored key of an option (its name); empty for launchAtLogin.
    static QString key(Option option);
    static std::optional<Option> optionForKey(const QString &key);
    // The factory values of the keyed options, as registered in the domain.
    static QJsonObject factoryValues();

    // Typed accessors: `name()` reads the live value, `setName(v)` runs the assignment path
    // (willChange, hold, write unless suspended, side effect, changed), even for an equal value.
    // A number that is not finite is refused: the option keeps its value and one line is logged.
#define QB_SETTINGS_ACCESSORS(kind, name, Name, ...)                                                                   \
    const SettingsValue::kind &name() const                                                                            \
    {                                                                                                                  \
        return m_##name;                                                                                               \
    }                                                                                                                  \
    void set##Name(SettingsValue::kind value);
    QB_SETTINGS_OPTIONS(QB_SETTINGS_ACCESSORS)
#undef QB_SETTINGS_ACCESSORS

    // Mirrors the login-item service; never stored in the domain.
    bool launchAtLogin() const
    {
        return m_launchAtLogin;
    }
    void setLaunchAtLogin(bool value);
    // Why the last change of launchAtLogin failed; empty after one that worked.
    QString lastLoginItemError() const
    {
        return m_lastLoginItemError;
    }

    // Removes every keyed option from the domain and assigns each its factory value through
    // the assignment path, in one write of the file. launchAtLogin and the login item are
    // left alone.
    void resetAll();

    // While one lives, the assignments' writes are collected and made together when the
    // outermost batch ends: one lock, one re-read and one replacement of the file for many
    // keys. Signals and side effects still come with each assignment.
    class Batch
    {
        Q_DISABLE_COPY_MOVE(Batch)

    public:
        explicit Batch(Settings &settings);
        ~Batch();

    private:
        Settings &m_settings;
    };

    // Nook sections: the show switch (ai and meeting never show, whatever their switch holds)
    // and the width in cells (setCells clamps to the section's range; stored entries are not).
    bool isEnabled(NookSection section) const;
    void setEnabled(bool enabled, NookSection section);
    int cells(NookSection section) const;
    void setCells(int cells, NookSection section);

    // A preferences file that could not be read and was moved aside during this run: where it
    // is kept, and whether that was at the start (every setting then took its factory value)
    // or at a later write (the settings in use went to a new file).
    struct SetAside
    {
        QString keptAs;
        bool atStart = false;
        bool operator==(const SetAside &) const = default;
    };
    const std::optional<SetAside> &setAside() const
    {
        return m_setAside;
    }
    // What the user is told of it, in the notification and in the settings window.
    static QString setAsideTitle(const SetAside &setAside);
    static QString setAsideText(const SetAside &setAside);

signals:
    // The preferences file was moved aside (setAside() holds where).
    void fileSetAside();
    // Fires before the option holds `newValue` (a handler reading the option sees the old
    // value); one per assignment, also for an equal value.
    void willChange(Settings::Option option, const QVariant &newValue);
    // Fires once the option holds its new value and its side effect has run.
    void changed(Settings::Option option);

private:
    Settings();

    template<class T> void assign(Option option, T &field, T value);
    // Takes in the options another process changed in the file.
    void takeInChangedKeys(const QStringList &keys);
    template<class T> void takeIn(Option option, T &field, T value);
    // Told once per run each, as a desktop notification.
    void tellNotKept(const QString &why);
    void tellSetAside(const QString &keptAs, bool atStart);
    void persist(Option option, const QJsonValue &value);
    void writePending();
    void runSideEffect(Option option);

#define QB_SETTINGS_FIELD(kind, name, Name, ...) SettingsValue::kind m_##name;
    QB_SETTINGS_OPTIONS(QB_SETTINGS_FIELD)
#undef QB_SETTINGS_FIELD
    bool m_launchAtLogin = false;
    QString m_lastLoginItemError;
    int m_batchDepth = 0;
    bool m_toldNotKept = false;
    bool m_toldSetAside = false;
    std::optional<SetAside> m_setAside;
    std::vector<Defaults::Change> m_pendingWrites;
};
