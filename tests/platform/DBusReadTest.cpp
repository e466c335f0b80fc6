// What an answer to a read of another service says: the state, that there is nothing to read,
// or nothing at all; and the words for a read that failed.
#include "platform/DBusRead.h"

#include <gtest/gtest.h>

// Builds D-Bus messages in memory and checks how DBusRead sorts them and words their failures.
// Both tests walk a table of replies, first through outcomeOf, which yields answered, absent or
// failed, then through failureText, which makes a sentence from the service's name and the reply.
// Nothing is sent, so no bus is needed.
TEST(DBusReadOutcome, OnlyAnAbsentServiceOrObjectIsAnAnswerAmongErrors)
{
    // A reply can only be made from a call, so this one exists to be answered and is never sent.
    const QDBusMessage asked = QDBusMessage::createMethodCall("org.example.Service", "/", "org.example", "Read");
    const struct
    {
        const char *name;
        // A default-constructed message has the type InvalidMessage, which stands here for a call
        // that never went out; it must count as failed and not as absent.
        QDBusMessage reply;
        DBusRead::Outcome expected;
    } cases[] = {
        {"a reply", asked.createReply(QVariantList {1}), DBusRead::Outcome::answered},
        {"no owner", QDBusMessage::createError("org.freedesktop.DBus.Error.ServiceUnknown", "x"),
            DBusRead::Outcome::absent},
        {"no such name", QDBusMessage::createError("org.freedesktop.DBus.Error.NameHasNoOwner", "x"),
            DBusRead::Outcome::absent},
        {"no such object", QDBusMessage::createError("org.freedesktop.DBus.Error.UnknownObject", "x"),
            DBusRead::Outcome::absent},
        {"no such method", QDBusMessage::createError("org.freedesktop.DBus.Error.UnknownMethod", "x"),
            DBusRead::Outcome::absent},
        {"no answer in time", QDBusMessage::createError("org.freedesktop.DBus.Error.NoReply", "x"),
            DBusRead::Outcome::failed},
        {"a time-out", QDBusMessage::createError("org.freedesktop.DBus.Error.Timeout", "x"), DBusRead::Outcome::failed},
        {"a lost connection", QDBusMessage::createError("org.freedesktop.DBus.Error.Disconnected", "x"),
            DBusRead::Outcome::failed},
        {"a refusal", QDBusMessage::createError("org.freedesktop.DBus.Error.AccessDenied", "x"),
            DBusRead::Outcome::failed},
        {"the service's own error", QDBusMessage::createError("org.bluez.Error.Failed", "x"),
            DBusRead::Outcome::failed},
        {"never sent", QDBusMessage(), DBusRead::Outcome::failed},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DBusRead::outcomeOf(c.reply), c.expected) << c.name;
}

// NoReply and Timeout share one sentence. Any other error in the table is quoted by its D-Bus
// name, without its message text "x", and an invalid message gets words of its own because no
// answer exists to quote.
TEST(DBusReadFailureText, SaysWhetherTheServiceWasSlowOrAnsweredWithAnError)
{
    const struct
    {
        QDBusMessage reply;
        QString expected;
    } cases[] = {
        {QDBusMessage::createError("org.freedesktop.DBus.Error.NoReply", "x"), "UPower did not answer in time"},
        {QDBusMessage::createError("org.freedesktop.DBus.Error.Timeout", "x"), "UPower did not answer in time"},
        {QDBusMessage::createError("org.freedesktop.DBus.Error.AccessDenied", "x"),
            "UPower answered with an error (org.freedesktop.DBus.Error.AccessDenied)"},
        {QDBusMessage(), "UPower could not be asked"},
    };
    // The expected sentence doubles as the label of a failing case, since this table has no name
    // column.
    for (const auto &c : cases)
        EXPECT_EQ(DBusRead::failureText("UPower", c.reply), c.expected) << c.expected.toStdString();
}
