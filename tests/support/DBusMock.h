// A service on a test's private bus played by python3-dbusmock: from one of its templates, or
// built object by object, with properties, methods (Python code), signals and a call log.
#pragma once

#include "support/PrivateBus.h"

#include <QDBusMessage>
#include <QProcess>
#include <QVariantMap>

class DBusMock
{
    Q_DISABLE_COPY_MOVE(DBusMock)

public:
    // Claims `service` on the bus: with a template ("--template", NAME), or as an object
    // manager at `path` with the main `interface`. `mainPath` is the object that adds objects
    // ("/" for the templates).
    static QStringList templateArguments(const QString &name);
    static QStringList objectManagerArguments(const QString &service, const QString &path, const QString &interface);

    DBusMock(PrivateBus &bus, const QString &service, const QStringList &arguments,
        const QString &mainPath = QStringLiteral("/"));
    ~DBusMock();

    bool isServing() const { return m_serving; }

    QDBusMessage call(const QString &path, const QString &interface, const QString &method, const QVariantList &args,
        int timeoutMs = 5000);
    // Through the org.freedesktop.DBus.Mock interface of the object at `path`.
    void addObject(const QString &path, const QString &interface, const QVariantMap &properties);
    void addProperties(const QString &path, const QString &interface, const QVariantMap &properties);
    // Changes the values and sends PropertiesChanged.
    void updateProperties(const QString &path, const QString &interface, const QVariantMap &properties);
    // `code` is the method's Python body; "args" holds its arguments.
    void addMethod(const QString &path, const QString &interface, const QString &name, const QString &inSignature,
        const QString &outSignature, const QString &code);
    void emitSignal(const QString &path, const QString &interface, const QString &name, const QString &signature,
        const QVariantList &args);
    int callCount(const QString &path, const QString &method);
    // The whole service stops answering until the file `release` exists (a minute at most).
    // Asked on `from`, the connection the code under test reads on, whose messages the service
    // takes in order: every read sent on it after this waits behind the stall.
    void stallUntil(const QString &release, QDBusConnection from);

private:
    QString m_service;
    QString m_mainPath;
    QDBusConnection m_control;
    QProcess m_process;
    bool m_serving = false;
};
