// ModemManager played by python3-dbusmock on a private bus: a modem with or without voice
// calls, and an incoming call that rings and changes state as the service's own signals say.
#pragma once

#include "support/DBusMock.h"

#include <QDBusObjectPath>

class FakeModemManager
{
public:
    static inline const QString kService = QStringLiteral("org.freedesktop.ModemManager1");
    static inline const QString kRoot = QStringLiteral("/org/freedesktop/ModemManager1");
    static inline const QString kModem = QStringLiteral("/org/freedesktop/ModemManager1/Modem/0");
    static inline const QString kCallPath = QStringLiteral("/org/freedesktop/ModemManager1/Call/0");
    static inline const QString kVoice = QStringLiteral("org.freedesktop.ModemManager1.Modem.Voice");
    static inline const QString kCall = QStringLiteral("org.freedesktop.ModemManager1.Call");
    static constexpr int kTerminated = 7;

    explicit FakeModemManager(PrivateBus &bus)
        : mock(bus, kService, DBusMock::objectManagerArguments(kService, kRoot, kService), kRoot)
    {
    }

    void addModem(bool voice, const QString &operatorName = QString())
    {
        mock.addObject(kModem, QStringLiteral("org.freedesktop.ModemManager1.Modem"), {{"State", 8}});
        if (voice)
            mock.addProperties(kModem, kVoice, {{"Calls", QVariant::fromValue(QList<QDBusObjectPath>())}});
        mock.addProperties(
            kModem, QStringLiteral("org.freedesktop.ModemManager1.Modem.Modem3gpp"), {{"OperatorName", operatorName}});
    }

    void ring(const QString &number)
    {
        mock.addObject(kCallPath, kCall, {{"State", 3}, {"Direction", 1}, {"Number", number}});
        mock.addMethod(kCallPath, kCall, "Accept", "", "", "");
        mock.addMethod(kCallPath, kCall, "Hangup", "", "", "");
        mock.updateProperties(
            kModem, kVoice, {{"Calls", QVariant::fromValue(QList<QDBusObjectPath> {QDBusObjectPath(kCallPath)})}});
        mock.emitSignal(kModem, kVoice, "CallAdded", "o", {QVariant::fromValue(QDBusObjectPath(kCallPath))});
    }

    void setState(int state)
    {
        mock.updateProperties(kCallPath, kCall, {{"State", state}});
        mock.emitSignal(kCallPath, kCall, "StateChanged", "iiu", {3, state, 0u});
    }

    DBusMock mock;
};
