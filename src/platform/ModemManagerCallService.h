// Calls of a voice-capable modem through ModemManager on a D-Bus connection (the system bus in
// the program, a test's bus in tests). Never starts the service.
#pragma once

#include "platform/CallService.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QVariantMap>

class ModemManagerCallService final : public QObject, public CallService
{
    Q_OBJECT

public:
    static constexpr int kCallTimeoutMs = 500;
    // Answering waits for the modem, which may take a few seconds to pick up.
    static constexpr int kActionTimeoutMs = 10000;
    // ModemManager's MMCallState and MMCallDirection values used here.
    static constexpr int kStateRingingIn = 3;
    static constexpr int kStateWaiting = 6;
    static constexpr int kDirectionIncoming = 1;

    explicit ModemManagerCallService(QDBusConnection bus, QObject *parent = nullptr);

    bool open(QString *error) override;
    void close() override;
    Read<QList<IncomingCall>> ringingCalls() const override;
    QStringList providerNames() const override;
    Read<QStringList> callSummaries() const override;
    QString act(const QString &callId, const QStringList &actions, ActionReply reply) override;
    void setChangeHandler(std::function<void()> handler) override;

    // A ModemManager call as the notch shows it: the number names it, there is no display name.
    static IncomingCall describe(const QString &path, const QString &number, const QString &operatorName);

    using InterfaceMap = QMap<QString, QVariantMap>;
    using ManagedObjects = QMap<QDBusObjectPath, InterfaceMap>;
    struct Modem
    {
        QString path;
        QString operatorName;
        QStringList calls;
    };
    struct Call
    {
        QString path;
        QString number;
        int state = 0;
        int direction = 0;
        QString operatorName;
    };
    // The voice modems among ModemManager's objects, and one call's properties.
    static QList<Modem> modemsOf(const ManagedObjects &objects);
    static Call callOf(const QString &path, const QVariantMap &properties, const QString &operatorName);

private Q_SLOTS:
    void onChange();

private:
    Read<QList<Modem>> voiceModems() const;
    Read<QList<Call>> calls() const;
    // Incoming calls that ring, then those that wait, in ModemManager's order.
    Read<QList<Call>> ringing() const;

    QDBusConnection m_bus;
    std::function<void()> m_handler;
    bool m_subscribed = false;
    bool m_open = false;
    // Kept from the last read that succeeded.
    mutable QStringList m_providers;
};
