// A fake MPRIS 2 player for tests: owns the bus name given as its argument on the
// session bus, takes its state as JSON lines on standard input and reports on
// standard output ("ready", "ok" after each change, "call <Method> <args>" for each
// method call it receives). It never changes its own state: tests decide everything.
//
// State lines hold any of: "status" (PlaybackStatus), "metadata" (an object of MPRIS
// keys: strings are sent as "s", except mpris:trackid as "o"; arrays as "as";
// integers as "x"), "position" (µs, never signalled), "seeked" (µs, sets the position
// and emits Seeked), "quiet" (true: change without PropertiesChanged).
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <cstdio>
#include <unistd.h>

namespace {

const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kRootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// Writes straight to the descriptor, past stdio's buffer, so a test reading a pipe sees each line
// at once.
void report(const QByteArray &line)
{
    const QByteArray text = line + '\n';
    if (::write(STDOUT_FILENO, text.constData(), size_t(text.size())) < 0)
        std::perror("fake-mpris-player");
}

// Turns one call argument into text for the report. An object path, such as SetPosition's TrackId,
// is unwrapped by its type; others go through toString(), so a Seek by 5000000 is reported as
// "call Seek 5000000".
QString argumentText(const QVariant &argument)
{
    if (argument.canConvert<QDBusObjectPath>() && argument.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return argument.value<QDBusObjectPath>().path();
    return argument.toString();
}

// Answers for the whole object path through handleMessage() instead of declaring slots and
// properties. apply() is the one place that changes the three state fields, and playerProperties()
// reads them.
class FakePlayer : public QDBusVirtualObject
{
public:
    QVariantMap rootProperties() const
    {
        QVariantMap properties {{QStringLiteral("Identity"), QStringLiteral("Fake Player")},
            {QStringLiteral("CanQuit"), false}, {QStringLiteral("CanRaise"), false},
            {QStringLiteral("HasTrackList"), false}, {QStringLiteral("SupportedUriSchemes"), QStringList()},
            {QStringLiteral("SupportedMimeTypes"), QStringList()}};
        // The optional DesktopEntry, when the test gives one.
        const QString desktopEntry = qEnvironmentVariable("FAKE_MPRIS_DESKTOP_ENTRY");
        // Unset and empty are treated alike: the property is left out, so a Get for it is answered
        // with an error.
        if (!desktopEntry.isEmpty())
            properties.insert(QStringLiteral("DesktopEntry"), desktopEntry);
        return properties;
    }

    // Built anew for each request, so it shows the latest state. The C++ types decide the D-Bus
    // types: m_position must stay a qint64 to go out as "x", and the rates must stay doubles.
    QVariantMap playerProperties() const
    {
        return {{QStringLiteral("PlaybackStatus"), m_status}, {QStringLiteral("Metadata"), m_metadata},
            {QStringLiteral("Position"), m_position}, {QStringLiteral("Rate"), 1.0},
            {QStringLiteral("MinimumRate"), 1.0}, {QStringLiteral("MaximumRate"), 1.0}, {QStringLiteral("Volume"), 1.0},
            {QStringLiteral("CanGoNext"), true}, {QStringLiteral("CanGoPrevious"), true},
            {QStringLiteral("CanPlay"), true}, {QStringLiteral("CanPause"), true}, {QStringLiteral("CanSeek"), true},
            {QStringLiteral("CanControl"), true}};
    }

    // Written by hand, so a change to the served interface has to be made here as well. Of the
    // player properties only three are declared, while Get and GetAll serve all that
    // playerProperties() holds.
    QString introspect(const QString &) const override
    {
        return QStringLiteral(
            "<interface name=\"org.mpris.MediaPlayer2\"><method name=\"Raise\"/><method name=\"Quit\"/></interface>"
            "<interface name=\"org.mpris.MediaPlayer2.Player\">"
            "<method name=\"Next\"/><method name=\"Previous\"/><method name=\"Pause\"/>"
            "<method name=\"PlayPause\"/><method name=\"Stop\"/><method name=\"Play\"/>"
            "<method name=\"Seek\"><arg name=\"Offset\" type=\"x\" direction=\"in\"/></method>"
            "<method name=\"SetPosition\"><arg name=\"TrackId\" type=\"o\" direction=\"in\"/>"
            "<arg name=\"Position\" type=\"x\" direction=\"in\"/></method>"
            "<method name=\"OpenUri\"><arg name=\"Uri\" type=\"s\" direction=\"in\"/></method>"
            "<signal name=\"Seeked\"><arg name=\"Position\" type=\"x\"/></signal>"
            "<property name=\"PlaybackStatus\" type=\"s\" access=\"read\"/>"
            "<property name=\"Metadata\" type=\"a{sv}\" access=\"read\"/>"
            "<property name=\"Position\" type=\"x\" access=\"read\"/>"
            "</interface>");
    }

    // Property requests are split off first and so are never reported as calls. Returning false
    // for other interfaces leaves the answer to Qt.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.interface() == kPropertiesInterface)
            return handleProperties(message, connection);
        if (message.interface() != kPlayerInterface && message.interface() != kRootInterface)
            return false;
        QStringList record {QStringLiteral("call"), message.member()};
        for (const QVariant &argument : message.arguments())
            record << argumentText(argument);
        // Reported before the reply is sent, so a caller that has its reply can count on the line
        // having been written.
        report(record.join(QLatin1Char(' ')).toUtf8());
        if (message.isReplyRequired())
            connection.send(message.createReply());
        return true;
    }

    // Applies one state line: fields first, then the signals, so a client that reads back on a
    // signal gets the new values. Keys that are absent leave their fields alone.
    void apply(const QJsonObject &change, const QDBusConnection &connection)
    {
        // Collects what the line names, without comparing it to the old value: setting "Playing"
        // twice signals twice.
        QVariantMap changed;
        if (change.contains(QStringLiteral("status"))) {
            m_status = change.value(QStringLiteral("status")).toString();
            changed.insert(QStringLiteral("PlaybackStatus"), m_status);
        }
        if (change.contains(QStringLiteral("metadata"))) {
            // Replaces the whole map, so a line that gives only a title drops an earlier track id.
            m_metadata = metadataFromJson(change.value(QStringLiteral("metadata")).toObject());
            changed.insert(QStringLiteral("Metadata"), m_metadata);
        }
        if (change.contains(QStringLiteral("position")))
            m_position = qint64(change.value(QStringLiteral("position")).toDouble());
        // "quiet" holds back this signal only; "seeked" in the same line still emits Seeked.
        if (!changed.isEmpty() && !change.value(QStringLiteral("quiet")).toBool()) {
            QDBusMessage signal
                = QDBusMessage::createSignal(kPath, kPropertiesInterface, QStringLiteral("PropertiesChanged"));
            // The signal's three arguments are the interface, the changed values and the names of
            // invalidated properties, here none.
            signal << kPlayerInterface << changed << QStringList();
            connection.send(signal);
        }
        if (change.contains(QStringLiteral("seeked"))) {
            // Comes after "position", so when a line holds both, "seeked" decides.
            m_position = qint64(change.value(QStringLiteral("seeked")).toDouble());
            QDBusMessage signal = QDBusMessage::createSignal(kPath, kPlayerInterface, QStringLiteral("Seeked"));
            signal << m_position;
            connection.send(signal);
        }
    }

private:
    QString m_status = QStringLiteral("Stopped");
    QVariantMap m_metadata;
    qint64 m_position = 0;

    static QVariantMap metadataFromJson(const QJsonObject &object)
    {
        QVariantMap metadata;
        for (auto it = object.begin(); it != object.end(); ++it) {
            const QJsonValue value = it.value();
            // Tested before the general case because a track id is a plain string in JSON too, and
            // would otherwise go out as "s".
            if (it.key() == QLatin1String("mpris:trackid"))
                metadata.insert(it.key(), QVariant::fromValue(QDBusObjectPath(value.toString())));
            else if (value.isArray())
                metadata.insert(it.key(), value.toVariant().toStringList());
            else if (value.isDouble())
                metadata.insert(it.key(), qint64(value.toDouble()));
            else
                metadata.insert(it.key(), value.toVariant());
        }
        return metadata;
    }

    // Answers Get and GetAll from freshly built maps, and refuses everything else, Set included,
    // as read only. It returns true throughout because a reply has been sent in each case.
    bool handleProperties(const QDBusMessage &message, const QDBusConnection &connection)
    {
        const QList<QVariant> arguments = message.arguments();
        const QString interface = arguments.value(0).toString();
        // An unknown or absent interface name gives an empty map: GetAll then succeeds with
        // nothing in it, and Get reports no such property.
        const QVariantMap properties = interface == kPlayerInterface ? playerProperties()
            : interface == kRootInterface                            ? rootProperties()
                                                                     : QVariantMap();
        if (message.member() == QLatin1String("GetAll")) {
            connection.send(message.createReply(QVariant::fromValue(properties)));
            return true;
        }
        if (message.member() == QLatin1String("Get")) {
            const QString name = arguments.value(1).toString();
            if (!properties.contains(name)) {
                connection.send(message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("no such property")));
                return true;
            }
            // Get returns a D-Bus variant, hence the extra wrapping; GetAll's map wraps its values
            // itself.
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(properties.value(name)))));
            return true;
        }
        connection.send(message.createErrorReply(QDBusError::PropertyReadOnly, QStringLiteral("read only")));
        return true;
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2 || !QByteArray(argv[1]).startsWith("org.mpris.MediaPlayer2.")) {
        std::fprintf(stderr, "usage: fake-mpris-player org.mpris.MediaPlayer2.NAME\n");
        return 2;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    FakePlayer player;
    // The object is registered before the name, so a client that reacts to the name appearing
    // finds the player already there.
    if (!bus.isConnected() || !bus.registerVirtualObject(kPath, &player)
        || !bus.registerService(QString::fromUtf8(argv[1]))) {
        std::fprintf(stderr, "fake-mpris-player: cannot publish %s\n", argv[1]);
        return 1;
    }

    // Keeps an unfinished line between reads, since a chunk may end in the middle of one.
    QByteArray input;
    QSocketNotifier notifier(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
        char chunk[65536];
        const ssize_t count = ::read(STDIN_FILENO, chunk, sizeof chunk);
        // End of input ends the player, so it goes when the test closes the pipe.
        if (count <= 0) {
            QCoreApplication::quit();
            return;
        }
        input.append(chunk, count);
        qsizetype end;
        // One chunk may hold several lines; each is applied in order and gets its own "ok". A line
        // that is not a JSON object yields an empty one, which changes nothing but is still
        // acknowledged.
        while ((end = input.indexOf('\n')) >= 0) {
            const QByteArray line = input.left(end);
            input.remove(0, end + 1);
            player.apply(QJsonDocument::fromJson(line).object(), bus);
            report("ok");
        }
    });
    report("ready");
    return app.exec();
}
