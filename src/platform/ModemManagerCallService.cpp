/*
 * Reads a modem's calls with blocking D-Bus requests, and answers or ends them with asynchronous
 * ones. Each query starts afresh: voiceModems() lists the managed objects, calls() fetches the
 * properties of the call paths found there, ringing() filters and orders them, and the public
 * methods turn the result into IncomingCall values or text. open() has to succeed first: until
 * then calls() gives an empty list and change signals are dropped. No call is remembered between
 * queries, just the provider names.
 */
#include "platform/ModemManagerCallService.h"

#include "platform/DBusRead.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QMap>
#include <algorithm>

namespace {

const QString kService = QStringLiteral("org.freedesktop.ModemManager1");
const QString kRootPath = QStringLiteral("/org/freedesktop/ModemManager1");
const QString kVoice = QStringLiteral("org.freedesktop.ModemManager1.Modem.Voice");
const QString kModem3gpp = QStringLiteral("org.freedesktop.ModemManager1.Modem.Modem3gpp");
const QString kCall = QStringLiteral("org.freedesktop.ModemManager1.Call");
const QString kObjectManager = QStringLiteral("org.freedesktop.DBus.ObjectManager");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kName = QStringLiteral("ModemManager");
const QString kUnreadable = QStringLiteral("ModemManager's answer could not be read");

// The value may hold the array still marshalled, as a QDBusArgument, or already as a list of
// paths; both are read. A missing property gives an empty list.
QStringList objectPaths(const QVariant &value)
{
    QStringList paths;
    if (value.canConvert<QDBusArgument>()) {
        const auto list = qdbus_cast<QList<QDBusObjectPath>>(value.value<QDBusArgument>());
        for (const QDBusObjectPath &path : list)
            paths << path.path();
    } else {
        for (const QDBusObjectPath &path : value.value<QList<QDBusObjectPath>>())
            paths << path.path();
    }
    return paths;
}

} // namespace

std::unique_ptr<CallService> CallService::createSystem()
{
    return std::make_unique<ModemManagerCallService>(QDBusConnection::systemBus());
}

ModemManagerCallService::ModemManagerCallService(QDBusConnection bus, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
    qDBusRegisterMetaType<InterfaceMap>();
    qDBusRegisterMetaType<ManagedObjects>();
}

// The object path serves as the call's id: act() gets it back, looks for it among the ringing
// calls and sends its request to that object.
IncomingCall ModemManagerCallService::describe(const QString &path, const QString &number, const QString &operatorName)
{
    IncomingCall call;
    call.id = path;
    // A withheld number arrives empty: no handle at all.
    call.name = number.isEmpty() ? QStringLiteral("Unknown caller") : number;
    if (!operatorName.isEmpty())
        call.service = operatorName;
    return call;
}

bool ModemManagerCallService::open(QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // Checked apart from the read below because voiceModems() takes an absent service for an empty
    // list, which would be reported as a missing modem.
    if (!m_bus.isConnected() || !m_bus.interface() || !m_bus.interface()->isServiceRegistered(kService).value())
        return fail(QStringLiteral("ModemManager is not running"));
    const Read<QList<Modem>> modems = voiceModems();
    if (!modems)
        return fail(modems.error());
    if (modems.value().isEmpty())
        return fail(QStringLiteral("no voice modem was found"));
    // Set last, so a first open that fails leaves the queries empty and the handler silent.
    m_open = true;
    return true;
}

// The signal subscriptions stay in place; onChange() ignores them until the next successful
// open().
void ModemManagerCallService::close()
{
    m_open = false;
}

// Although const, a read that gets through also refreshes m_providers, which providerNames()
// relies on.
ModemManagerCallService::Read<QList<ModemManagerCallService::Modem>> ModemManagerCallService::voiceModems() const
{
    QDBusMessage request
        = QDBusMessage::createMethodCall(kService, kRootPath, kObjectManager, QStringLiteral("GetManagedObjects"));
    // Without this the bus could launch ModemManager just to answer the question.
    request.setAutoStartService(false);
    // Holds the calling thread until the answer comes, for kCallTimeoutMs at the longest.
    const QDBusMessage reply = m_bus.call(request, QDBus::Block, kCallTimeoutMs);
    switch (DBusRead::outcomeOf(reply)) {
    case DBusRead::Outcome::absent:
        // A service that has gone has no modems, so this is an empty success and not an error. It
        // returns before m_providers is touched, so the earlier names stay.
        return Read<QList<Modem>>::success({});
    case DBusRead::Outcome::failed:
        return Read<QList<Modem>>::failure(DBusRead::failureText(kName, reply));
    case DBusRead::Outcome::answered:
        break;
    }
    // constFirst() below needs at least one argument.
    if (reply.arguments().isEmpty())
        return Read<QList<Modem>>::failure(kUnreadable);
    const QList<Modem> modems
        = modemsOf(qdbus_cast<ManagedObjects>(reply.arguments().constFirst().value<QDBusArgument>()));
    m_providers.clear();
    for (const Modem &modem : modems) {
        if (!modem.operatorName.isEmpty())
            m_providers << modem.operatorName;
    }
    return Read<QList<Modem>>::success(modems);
}

// An object counts as a modem when it has the Voice interface, even with no calls on it. The map
// is sorted by object path, and the modems come out in that order.
QList<ModemManagerCallService::Modem> ModemManagerCallService::modemsOf(const ManagedObjects &objects)
{
    QList<Modem> modems;
    for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
        const auto voice = it.value().constFind(kVoice);
        if (voice == it.value().cend())
            continue;
        Modem modem;
        modem.path = it.key().path();
        // A modem without the 3GPP interface yields an empty map here, and so an empty operator
        // name, which voiceModems() and describe() leave out.
        modem.operatorName = it.value().value(kModem3gpp).value(QStringLiteral("OperatorName")).toString();
        modem.calls = objectPaths(voice->value(QStringLiteral("Calls")));
        modems << modem;
    }
    return modems;
}

// Costs one request for the modems and one more for each call, in sequence: with two calls that is
// three requests, so up to 1500 ms of blocking at 500 ms each.
ModemManagerCallService::Read<QList<ModemManagerCallService::Call>> ModemManagerCallService::calls() const
{
    // Closed counts as no calls rather than as a failure, so act() finds nothing ringing and sends
    // nothing.
    if (!m_open)
        return Read<QList<Call>>::success({});
    const Read<QList<Modem>> modems = voiceModems();
    if (!modems)
        return Read<QList<Call>>::failure(modems.error());
    QList<Call> calls;
    for (const Modem &modem : modems.value()) {
        for (const QString &path : modem.calls) {
            QDBusMessage request
                = QDBusMessage::createMethodCall(kService, path, kProperties, QStringLiteral("GetAll"));
            request.setArguments({kCall});
            request.setAutoStartService(false);
            const QDBusMessage reply = m_bus.call(request, QDBus::Block, kCallTimeoutMs);
            // A call removed since the list was read is gone; any other failure leaves it unknown.
            const DBusRead::Outcome outcome = DBusRead::outcomeOf(reply);
            if (outcome == DBusRead::Outcome::absent)
                continue;
            // One unreadable call fails the whole read; a shortened list would make act() believe
            // that the call had stopped ringing.
            if (outcome == DBusRead::Outcome::failed)
                return Read<QList<Call>>::failure(DBusRead::failureText(kName, reply));
            if (reply.arguments().isEmpty())
                return Read<QList<Call>>::failure(kUnreadable);
            const auto properties = qdbus_cast<QVariantMap>(reply.arguments().constFirst().value<QDBusArgument>());
            calls << callOf(path, properties, modem.operatorName);
        }
    }
    return Read<QList<Call>>::success(calls);
}

// A missing property reads as empty text or 0. Zero is neither kDirectionIncoming nor one of the
// two answerable states, so such a call is not offered as ringing.
ModemManagerCallService::Call ModemManagerCallService::callOf(
    const QString &path, const QVariantMap &properties, const QString &operatorName)
{
    Call call;
    call.path = path;
    call.number = properties.value(QStringLiteral("Number")).toString();
    call.state = properties.value(QStringLiteral("State")).toInt();
    call.direction = properties.value(QStringLiteral("Direction")).toInt();
    call.operatorName = operatorName;
    return call;
}

ModemManagerCallService::Read<QList<ModemManagerCallService::Call>> ModemManagerCallService::ringing() const
{
    const Read<QList<Call>> current = calls();
    if (!current)
        return current;
    // The calls ringing now; after them, those waiting that can still be answered.
    QList<Call> found;
    // One pass for each state gives the order: incoming calls listed with states 6, 3, 6 come out
    // as 3, 6, 6, and calls of equal state keep their places.
    for (const int state : {kStateRingingIn, kStateWaiting}) {
        for (const Call &call : current.value()) {
            if (call.direction == kDirectionIncoming && call.state == state)
                found << call;
        }
    }
    return Read<QList<Call>>::success(found);
}

CallService::Read<QList<IncomingCall>> ModemManagerCallService::ringingCalls() const
{
    const Read<QList<Call>> current = ringing();
    if (!current)
        return Read<QList<IncomingCall>>::failure(current.error());
    QList<IncomingCall> found;
    for (const Call &call : current.value())
        found << describe(call.path, call.number, call.operatorName);
    return Read<QList<IncomingCall>>::success(found);
}

QStringList ModemManagerCallService::providerNames() const
{
    if (!m_open)
        return {};
    // A read that fails leaves the providers of the last one that succeeded.
    (void)voiceModems();
    return m_providers;
}

// Covers calls in any state and direction, not just those ringing. An incoming call from 123 in
// state 3 gives "name=123 incoming=true canAnswer=true status=3".
CallService::Read<QStringList> ModemManagerCallService::callSummaries() const
{
    const Read<QList<Call>> current = calls();
    if (!current)
        return Read<QStringList>::failure(current.error());
    QStringList lines;
    for (const Call &call : current.value()) {
        const bool incoming = call.direction == kDirectionIncoming;
        const bool canAnswer = incoming && (call.state == kStateRingingIn || call.state == kStateWaiting);
        lines << QStringLiteral("name=%1 incoming=%2 canAnswer=%3 status=%4")
                     .arg(call.number.isEmpty() ? QStringLiteral("?") : call.number,
                         incoming ? QStringLiteral("true") : QStringLiteral("false"),
                         canAnswer ? QStringLiteral("true") : QStringLiteral("false"))
                     .arg(call.state);
    }
    return Read<QStringList>::success(lines);
}

// Sends the first action in the list that has a ModemManager method and returns its name; later
// ones are not tried. An empty return means that nothing was sent and that reply will not be
// called.
QString ModemManagerCallService::act(const QString &callId, const QStringList &actions, ActionReply reply)
{
    // Unread, the call is taken as still ringing, as last seen: the modem's own answer decides.
    const Read<QList<Call>> current = ringing();
    if (current && std::none_of(current.value().cbegin(), current.value().cend(), [&callId](const Call &call) {
            return call.path == callId;
        }))
        return {};
    for (const QString &action : actions) {
        QString method;
        if (action == QLatin1String("answerCall:") || action == QLatin1String("answerOrJoinCall:"))
            method = QStringLiteral("Accept");
        else if (action == QLatin1String("disconnectCall:"))
            method = QStringLiteral("Hangup");
        else
            continue;
        QDBusMessage request = QDBusMessage::createMethodCall(kService, callId, kCall, method);
        request.setAutoStartService(false);
        // The modem's answer decides: a refusal (or no answer in time) is the service's word.
        auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(request, kActionTimeoutMs), this);
        // The watcher belongs to this object, so if the service is destroyed first, the reply is
        // dropped with it.
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [reply = std::move(reply)](QDBusPendingCallWatcher *done) {
                done->deleteLater();
                const QDBusMessage answer = done->reply();
                if (answer.type() == QDBusMessage::ErrorMessage)
                    reply(answer.errorName() + QStringLiteral(": ") + answer.errorMessage());
                else
                    reply(std::nullopt);
            });
        // Returned before the modem has answered, so it says which action was sent, not that it
        // worked; reply brings that, with no value for success and the error's text otherwise.
        // Leaving the loop here also matters because reply has been moved from.
        return action;
    }
    return {};
}

// May be called before or after open(). A later call replaces the handler but does not subscribe
// again, as a second subscription could report a signal twice. With the bus disconnected only the
// handler is stored, and the next call tries to subscribe.
void ModemManagerCallService::setChangeHandler(std::function<void()> handler)
{
    m_handler = std::move(handler);
    if (m_subscribed || !m_bus.isConnected())
        return;
    m_subscribed = true;
    // Bound to the service name, so only ModemManager's current owner is heard; a signal only
    // leads to a fresh read, its arguments are never used.
    m_bus.connect(kService, QString(), kVoice, QStringLiteral("CallAdded"), this, SLOT(onChange()));
    // The empty path matches any object, so modems and calls that appear later are heard without
    // subscribing anew.
    m_bus.connect(kService, QString(), kVoice, QStringLiteral("CallDeleted"), this, SLOT(onChange()));
    m_bus.connect(kService, QString(), kCall, QStringLiteral("StateChanged"), this, SLOT(onChange()));
    // These two come from the fixed root object and tell of modems that arrive or leave.
    m_bus.connect(kService, kRootPath, kObjectManager, QStringLiteral("InterfacesAdded"), this, SLOT(onChange()));
    m_bus.connect(kService, kRootPath, kObjectManager, QStringLiteral("InterfacesRemoved"), this, SLOT(onChange()));
}

// Signals are not merged: several for one call run the handler several times.
void ModemManagerCallService::onChange()
{
    if (m_open && m_handler)
        m_handler();
}
