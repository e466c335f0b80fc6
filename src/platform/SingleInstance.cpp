/*
 * Makes the first start on an X display the owner of a session-bus name and turns later starts
 * into a request to that owner. The constructor derives the name from the display, and claim()
 * publishes the object and then asks the bus for the name. A refusal there leads to a blocking
 * ShowSettings call, which runs the owner's callback in its own process. The owned flag is set
 * when the name is won and cleared by release(), which the destructor also calls.
 */
#include "platform/SingleInstance.h"

#include "core/Log.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <algorithm>

namespace {

// The text before the number also keeps the last element from starting with a digit, which bus
// names forbid.
constexpr auto kNamePrefix = "com.quillbeam.app.Display_";

} // namespace

// For example ":0.1" has an empty host and the number "0", so the name ends in "Display_0";
// "my.host:10.0" ends in "Display_my_host_10".
QString SingleInstance::busName(const QString &display)
{
    // [host]:number[.screen]; a local display may name its host "unix" or leave it out. Read
    // by hand: a pattern here would map the regular expression library at every start.
    const auto isDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    const auto allDigits
        = [&](QStringView text) { return !text.isEmpty() && std::all_of(text.begin(), text.end(), isDigit); };
    // The first colon splits the name, so "host::0" leaves ":0" as the rest and fails the digit
    // test.
    const qsizetype colon = display.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return {};
    const QStringView hostPart = QStringView(display).left(colon);
    const bool hostOk = std::all_of(hostPart.begin(), hostPart.end(), [&](QChar c) {
        return isDigit(c) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || c == QLatin1Char('_') || c == QLatin1Char('.')
            || c == QLatin1Char('-');
    });
    const QStringView rest = QStringView(display).mid(colon + 1);
    const qsizetype dot = rest.indexOf(QLatin1Char('.'));
    const QStringView numberPart = dot < 0 ? rest : rest.left(dot);
    // The screen is checked but left out of the name; ":0." is refused because nothing follows the
    // dot.
    if (!hostOk || !allDigits(numberPart) || (dot >= 0 && !allDigits(rest.mid(dot + 1))))
        return {};
    QString host = hostPart.toString();
    if (host == QLatin1String("unix"))
        host.clear();
    // A bus name's elements take letters, digits, "_" and "-" only.
    host.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString number = numberPart.toString();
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
    // Without queueing, a taken name is refused at once, and the caller can turn to its owner.
    const auto request = [this] {
        const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = m_bus.interface()->registerService(
            m_name, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
        return reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
    };
    if (request()) {
        m_owned = true;
        return Claim::first;
    }
    // This process is not the owner, so it must not keep the object published while it asks the
    // one that is.
    m_bus.unregisterObject(QString::fromLatin1(kObjectPath));
    const QDBusMessage call = QDBusMessage::createMethodCall(m_name, QString::fromLatin1(kObjectPath),
        QStringLiteral("com.quillbeam.app.Instance"), QStringLiteral("ShowSettings"));
    const QDBusMessage answer = m_bus.call(call, QDBus::Block, kAnswerTimeoutMs);
    if (answer.type() == QDBusMessage::ReplyMessage)
        return Claim::handedOver;
    // The owner may have ended between the two calls: then the name is free for this one.
    if (answer.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
        && m_bus.registerObject(QString::fromLatin1(kObjectPath), this, QDBusConnection::ExportScriptableSlots)) {
        // A third process can take the free name first; then the object is withdrawn again and the
        // result is unanswered.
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
    // Makes a second call harmless, and keeps a start that never won the name from giving it up.
    if (!m_owned)
        return;
    // The name goes before the object, the reverse of claim(), so the name is not left pointing at
    // a missing object.
    m_owned = false;
    (void)m_bus.interface()->unregisterService(m_name);
    m_bus.unregisterObject(QString::fromLatin1(kObjectPath));
}

void SingleInstance::ShowSettings()
{
    // The bus replies after this slot returns, so a callback slower than kAnswerTimeoutMs makes
    // the later start report unanswered.
    Log::info(QStringLiteral("started again on this display: showing the settings"));
    if (m_onShowSettings)
        m_onShowSettings();
}
