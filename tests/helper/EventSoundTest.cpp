// The event sound through libcanberra into a private sound server.
#include "platform/EventSound.h"

#include "support/PulseAudioServer.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
// Qt's `signals` keyword clashes with a field name in the GLib headers.
#undef signals
#include <gio/gio.h>

namespace {

// Gives each test its own sound server and a player connected to it. Members are destroyed in
// reverse order: the player goes first, then the environment is restored, and the server stops
// last.
class EventSoundThroughServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isRunning());
        // Set before the player is created, so that it finds the private server and not the
        // desktop's.
        environment.set("PULSE_SERVER", server.address().toUtf8());
        sound = EventSound::createSystem();
    }

    PulseAudioServer server;
    ScopedEnvironment environment;
    std::unique_ptr<EventSound> sound;
};

} // namespace

TEST_F(EventSoundThroughServer, PlaysTheVolumeChangeSoundOfTheSoundTheme)
{
    EXPECT_TRUE(sound->play(QString::fromLatin1(EventSound::kVolumeChange)));
    // Again at once: the first is cut short, not refused.
    EXPECT_TRUE(sound->play(QString::fromLatin1(EventSound::kVolumeChange)));
}

TEST_F(EventSoundThroughServer, ASoundTheThemeLacksIsHonestlyNotPlayed)
{
    EXPECT_FALSE(sound->play(QStringLiteral("quillbeam-no-such-sound")));
}

TEST(EventSound, FollowsTheDesktopsEventSoundsSwitch)
{
    ScopedEnvironment environment;
    // The memory backend keeps the writes below out of the user's real settings. It must be chosen
    // before the first GSettings object exists, because the default backend is picked once per
    // process.
    environment.set("GSETTINGS_BACKEND", "memory");
    GSettingsSchemaSource *source = g_settings_schema_source_get_default();
    // Looked up first because g_settings_new() aborts the whole process when the schema is
    // missing; this way the test fails with a message.
    GSettingsSchema *schema
        = source ? g_settings_schema_source_lookup(source, "org.gnome.desktop.sound", TRUE) : nullptr;
    ASSERT_TRUE(schema) << "the desktop sound schema (gsettings-desktop-schemas) is missing";
    g_settings_schema_unref(schema);
    GSettings *desktop = g_settings_new("org.gnome.desktop.sound");

    // Created before the switch is written, so isEnabled() has to follow later changes.
    auto sound = EventSound::createSystem();
    g_settings_set_boolean(desktop, "event-sounds", FALSE);
    EXPECT_FALSE(sound->isEnabled());
    g_settings_set_boolean(desktop, "event-sounds", TRUE);
    EXPECT_TRUE(sound->isEnabled());
    g_object_unref(desktop);
}
