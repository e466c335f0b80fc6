/* What players send: a properties dictionary built from the input (any keys, any value
 * types, nested), read as GetAll's answer and as a PropertiesChanged, then made into the
 * now-playing info and its line. sd-bus itself rejects malformed messages before the
 * bridge sees them, so the input shapes well-formed ones. */
#define _GNU_SOURCE
#include "mpris.h"
#include "line_writer.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

/* Spends the input byte by byte on choices that build one message body: append_dictionary picks
   keys, append_value picks a type and may call append_dictionary again for nesting. They advance
   one shared cursor, so an added or removed read shifts the meaning of what follows. The target
   then seals the message, reads it into a player state, turns that into the info and its line, and
   rewinds to read the status change. A negative sd-bus result while building ends the run without
   a finding. */
typedef struct input
{
    const uint8_t *bytes;
    size_t left;
} input;

static unsigned take(input *in)
{
    /* A spent input reads as zeros, so counts become 0 and the building loops end. */
    if (!in->left)
        return 0;
    --in->left;
    return *in->bytes++;
}

static uint64_t take64(input *in)
{
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value = value << 8 | take(in);
    return value;
}

/* Up to 255 bytes as valid UTF-8 without zeros (what sd-bus lets through): bytes from
 * 0x80 up become two-byte characters. */
static char *take_text(input *in)
{
    const unsigned count = take(in);
    /* Each byte may become two: a count of 255 needs 510 bytes and the terminator. The caller
       frees the text. */
    char *text = malloc(2 * (size_t)count + 1);
    size_t n = 0;
    for (unsigned i = 0; i < count && in->left; ++i) {
        const unsigned c = take(in);
        if (c == 0) {
            text[n++] = ' ';
        } else if (c < 0x80) {
            text[n++] = (char)c;
        } else {
            /* For example 0xE9 becomes C3 A9. */
            text[n++] = (char)(0xC0 | c >> 6);
            text[n++] = (char)(0x80 | (c & 0x3F));
        }
    }
    text[n] = '\0';
    return text;
}

/* Used both as dictionary keys and as string values. Entry 11 must stay a valid object path, as
   append_value falls back on it. */
static const char *const keys[]
    = {"Metadata", "Position", "PlaybackStatus", "Rate", "xesam:title", "xesam:artist", "xesam:album", "mpris:artUrl",
        "mpris:trackid", "mpris:length", "Playing", "/org/mpris/MediaPlayer2/TrackList/NoTrack"};

static int append_dictionary(sd_bus_message *m, input *in, int depth);

static int append_value(sd_bus_message *m, input *in, int depth)
{
    /* Kinds 0 to 13 have their own case; 14 reaches the default, a nested dictionary. */
    const unsigned kind = take(in) % 15;
    char *text = NULL;
    int r = 0;
    switch (kind) {
    case 0:
        text = take_text(in);
        r = sd_bus_message_append(m, "v", "s", text);
        break;
    case 1:
        text = take_text(in);
        /* An invalid path would make the append fail and lose the whole message, hence the
           fallback. */
        r = sd_bus_message_append(m, "v", "o", sd_bus_object_path_is_valid(text) ? text : keys[11]);
        break;
    case 2: {
        r = sd_bus_message_open_container(m, 'v', "as");
        /* The first error is kept and the later container calls are skipped. */
        r = r < 0 ? r : sd_bus_message_open_container(m, 'a', "s");
        for (unsigned count = take(in) % 6; r >= 0 && count > 0; --count) {
            char *name = take_text(in);
            r = sd_bus_message_append_basic(m, 's', name);
            free(name);
        }
        r = r < 0 ? r : sd_bus_message_close_container(m);
        r = r < 0 ? r : sd_bus_message_close_container(m);
        break;
    }
    case 3:
        r = sd_bus_message_append(m, "v", "x", (int64_t)take64(in));
        break;
    case 4:
        r = sd_bus_message_append(m, "v", "t", take64(in));
        break;
    case 5:
        /* All eight bytes are consumed and the low 32 bits kept, the last four read. The cast also
           gives the variadic call the width its type letter expects. */
        r = sd_bus_message_append(m, "v", "i", (int32_t)take64(in));
        break;
    case 6:
        r = sd_bus_message_append(m, "v", "u", (uint32_t)take64(in));
        break;
    case 7:
        r = sd_bus_message_append(m, "v", "n", (int16_t)take64(in));
        break;
    case 8:
        r = sd_bus_message_append(m, "v", "q", (uint16_t)take64(in));
        break;
    case 9:
        r = sd_bus_message_append(m, "v", "y", (uint8_t)take(in));
        break;
    case 10: {
        const uint64_t bits = take64(in);
        double value;
        memcpy(&value, &bits, sizeof value);
        r = sd_bus_message_append(m, "v", "d", value);
        break;
    }
    case 11:
        r = sd_bus_message_append(m, "v", "b", (int)(take(in) & 1));
        break;
    case 12: {
        text = take_text(in);
        r = sd_bus_message_append(m, "v", "ay", strlen(text), text);
        break;
    }
    case 13:
        /* The text of a well-known value, as players send them. */
        r = sd_bus_message_append(m, "v", "s", keys[take(in) % (sizeof keys / sizeof keys[0])]);
        break;
    default:
        r = sd_bus_message_open_container(m, 'v', "a{sv}");
        r = r < 0 ? r : append_dictionary(m, in, depth + 1);
        r = r < 0 ? r : sd_bus_message_close_container(m);
        break;
    }
    free(text);
    return r;
}

static int append_dictionary(sd_bus_message *m, input *in, int depth)
{
    int r = sd_bus_message_open_container(m, 'a', "{sv}");
    /* The depth limit ends the recursion: depths 0 to 2 hold up to 7 entries, depth 3 is empty and
       reads no count. */
    for (unsigned count = depth < 3 ? take(in) % 8 : 0; r >= 0 && count > 0; --count) {
        r = sd_bus_message_open_container(m, 'e', "sv");
        const unsigned pick = take(in);
        char *free_key = NULL;
        /* Below 0xF0 the 12 known keys come up equally often, 20 values each; 0x0E gives 14 % 12 =
           2, PlaybackStatus. The top 16 values take a free text. Keys may repeat. */
        const char *key = pick < 0xF0 ? keys[pick % (sizeof keys / sizeof keys[0])] : (free_key = take_text(in));
        r = r < 0 ? r : sd_bus_message_append_basic(m, 's', key);
        /* Only a key from take_text was allocated; for a known key this frees NULL, which does
           nothing. */
        free(free_key);
        r = r < 0 ? r : append_value(m, in, depth);
        r = r < 0 ? r : sd_bus_message_close_container(m);
    }
    return r < 0 ? r : sd_bus_message_close_container(m);
}

/* Messages need a bus that has started; this one talks to nobody. */
static sd_bus *idle_bus(void)
{
    static sd_bus *bus;
    int fds[2];
    /* The bus is made once and kept for later runs; fds[1] stays open as its silent peer. */
    if (!bus && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) == 0) {
        if (sd_bus_new(&bus) < 0 || sd_bus_set_fd(bus, fds[0], fds[0]) < 0 || sd_bus_start(bus) < 0)
            abort();
    }
    return bus;
}

static void check_one_line(const char *line, size_t length)
{
    if (!line)
        return;
    /* The search leaves out the last byte, so only the closing newline is allowed. */
    if (length == 0 || line[length - 1] != '\n' || memchr(line, '\n', length - 1))
        abort();
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    sd_bus_message *m = NULL;
    if (sd_bus_message_new_signal(
            idle_bus(), &m, "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties", "PropertiesChanged")
        < 0)
        abort();
    input in = {data, size};
    /* A message must be sealed before it can be rewound and read. */
    if (append_dictionary(m, &in, 0) < 0 || sd_bus_message_seal(m, 1, 0) < 0) {
        sd_bus_message_unref(m);
        return 0;
    }

    tw_player_state state = {0};
    if (sd_bus_message_rewind(m, 1) >= 0)
        tw_read_player_properties(m, &state);
    tw_now_playing info;
    tw_now_playing_from_player(&info, &state);
    /* Cleared before the line is made, so the info must not point into the state. */
    tw_player_state_clear(&state);
    size_t length = 0;
    char *line = tw_format_line(&info, &length);
    check_one_line(line, length);
    free(line);
    tw_now_playing_clear(&info);

    int playing = 0;
    /* The first reading moved the message's read position, so it goes back to the start of the
       body. */
    if (sd_bus_message_rewind(m, 1) >= 0)
        (void)tw_read_status_change(m, &playing);
    sd_bus_message_unref(m);
    return 0;
}
