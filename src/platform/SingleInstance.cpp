#include "platform/SingleInstance.h"

#include "core/Log.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QRegularExpression>

namespace {

constexpr auto kNamePrefix = "com.quillbeam.app.Display_";

} // namespace

QString SingleInstance::busName(const QString &display)
{
    // [host]:number[.screen]; a local display may name its host "unix" or leave it out.
    static const QRegularExpression form(QStringLiteral("^([A-Za-z0-9_.-]*):([0-9]+)(\\.[0-9]+)?$"));
    const QRegularExpressionMatch match = form.match(display);
    if (!match.hasMatch())
        return {};
    QString host = match.captured(1);
    if (host == QLatin1String("unix"))
        host.clear();
    // A bus name's elements take letters, digits, "_" and "-" only.
    host.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString number = match.captured(2);
    return QLatin1String(kNamePrefix) + (host.isEmpty() ? number : host + QLatin1Char('_') + number);
}

SingleInstance::SingleInstance(
    QDBusConnection bus, const QString &display, std::function<void()> onShowSettings, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_name(busName(display))
    , m_onShowSettings(std::move(onShowSettings))
{
}

SingleInstance::~SingleInstance()
{
    release();
}

SingleInstance::Claim SingleInstance::claim()
{
    if (m_name.isEmpty() || !m_bus.isConnected() || !m_bus.interface())
        return Claim::alone;
    // The object is in place before the name is, so no request finds the name without it.
    if (!m_bus.registerObject(QString::fromLatin1(kObjectPath), this, QDBusConnection::ExportScriptableSlots))
        return Claim::alone;
    const auto request = [this] {
        const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = m_bus.interface()->registerService(
            m_name, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
        return reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
    };
    if (request()) {
        m_owned = true;
        return Claim::first;
    }
    m_bus.unregisterObject(QString::fromLatin1(kObjectPath));
    const QDBusMessage call = QDBusMessage::createMethodCall(m_name, QString::fromLatin1(kObjectPath),
        QStringLiteral("com.quillbeam.app.Instance"), QStringLiteral("ShowSettings"));
    const QDBusMessage answer = m_bus.call(call, QDBus::Block, kAnswerTimeoutMs);
    if (answer.type() == QDBusMessage::ReplyMessage)
        return Claim::handedOver;
    // The owner may have ended between the two calls: then the name is free for this one.
    if (answer.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
        && m_bus.registerObject(QString::fromLatin1(kObjectPath), this, QDBusConnection::ExportScriptableSlots)) {
        if (request()) {
            m_owned = true;
            return Claim::first;
        }
        m_bus.unregisterObject(QString::fromLatin1(kObjectPath));
    }
    Log::failure(QStringLiteral("another copy runs on this display but did not answer: %1").arg(answer.errorMessage()));
    return Claim::unanswered;
}

void SingleInstance::release()
{
    if (!m_owned)
        return;
    m_owned = false;
    (void)m_bus.interface()->unregisterService(m_name);
    m_bus.unregisterObject(QString::fromLatin1(kObjectPath));
}

void SingleInstance::ShowSettings()
{
    Log::info(QStringLiteral("started again on this display: showing the settings"));
    if (m_onShowSettings)
        m_onShowSettings();
}
