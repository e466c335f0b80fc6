#include "platform/ModemManagerCallService.h"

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
    if (!m_bus.isConnected() || !m_bus.interface() || !m_bus.interface()->isServiceRegistered(kService).value())
        return fail(QStringLiteral("ModemManager is not running"));
    if (voiceModems().isEmpty())
        return fail(QStringLiteral("no voice modem was found"));
    m_open = true;
    return true;
}

void ModemManagerCallService::close()
{
    m_open = false;
}

QList<ModemManagerCallService::Modem> ModemManagerCallService::voiceModems() const
{
    QDBusMessage request
        = QDBusMessage::createMethodCall(kService, kRootPath, kObjectManager, QStringLiteral("GetManagedObjects"));
    request.setAutoStartService(false);
    const QDBusMessage reply = m_bus.call(request, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return modemsOf(qdbus_cast<ManagedObjects>(reply.arguments().constFirst().value<QDBusArgument>()));
}

QList<ModemManagerCallService::Modem> ModemManagerCallService::modemsOf(const ManagedObjects &objects)
{
    QList<Modem> modems;
    for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
        const auto voice = it.value().constFind(kVoice);
        if (voice == it.value().cend())
            continue;
        Modem modem;
        modem.path = it.key().path();
        modem.operatorName = it.value().value(kModem3gpp).value(QStringLiteral("OperatorName")).toString();
        modem.calls = objectPaths(voice->value(QStringLiteral("Calls")));
        modems << modem;
    }
    return modems;
}

QList<ModemManagerCallService::Call> ModemManagerCallService::calls() const
{
    QList<Call> calls;
    if (!m_open)
        return calls;
    for (const Modem &modem : voiceModems()) {
        for (const QString &path : modem.calls) {
            QDBusMessage request
                = QDBusMessage::createMethodCall(kService, path, kProperties, QStringLiteral("GetAll"));
            request.setArguments({kCall});
            request.setAutoStartService(false);
            const QDBusMessage reply = m_bus.call(request, QDBus::Block, kCallTimeoutMs);
            if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
                continue;
            const auto properties = qdbus_cast<QVariantMap>(reply.arguments().constFirst().value<QDBusArgument>());
            calls << callOf(path, properties, modem.operatorName);
        }
    }
    return calls;
}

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

QList<ModemManagerCallService::Call> ModemManagerCallService::ringing() const
{
    const QList<Call> current = calls();
    // The calls ringing now; after them, those waiting that can still be answered.
    QList<Call> found;
    for (const int state : {kStateRingingIn, kStateWaiting}) {
        for (const Call &call : current) {
            if (call.direction == kDirectionIncoming && call.state == state)
                found << call;
        }
    }
    return found;
}

QList<IncomingCall> ModemManagerCallService::ringingCalls() const
{
    QList<IncomingCall> found;
    for (const Call &call : ringing())
        found << describe(call.path, call.number, call.operatorName);
    return found;
}

QStringList ModemManagerCallService::providerNames() const
{
    QStringList names;
    if (!m_open)
        return names;
    for (const Modem &modem : voiceModems()) {
        if (!modem.operatorName.isEmpty())
            names << modem.operatorName;
    }
    return names;
}

QStringList ModemManagerCallService::callSummaries() const
{
    QStringList lines;
    for (const Call &call : calls()) {
        const bool incoming = call.direction == kDirectionIncoming;
        const bool canAnswer = incoming && (call.state == kStateRingingIn || call.state == kStateWaiting);
        lines << QStringLiteral("name=%1 incoming=%2 canAnswer=%3 status=%4")
                     .arg(call.number.isEmpty() ? QStringLiteral("?") : call.number,
                         incoming ? QStringLiteral("true") : QStringLiteral("false"),
                         canAnswer ? QStringLiteral("true") : QStringLiteral("false"))
                     .arg(call.state);
    }
    return lines;
}

QString ModemManagerCallService::act(const QString &callId, const QStringList &actions, ActionReply reply)
{
    const QList<Call> current = ringing();
    const bool rings
        = std::any_of(current.cbegin(), current.cend(), [&callId](const Call &call) { return call.path == callId; });
    if (!rings)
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
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [reply = std::move(reply)](QDBusPendingCallWatcher *done) {
                done->deleteLater();
                const QDBusMessage answer = done->reply();
                if (answer.type() == QDBusMessage::ErrorMessage)
                    reply(answer.errorName() + QStringLiteral(": ") + answer.errorMessage());
                else
                    reply(std::nullopt);
            });
        return action;
    }
    return {};
}

void ModemManagerCallService::setChangeHandler(std::function<void()> handler)
{
    m_handler = std::move(handler);
    if (m_subscribed || !m_bus.isConnected())
        return;
    m_subscribed = true;
    // Bound to the service name, so only ModemManager's current owner is heard; a signal only
    // leads to a fresh read, its arguments are never used.
    m_bus.connect(kService, QString(), kVoice, QStringLiteral("CallAdded"), this, SLOT(onChange()));
    m_bus.connect(kService, QString(), kVoice, QStringLiteral("CallDeleted"), this, SLOT(onChange()));
    m_bus.connect(kService, QString(), kCall, QStringLiteral("StateChanged"), this, SLOT(onChange()));
    m_bus.connect(kService, kRootPath, kObjectManager, QStringLiteral("InterfacesAdded"), this, SLOT(onChange()));
    m_bus.connect(kService, kRootPath, kObjectManager, QStringLiteral("InterfacesRemoved"), this, SLOT(onChange()));
}

void ModemManagerCallService::onChange()
{
    if (m_open && m_handler)
        m_handler();
}
