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
    static inline const QString kTestInterface = QStringLiteral("com.quillbeam.test.Modem");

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

    // Python for a method the modem refuses, as ModemManager does when the modem will not.
    static inline const QString kRefuse = QStringLiteral("raise dbus.exceptions.DBusException('the modem refused', "
                                                         "name='org.freedesktop.ModemManager1.Error.Core.Failed')");

    // A call that rings at `path`; its Accept runs `acceptCode` (Python; empty: it succeeds).
    void ring(const QString &number, const QString &path = kCallPath, const QString &acceptCode = QString())
    {
        mock.addObject(path, kCall, {{"State", 3}, {"Direction", 1}, {"Number", number}});
        mock.addMethod(path, kCall, "Accept", "", "", acceptCode);
        mock.addMethod(path, kCall, "Hangup", "", "", "");
        m_calls << QDBusObjectPath(path);
        mock.updateProperties(kModem, kVoice, {{"Calls", QVariant::fromValue(m_calls)}});
        mock.emitSignal(kModem, kVoice, "CallAdded", "o", {QVariant::fromValue(QDBusObjectPath(path))});
    }

    // From now on the call at `path` takes `delayMs` to refuse Accept, as a modem that tries to
    // pick up and fails; the mock answers everything else meanwhile.
    void refuseAcceptAfter(int delayMs, const QString &path = kCallPath)
    {
        const QString code = QStringLiteral(R"(
import ctypes
self.glib = ctypes.cdll.LoadLibrary('libglib-2.0.so.0')
self.source_function = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p)
self.glib.g_timeout_add.argtypes = [ctypes.c_uint, self.source_function, ctypes.c_void_p]
def accept(obj, ok, err):
    obj.call_log.append((0, 'Accept', []))
    def refuse(_):
        err(dbus.exceptions.DBusException('the modem refused',
            name='org.freedesktop.ModemManager1.Error.Core.Failed'))
        return 0
    obj.refusal = obj.source_function(refuse)
    obj.glib.g_timeout_add(%1, obj.refusal, None)
method = dbus.service.method('%2', in_signature='', out_signature='', async_callbacks=('ok', 'err'))(accept)
method.__name__ = 'Accept'
self.methods['%2']['Accept'] = ('', '', '', method)
)")
                                 .arg(delayMs)
                                 .arg(kCall);
        mock.addMethod(path, kTestInterface, QStringLiteral("MakeAcceptSlow"), QString(), QString(), code);
        mock.call(path, kTestInterface, QStringLiteral("MakeAcceptSlow"), {});
    }

    // From now on the call at `path` refuses Accept after `delayMs` in which the whole service
    // answers nothing, reads included, as a ModemManager stuck in a blocking step.
    void refuseAcceptStallingFor(int delayMs, const QString &path = kCallPath)
    {
        mock.addMethod(path, kCall, QStringLiteral("Accept"), QString(), QString(),
            QStringLiteral("import time\ntime.sleep(%1)\n").arg(delayMs / 1000.0) + kRefuse);
    }

    void setState(int state, const QString &path = kCallPath)
    {
        mock.updateProperties(path, kCall, {{"State", state}});
        mock.emitSignal(path, kCall, "StateChanged", "iiu", {3, state, 0u});
    }

    DBusMock mock;

private:
    QList<QDBusObjectPath> m_calls;
};
