// The look at the X display taken before Qt starts: why it cannot be opened, and the display held
// until Qt has its own connection, so a server that resets when its last client leaves does not
// reset under Qt's start; and the platform Qt is given from it, whatever the environment asks.
#include "platform/QtCommandLine.h"
#include "support/TestEnvironment.h"
#include "support/XvfbSession.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>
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

TEST(XDisplayProbe, GivesUpOnAServerThatTakesTheConnectionAndNeverAnswers)
{
    XvfbSession xvfb(QSize(640, 480));
    ASSERT_TRUE(xvfb.isRunning());
    xvfb.pause();
    ScopedEnvironment environment;
    environment.set("DISPLAY", xvfb.display().toLatin1());
    const QtCommandLine::XDisplayProbe probe({QStringLiteral("quillbeam")});
    xvfb.resume();
    EXPECT_EQ(probe.whyNot(), QStringLiteral("the X display %1 does not answer").arg(xvfb.display()));
}

namespace {

// The arguments as main() gets them, kept alive for the platform start that may point into them.
struct Arguments
{
    explicit Arguments(const QStringList &given)
    {
        for (const QString &argument : QStringList {QStringLiteral("quillbeam")} + given)
            bytes.push_back(argument.toLocal8Bit());
        for (QByteArray &argument : bytes)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
    }
    int argc() const { return int(bytes.size()); }
    QString at(int i) const { return QString::fromLocal8Bit(argv.at(size_t(i))); }

    std::vector<QByteArray> bytes;
    std::vector<char *> argv;
};

} // namespace

TEST(PlatformStart, StartsOnXWhateverPlatformIsAskedForAndOffScreenOnlyWhereThatMayBe)
{
    XvfbSession xvfb(QSize(640, 480));
    ASSERT_TRUE(xvfb.isRunning());
    const QByteArray x = xvfb.display().toLatin1();
    using Without = QtCommandLine::PlatformStart::WithoutDisplay;
    struct Case
    {
        const char *name;
        const char *asked; // QT_QPA_PLATFORM; nullptr: unset
        QByteArray display; // empty: unset
        QStringList arguments;
        Without without;
        QString platform; // given to Qt; empty when it cannot start
        QString why;
    };
    const Case cases[] = {
        {"wayland, with an X display there", "wayland", x, {}, Without::refuse, "xcb", {}},
        {"wayland then xcb, with an X display there", "wayland;xcb", x, {}, Without::refuse, "xcb", {}},
        {"XCB in capitals, with an X display there", "XCB", x, {}, Without::refuse, "xcb", {}},
        {"nothing asked, with an X display there", nullptr, x, {}, Without::refuse, "xcb", {}},
        {"-platform wayland, with an X display there", nullptr, x,
            {QStringLiteral("-platform"), QStringLiteral("wayland")}, Without::refuse, "xcb", {}},
        {"wayland and no display", "wayland", {}, {}, Without::refuse, {}, "DISPLAY is not set"},
        {"wayland then xcb and no display", "wayland;xcb", {}, {}, Without::refuse, {}, "DISPLAY is not set"},
        {"XCB in capitals and no display", "XCB", {}, {}, Without::refuse, {}, "DISPLAY is not set"},
        {"a screen the server lacks", nullptr, x + ".3", {}, Without::refuse, {},
            QStringLiteral("the X display %1.3 has no screen 3").arg(xvfb.display())},
        {"a mode that only draws, with no display", "wayland;xcb", {}, {}, Without::offscreen, "offscreen", {}},
        {"a mode that only draws, on a screen the server lacks", nullptr, x + ".3", {}, Without::offscreen, "offscreen",
            {}},
        {"off screen asked first needs no display", "offscreen", {}, {}, Without::refuse, "offscreen", {}},
        {"off screen asked after X, with no display", "xcb;offscreen", {}, {}, Without::refuse, "offscreen", {}},
    };
    for (const Case &c : cases) {
        ScopedEnvironment environment;
        if (c.asked)
            environment.set("QT_QPA_PLATFORM", c.asked);
        else
            environment.unset("QT_QPA_PLATFORM");
        if (c.display.isEmpty())
            environment.unset("DISPLAY");
        else
            environment.set("DISPLAY", c.display);
        Arguments arguments(c.arguments);
        QtCommandLine::PlatformStart start(arguments.argc(), arguments.argv.data(), c.without);
        EXPECT_EQ(start.whyNot(), c.why) << c.name;
        if (!c.why.isEmpty())
            continue;
        EXPECT_EQ(start.platform(), c.platform) << c.name;
        EXPECT_EQ(qEnvironmentVariable("QT_QPA_PLATFORM"), c.platform) << c.name << ": what Qt reads";
        if (!c.arguments.isEmpty()) {
            EXPECT_EQ(arguments.at(2), c.platform) << c.name << ": the option wins over the environment";
        }
        start.release();
        EXPECT_EQ(qEnvironmentVariable("QT_QPA_PLATFORM"), QString::fromLatin1(c.asked)) << c.name << ": for children";
        EXPECT_EQ(qEnvironmentVariableIsSet("QT_QPA_PLATFORM"), c.asked != nullptr) << c.name;
    }
}
