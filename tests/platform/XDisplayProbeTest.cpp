// The look at the X display taken before Qt starts: why it cannot be opened, and the display held
// until Qt has its own connection, so a server that resets when its last client leaves does not
// reset under Qt's start.
#include "platform/QtCommandLine.h"
#include "support/TestEnvironment.h"
#include "support/XvfbSession.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

namespace {

// Names an atom (only_if_exists false), or asks whether one is known (true). A server that
// resets forgets every atom its clients named.
bool internAtom(const QString &display, const QByteArray &name, bool onlyIfExists)
{
    xcb_connection_t *connection = xcb_connect(display.toLatin1().constData(), nullptr);
    bool known = false;
    if (!xcb_connection_has_error(connection)) {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, onlyIfExists, quint16(name.size()), name.constData()), nullptr);
        known = reply && reply->atom != XCB_ATOM_NONE;
        std::free(reply);
    }
    xcb_disconnect(connection);
    return known;
}

// A client that has had an answer, so no reset is under way: a connection accepted just before
// the server resets for its last client leaving is closed by that reset. Held open, it keeps
// the server from resetting.
xcb_connection_t *settledClient(const QString &display)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        xcb_connection_t *connection = xcb_connect(display.toLatin1().constData(), nullptr);
        if (!xcb_connection_has_error(connection)) {
            xcb_get_input_focus_reply_t *reply
                = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
            const bool answered = reply != nullptr;
            std::free(reply);
            if (answered)
                return connection;
        }
        xcb_disconnect(connection);
    }
    return nullptr;
}

} // namespace

TEST(XDisplayProbe, SaysWhyTheDisplayQtWouldOpenCannotBe)
{
    struct Case
    {
        const char *name;
        const char *display; // nullptr: unset
        QStringList arguments;
        QString why;
    };
    const Case cases[] = {
        {"no DISPLAY", nullptr, {}, QStringLiteral("DISPLAY is not set")},
        {"a display no server holds", ":987", {}, QStringLiteral("the X display :987 cannot be opened")},
        {"-display wins over DISPLAY", ":0", {QStringLiteral("-display"), QStringLiteral(":986")},
            QStringLiteral("the X display :986 cannot be opened")},
        {"another platform is Qt's concern", nullptr, {QStringLiteral("-platform"), QStringLiteral("offscreen")}, {}},
    };
    for (const Case &c : cases) {
        ScopedEnvironment environment;
        environment.unset("QT_QPA_PLATFORM");
        if (c.display)
            environment.set("DISPLAY", c.display);
        else
            environment.unset("DISPLAY");
        const QtCommandLine::XDisplayProbe probe(QStringList {QStringLiteral("quillbeam")} + c.arguments);
        EXPECT_EQ(probe.whyNot(), c.why) << c.name;
    }
}

TEST(XDisplayProbe, HoldsTheDisplayUntilReleasedSoAServerThatResetsWhenEmptyKeepsWhatItKnew)
{
    XvfbSession xvfb(QSize(640, 480), {}, XvfbSession::Resets::whenEmpty);
    ASSERT_TRUE(xvfb.isRunning());
    ScopedEnvironment environment;
    environment.set("DISPLAY", xvfb.display().toLatin1());
    environment.unset("QT_QPA_PLATFORM");
    // The server forgets once its last client leaves: the first look alone did that to Qt.
    internAtom(xvfb.display(), "QB_WITNESS_ALONE", false);
    EXPECT_FALSE(internAtom(xvfb.display(), "QB_WITNESS_ALONE", true)) << "this server resets when empty";

    // The look is taken beside a settled client, not during the reset the last question
    // began; that client then leaves, and the look is the server's only client.
    xcb_connection_t *settled = settledClient(xvfb.display());
    ASSERT_TRUE(settled);
    QtCommandLine::XDisplayProbe probe({QStringLiteral("quillbeam")});
    xcb_disconnect(settled);
    ASSERT_TRUE(probe.whyNot().isEmpty()) << probe.whyNot().toStdString();
    internAtom(xvfb.display(), "QB_WITNESS_HELD", false);
    EXPECT_TRUE(internAtom(xvfb.display(), "QB_WITNESS_HELD", true)) << "no reset while the look holds the display";
    probe.release();
    EXPECT_FALSE(internAtom(xvfb.display(), "QB_WITNESS_HELD", true)) << "released, the last client left";
}
