#include "services/Settings.h"

#include "core/DecimalText.h"
#include "core/Defaults.h"
#include "core/Log.h"
#include "platform/LoginItem.h"
#include "platform/Platform.h"
#include "platform/UserNotifications.h"
#include "services/CallController.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <memory>

namespace {

std::unique_ptr<Settings> s_shared;
bool s_persistenceSuspended = false;

constexpr qint64 kTimerPresetMinMinutes = 1;
constexpr qint64 kTimerPresetMaxMinutes = 1440;
constexpr qsizetype kTimerPresetMaxCount = 8;

// The factory value of every keyed option, typed.
struct Factory
{
#define QB_SETTINGS_FACTORY(kind, name, Name, ...) SettingsValue::kind name = SettingsValue::kind {__VA_ARGS__};
    QB_SETTINGS_OPTIONS(QB_SETTINGS_FACTORY)
#undef QB_SETTINGS_FACTORY
};

const Factory &factory()
{
    static const Factory values;
    return values;
}

const std::array<QString, Settings::kKeyedOptionCount> &keys()
{
#define QB_SETTINGS_KEY(kind, name, Name, ...) QStringLiteral(#name),
    static const std::array<QString, Settings::kKeyedOptionCount> list {QB_SETTINGS_OPTIONS(QB_SETTINGS_KEY)};
#undef QB_SETTINGS_KEY
    return list;
}

// Stored forms. QJsonValue folds whole doubles into integers; the readers below accept both.
QJsonValue toJson(bool value)
{
    return value;
}
QJsonValue toJson(double value)
{
    return value;
}
QJsonValue toJson(qint64 value)
{
    return value;
}
QJsonValue toJson(const QString &value)
{
    return value;
}
QJsonValue toJson(const QList<qint64> &values)
{
    QJsonArray array;
    for (qint64 value : values)
        array.append(value);
    return array;
}
QJsonValue toJson(const QStringList &values)
{
    return QJsonArray::fromStringList(values);
}
template<class Number> QJsonValue toJson(const QMap<QString, Number> &map)
{
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

// A number with a whole value in range; anything else (text, fractions, Booleans) is not.
std::optional<qint64> wholeNumber(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const QVariant variant = value.toVariant();
    if (variant.typeId() == QMetaType::LongLong)
        return variant.toLongLong();
    const double number = value.toDouble();
    if (!std::isfinite(number) || number != std::trunc(number) || number >= 9.2e18 || number <= -9.2e18)
        return std::nullopt;
    return qint64(number);
}

// Reads at creation; a stored value of the wrong kind gives the fallback of its kind.
void read(const Defaults &store, const QString &key, bool &out)
{
    out = store.boolValue(key);
}
void read(const Defaults &store, const QString &key, double &out)
{
    out = store.doubleValue(key);
}
void read(const Defaults &store, const QString &key, qint64 &out)
{
    out = store.integerValue(key);
}
void read(const Defaults &store, const QString &key, QString &out)
{
    // `out` holds the factory value already; a stored non-string keeps it.
    if (const auto text = store.stringValue(key))
        out = *text;
}
void read(const Defaults &store, const QString &key, QList<qint64> &out)
{
    out.clear();
    const QJsonArray array = store.arrayValue(key).value_or(QJsonArray());
    QList<qint64> values;
    for (const QJsonValue &element : array) {
        const auto number = wholeNumber(element);
        if (!number)
            return;
        values << *number;
    }
    out = values;
}
void read(const Defaults &store, const QString &key, QStringList &out)
{
    out.clear();
    const QJsonArray array = store.arrayValue(key).value_or(QJsonArray());
    QStringList values;
    for (const QJsonValue &element : array) {
        if (!element.isString())
            return;
        values << element.toString();
    }
    out = values;
}
void read(const Defaults &store, const QString &key, QMap<QString, qint64> &out)
{
    out.clear();
    const QJsonObject object = store.objectValue(key).value_or(QJsonObject());
    QMap<QString, qint64> values;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const auto number = wholeNumber(it.value());
        if (!number)
            return;
        values.insert(it.key(), *number);
    }
    out = values;
}
void read(const Defaults &store, const QString &key, QMap<QString, double> &out)
{
    out.clear();
    const QJsonObject object = store.objectValue(key).value_or(QJsonObject());
    QMap<QString, double> values;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isDouble())
            return;
        values.insert(it.key(), it.value().toDouble());
    }
    out = values;
}

// Numbers that are not finite have no stored form (JSON would hold null) and no meaning as
// a delay, size or count; such an assignment is refused.
template<class T> std::optional<QString> unacceptable(const T &)
{
    return std::nullopt;
}
std::optional<QString> unacceptable(double value)
{
    if (std::isfinite(value))
        return std::nullopt;
    return DecimalText::shortest(value);
}
std::optional<QString> unacceptable(const QMap<QString, double> &values)
{
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (!std::isfinite(it.value()))
            return it.key() + QStringLiteral(": ") + DecimalText::shortest(it.value());
    }
    return std::nullopt;
}

// Entries outside 1...1440 minutes go, then only the first eight stay.
QList<qint64> cleanedTimerPresets(const QList<qint64> &presets)
{
    QList<qint64> cleaned;
    for (qint64 minutes : presets) {
        if (minutes >= kTimerPresetMinMinutes && minutes <= kTimerPresetMaxMinutes)
            cleaned << minutes;
    }
    return cleaned.mid(0, kTimerPresetMaxCount);
}

// The ranges stored numbers are held to when read: the settings pages' where a page writes
// the option, else what its readers can use. A hand-edited or hostile file cannot make the
// program build a huge notch or wait for ages. Hot keys are not here: their readers refuse
// codes they do not know, which a clamp would turn into another key.
struct NumberRange
{
    Settings::Option option;
    double minimum;
    double maximum;
};

constexpr NumberRange kNumberRanges[] = {
    {Settings::Option::hoverDelay, 0, 0.6},
    {Settings::Option::notchWidthAdjustment, -40, 40},
    {Settings::Option::notchHeightAdjustment, -12, 12},
    {Settings::Option::nookHeight, 110, 220},
    {Settings::Option::activityDuration, 1, 8},
    {Settings::Option::snapGap, 0, 24},
    {Settings::Option::calendarDaysShown, 1, 21},
    {Settings::Option::todoArchiveHours, 0, 24 * 366},
    {Settings::Option::presenceIdleSeconds, 1, 3600},
    {Settings::Option::presenceCheckInterval, 1, 600},
    {Settings::Option::presenceThreshold, 0.02, 0.09},
    {Settings::Option::presenceMisses, 0, 5},
    {Settings::Option::spoofLockSeconds, 1, 3600},
    {Settings::Option::noMatchTimeout, 1, 3600},
};

const NumberRange *rangeOf(Settings::Option option)
{
    for (const NumberRange &range : kNumberRanges) {
        if (range.option == option)
            return &range;
    }
    return nullptr;
}

// A text such as "NaN" or "inf" stored for a number would pass any range (every comparison
// with NaN is false) and leave a notch of no height or a peek of no time: the factory value
// stands in for it.
template<class T> void refuseNonFinite(const Defaults &, Settings::Option, T &, const T &)
{
}
template<class Number>
void refuseNonFiniteNumber(const Defaults &store, Settings::Option option, Number &value, const Number &factoryValue)
{
    const QString key = Settings::key(option);
    if (!store.holdsNonFiniteNumber(key))
        return;
    const QString factoryText
        = std::is_integral_v<Number> ? QString::number(factoryValue) : DecimalText::shortest(double(factoryValue));
    Log::info(QStringLiteral("The stored %1 \"%2\" is not a finite number; %3 is used.")
                  .arg(key, store.value(key).toString(), factoryText));
    value = factoryValue;
}
void refuseNonFinite(const Defaults &store, Settings::Option option, double &value, const double &factoryValue)
{
    refuseNonFiniteNumber(store, option, value, factoryValue);
}
void refuseNonFinite(const Defaults &store, Settings::Option option, qint64 &value, const qint64 &factoryValue)
{
    refuseNonFiniteNumber(store, option, value, factoryValue);
}

void logClamped(Settings::Option option, const QString &stored, const QString &used)
{
    Log::info(QStringLiteral("The stored %1 %2 is out of range; %3 is used.").arg(Settings::key(option), stored, used));
}

// Only a number the file holds (or a numeric string) is held to its range; a value of the
// wrong kind has already fallen back.
template<class T> void clampStored(const Defaults &, Settings::Option, T &)
{
}
template<class Number> void clampNumber(const Defaults &store, Settings::Option option, Number &value)
{
    const NumberRange *range = rangeOf(option);
    const QJsonValue stored = store.storedValue(Settings::key(option));
    if (!range || !(stored.isDouble() || stored.isString()))
        return;
    const Number clamped = Number(std::clamp<double>(double(value), range->minimum, range->maximum));
    if (clamped == value)
        return;
    logClamped(option, DecimalText::shortest(double(value)), DecimalText::shortest(double(clamped)));
    value = clamped;
}
void clampStored(const Defaults &store, Settings::Option option, double &value)
{
    clampNumber(store, option, value);
}
void clampStored(const Defaults &store, Settings::Option option, qint64 &value)
{
    clampNumber(store, option, value);
}

// Timer presets: the entries an assignment would keep.
void clampStored(const Defaults &, Settings::Option option, QList<qint64> &values)
{
    if (option == Settings::Option::timerPresets)
        values = cleanedTimerPresets(values);
}

// Widths in cells: each section's own range.
void clampStored(const Defaults &, Settings::Option option, QMap<QString, qint64> &values)
{
    if (option != Settings::Option::widgetCells)
        return;
    for (auto it = values.begin(); it != values.end(); ++it) {
        const auto section = NookSection::fromRawValue(it.key());
        if (!section)
            continue;
        const qint64 clamped = std::clamp<qint64>(it.value(), section->minimumCells(), section->maximumCells());
        if (clamped != it.value()) {
            logClamped(option, it.key() + QStringLiteral(": ") + QString::number(it.value()), QString::number(clamped));
            it.value() = clamped;
        }
    }
}

// An option as the store holds it: the reader of its kind, then the non-finite and range rules.
template<class T> T readOption(const Defaults &store, Settings::Option option, const T &factoryValue)
{
    T value = factoryValue;
    read(store, Settings::key(option), value);
    refuseNonFinite(store, option, value, factoryValue);
    clampStored(store, option, value);
    return value;
}

struct SectionSwitch
{
    NookSection::Case section;
    const bool &(Settings::*get)() const;
    void (Settings::*set)(bool);
};

constexpr std::array<SectionSwitch, 14> kSectionSwitches {{
    {NookSection::music, &Settings::showMusic, &Settings::setShowMusic},
    {NookSection::calendar, &Settings::showCalendar, &Settings::setShowCalendar},
    {NookSection::shortcuts, &Settings::showShortcuts, &Settings::setShowShortcuts},
    {NookSection::mirror, &Settings::showMirror, &Settings::setShowMirror},
    {NookSection::todo, &Settings::showTodo, &Settings::setShowTodo},
    {NookSection::notes, &Settings::showNotes, &Settings::setShowNotes},
    {NookSection::timer, &Settings::showTimer, &Settings::setShowTimer},
    {NookSection::ai, &Settings::showAI, &Settings::setShowAI},
    {NookSection::meeting, &Settings::showMeeting, &Settings::setShowMeeting},
    {NookSection::sports, &Settings::showSports, &Settings::setShowSports},
    {NookSection::stocks, &Settings::showStocks, &Settings::setShowStocks},
    {NookSection::clipboard, &Settings::showClipboard, &Settings::setShowClipboard},
    {NookSection::weather, &Settings::showWeather, &Settings::setShowWeather},
    {NookSection::bluetooth, &Settings::showBluetooth, &Settings::setShowBluetooth},
}};

const SectionSwitch &sectionSwitch(NookSection section)
{
    return kSectionSwitches[section.value()];
}

} // namespace

Settings &Settings::shared()
{
    if (!s_shared)
        s_shared.reset(new Settings);
    return *s_shared;
}

void Settings::resetSharedForTesting()
{
    s_shared.reset();
    s_persistenceSuspended = false;
    Defaults::resetStandardForTesting();
}

bool Settings::persistenceSuspended()
{
    return s_persistenceSuspended;
}

void Settings::setPersistenceSuspended(bool suspended)
{
    s_persistenceSuspended = suspended;
}

QString Settings::key(Option option)
{
    const int index = int(option);
    return index >= 0 && index < kKeyedOptionCount ? keys()[size_t(index)] : QString();
}

std::optional<Settings::Option> Settings::optionForKey(const QString &key)
{
    const auto &list = keys();
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i] == key)
            return Option(i);
    }
    return std::nullopt;
}

QJsonObject Settings::factoryValues()
{
    static const QJsonObject values = [] {
        QJsonObject object;
#define QB_SETTINGS_FACTORY_JSON(kind, name, Name, ...) object.insert(QStringLiteral(#name), toJson(factory().name));
        QB_SETTINGS_OPTIONS(QB_SETTINGS_FACTORY_JSON)
#undef QB_SETTINGS_FACTORY_JSON
        return object;
    }();
    return values;
}

Settings::Settings()
{
    // The registration layer answers for every key the user's domain does not hold. Reading
    // writes nothing and runs no side effect; stored numbers are held to their ranges here.
    Defaults &store = Defaults::standard();
    store.registerDefaults(factoryValues());
#define QB_SETTINGS_READ(kind, name, Name, ...) m_##name = readOption(store, Option::name, factory().name);
    QB_SETTINGS_OPTIONS(QB_SETTINGS_READ)
#undef QB_SETTINGS_READ
    // There is no glass material on Linux, so liquidGlass never turns the kit's glass look on.
    m_launchAtLogin = Platform::shared().get<LoginItem>().isEnabled();

    // What cannot be kept is said to the user, not only to the log.
    connect(&store, &Defaults::writeFailed, this, &Settings::tellNotKept);
    // The store wrote what it held back: a later failure is news again.
    connect(&store, &Defaults::unsavedChangesWritten, this, [this](const QStringList &keys) {
        Log::info(QStringLiteral("preferences saved again, with the changes kept back: %1").arg(keys.join(u", ")));
        m_toldNotKept = false;
    });
    // The self-tests and the render harness suspend persistence first: the user's file is theirs alone.
    if (store.isUnreadable() && !s_persistenceSuspended) {
        // Everything above read its factory value: say so now, with the old file out of the way.
        if (const auto keptAs = store.setAsideIfUnreadable())
            tellSetAside(*keptAs, true);
        else
            tellNotKept(QStringLiteral("the preferences file %1 cannot be read nor moved aside").arg(store.filePath()));
    } else if (const std::optional<QString> &keptAs = store.setAsideAs(); keptAs && !s_persistenceSuspended) {
        // A write before this object existed found the file unreadable and moved it aside: the
        // values read above are the factory ones all the same.
        tellSetAside(*keptAs, true);
    }
    connect(&store, &Defaults::fileSetAside, this, [this](const QString &keptAs) { tellSetAside(keptAs, false); });
    // Another process's edit (a hand edit, a second login) applies at once, as our own would.
    connect(&store, &Defaults::changedOnDisk, this, &Settings::takeInChangedKeys);
    if (QCoreApplication::instance())
        store.watchForChanges();
}

void Settings::tellNotKept(const QString &why)
{
    if (m_toldNotKept)
        return;
    m_toldNotKept = true;
    UserNotifications::Content content;
    content.title = QStringLiteral("Quillbeam cannot save its settings");
    // Values held back for the file's size are written only once others make room: no promise.
    content.body = Defaults::standard().hasHeldBack()
        ? QStringLiteral("Some changes would make the settings file larger than %1 MiB, so they last only while "
                         "Quillbeam runs. Clearing the clipboard history or done to-dos makes room: %2.")
              .arg(Defaults::kMaxFileBytes >> 20)
              .arg(why)
        : QStringLiteral("Changes are kept and saved as soon as the file can be written again; until then "
                         "they last only while Quillbeam runs: %1.")
              .arg(why);
    content.sound = false;
    Platform::shared().get<UserNotifications>().post(content);
}

QString Settings::setAsideTitle(const SetAside &setAside)
{
    return setAside.atStart ? QStringLiteral("Quillbeam's settings were reset")
                            : QStringLiteral("Quillbeam's preferences file was replaced");
}

QString Settings::setAsideText(const SetAside &setAside)
{
    return setAside.atStart
        ? QStringLiteral("Its preferences file could not be read, so the factory settings are in use. "
                         "The old file is kept as %1.")
              .arg(setAside.keptAs)
        : QStringLiteral("It could not be read; the settings in use were saved in a new one. "
                         "The old file is kept as %1.")
              .arg(setAside.keptAs);
}

void Settings::tellSetAside(const QString &keptAs, bool atStart)
{
    // The settings window says so for the rest of the run; a reset at the start stays the
    // news, since a later replacement changes no setting.
    if (!m_setAside || !m_setAside->atStart) {
        m_setAside = SetAside {keptAs, atStart};
        emit fileSetAside();
    }
    if (m_toldSetAside)
        return;
    m_toldSetAside = true;
    UserNotifications::Content content;
    content.sound = false;
    content.title = setAsideTitle(*m_setAside);
    content.body = setAsideText(*m_setAside);
    Platform::shared().get<UserNotifications>().post(content);
}

void Settings::takeInChangedKeys(const QStringList &keys)
{
    // While suspended the live values are the self-test's or the render harness's, not the file's.
    if (s_persistenceSuspended)
        return;
    const Defaults &store = Defaults::standard();
    for (const QString &name : keys) {
        const auto option = optionForKey(name);
        if (!option)
            continue;
        switch (*option) {
#define QB_SETTINGS_TAKE_IN(kind, name, Name, ...)                                                                     \
    case Option::name:                                                                                                 \
        takeIn(Option::name, m_##name, readOption(store, Option::name, factory().name));                               \
        break;
            QB_SETTINGS_OPTIONS(QB_SETTINGS_TAKE_IN)
#undef QB_SETTINGS_TAKE_IN
        default:
            break;
        }
    }
}

template<class T> void Settings::takeIn(Option option, T &field, T value)
{
    // Already on disk: signalled and applied like an assignment, but not written back.
    if (field == value)
        return;
    emit willChange(option, QVariant::fromValue(value));
    field = std::move(value);
    runSideEffect(option);
    emit changed(option);
}

#define QB_SETTINGS_SETTER(kind, name, Name, ...)                                                                      \
    void Settings::set##Name(SettingsValue::kind value)                                                                \
    {                                                                                                                  \
        if (const auto why = unacceptable(value)) {                                                                    \
            Log::failure(QStringLiteral(#name " refused a value that is not a finite number (%1); it keeps its value") \
                             .arg(*why));                                                                              \
            return;                                                                                                    \
        }                                                                                                              \
        assign(Option::name, m_##name, std::move(value));                                                              \
    }
QB_SETTINGS_OPTIONS(QB_SETTINGS_SETTER)
#undef QB_SETTINGS_SETTER

template<class T> void Settings::assign(Option option, T &field, T value)
{
    emit willChange(option, QVariant::fromValue(value));
    field = std::move(value);
    if constexpr (std::is_same_v<T, SettingsValue::IntegerList>) {
        if (option == Option::timerPresets) {
            QList<qint64> cleaned = cleanedTimerPresets(field);
            if (cleaned != field) {
                // The cleaned list takes the assigned one's place, with a change of its own;
                // only the cleaned list is written.
                emit changed(option);
                assign(option, field, std::move(cleaned));
                return;
            }
        }
    }
    persist(option, toJson(field));
    runSideEffect(option);
    emit changed(option);
}

void Settings::persist(Option option, const QJsonValue &value)
{
    if (s_persistenceSuspended)
        return;
    if (m_batchDepth > 0) {
        m_pendingWrites.push_back({key(option), value});
        return;
    }
    // A failed write is logged by the store and the live value stands.
    (void)Defaults::standard().setValue(key(option), value);
}

void Settings::writePending()
{
    std::vector<Defaults::Change> changes;
    changes.swap(m_pendingWrites);
    if (!changes.empty())
        (void)Defaults::standard().apply(changes); // a failure is logged by the store
}

Settings::Batch::Batch(Settings &settings)
    : m_settings(settings)
{
    ++m_settings.m_batchDepth;
}

Settings::Batch::~Batch()
{
    if (--m_settings.m_batchDepth == 0)
        m_settings.writePending();
}

void Settings::runSideEffect(Option option)
{
    switch (option) {
    case Option::liquidGlass:
        // The kit's glass flag stays off: this system has no glass material.
        break;
    case Option::callLiveActivity:
        if (m_callLiveActivity)
            CallController::shared().start();
        else
            CallController::shared().stop();
        break;
    default:
        break;
    }
}

void Settings::setLaunchAtLogin(bool value)
{
    emit willChange(Option::launchAtLogin, value);
    m_launchAtLogin = value;
    m_lastLoginItemError.clear();
    LoginItem &loginItem = Platform::shared().get<LoginItem>();
    if (loginItem.isEnabled() != value) {
        QString error;
        if (!loginItem.setEnabled(value, &error)) {
            Log::failure(QStringLiteral("login item change failed \u2014 ") + error);
            m_lastLoginItemError = error;
            // Show what the system really does rather than the switch the user flipped.
            const bool actual = loginItem.isEnabled();
            if (actual != m_launchAtLogin) {
                emit changed(Option::launchAtLogin);
                emit willChange(Option::launchAtLogin, actual);
                m_launchAtLogin = actual;
            }
        }
    }
    emit changed(Option::launchAtLogin);
}

void Settings::resetAll()
{
    // About ninety keys: one write of the file, not one per key.
    const Batch batch(*this);
    if (!s_persistenceSuspended) {
        for (const QString &name : keys())
            m_pendingWrites.push_back({name, std::nullopt});
        Defaults::standard().registerDefaults(factoryValues());
    }
    // These keep their live values while their keys are gone, so the factory values apply from
    // the next launch: a reset must not start the first-run tour, a call watch or a consent
    // notice in the middle of this run.
    const auto keptUntilNextLaunch = [](Option option) {
        return option == Option::callLiveActivity || option == Option::circleSearchWeb
            || option == Option::meetingConsentAcknowledged || option == Option::hasSeenWelcome
            || option == Option::lastSeenVersion;
    };
#define QB_SETTINGS_RESET(kind, name, Name, ...)                                                                       \
    if (!keptUntilNextLaunch(Option::name))                                                                            \
        set##Name(factory().name);
    QB_SETTINGS_OPTIONS(QB_SETTINGS_RESET)
#undef QB_SETTINGS_RESET
}

bool Settings::isEnabled(NookSection section) const
{
    if (!section.isOffered())
        return false;
    return (this->*sectionSwitch(section).get)();
}

void Settings::setEnabled(bool enabled, NookSection section)
{
    (this->*sectionSwitch(section).set)(enabled);
}

int Settings::cells(NookSection section) const
{
    const auto it = m_widgetCells.constFind(section.rawValue());
    return it != m_widgetCells.constEnd() ? int(std::clamp<qint64>(*it, INT_MIN, INT_MAX)) : section.defaultCells();
}

void Settings::setCells(int cells, NookSection section)
{
    QMap<QString, qint64> map = m_widgetCells;
    map.insert(section.rawValue(), qBound(section.minimumCells(), cells, section.maximumCells()));
    setWidgetCells(std::move(map));
}
