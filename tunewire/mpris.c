/* MPRIS 2 over sd-bus. Players are the org.mpris.MediaPlayer2.* names; "now playing"
 * is the one that most recently started playing, or when none plays the one most
 * recently active, among the players that answer. playerctld only mirrors other
 * players, so its name is skipped. */
#define _GNU_SOURCE
#include "mpris.h"

#include "artwork.h"
#include "text.h"

#include <errno.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <systemd/sd-bus.h>

#define MPRIS_PREFIX "org.mpris.MediaPlayer2."
#define MPRIS_PATH "/org/mpris/MediaPlayer2"
#define PLAYER_INTERFACE "org.mpris.MediaPlayer2.Player"
#define NO_TRACK "/org/mpris/MediaPlayer2/TrackList/NoTrack"

static const char playerctld_name[] = MPRIS_PREFIX "playerctld";

/* A player that stops answering holds the bridge up for at most this long per call. */
static const uint64_t method_timeout_usec = 2 * 1000 * 1000;
/* How long one ping of a player that stopped answering may wait before the next. */
static const uint64_t ping_timeout_usec = 30 * 1000 * 1000;

typedef struct player
{
    char *name; /* the well-known org.mpris.MediaPlayer2.* name */
    char *owner; /* its unique connection name, which signals come from */
    int playing;
    uint64_t started_playing; /* activity stamps, larger is more recent; 0 never */
    uint64_t active;
    /* A call to it timed out: it is passed over until it shows life again (a signal, a
     * new owner, or an answer to the ping in flight). */
    int unresponsive;
    sd_bus_slot *ping;
    /* Its status was invalidated without a value: asked once, when it is next needed. */
    int status_stale;
} player;

/* Signals and pings, read one by one by the event loop. */
static sd_bus *bus;
/* Blocking calls and commands, on a connection that subscribes to nothing: while a call
 * waits for its answer, sd-bus keeps every other message that arrives on its connection,
 * and a player flooding signals faster than they are read would pile them up in memory. */
static sd_bus *calls;
static player *players;
static size_t player_count;
static uint64_t activity_clock;
static void (*changed_callback)(void *);
static void *changed_context;
/* The player whose state the last line showed: commands go to it. NULL after a line
 * that showed no player. */
static char *shown_name;

static void notify_changed(void)
{
    if (changed_callback)
        changed_callback(changed_context);
}

static int is_player_name(const char *name)
{
    return name && strncmp(name, MPRIS_PREFIX, strlen(MPRIS_PREFIX)) == 0 && strcmp(name, playerctld_name) != 0;
}

static player *find_player(const char *name)
{
    for (size_t i = 0; i < player_count; ++i) {
        if (strcmp(players[i].name, name) == 0)
            return &players[i];
    }
    return NULL;
}

static void revive(player *p)
{
    p->unresponsive = 0;
    p->ping = sd_bus_slot_unref(p->ping);
}

static void remove_player(const char *name)
{
    player *found = find_player(name);
    if (!found)
        return;
    revive(found);
    free(found->name);
    free(found->owner);
    *found = players[--player_count];
}

static void send_ping(player *p);

static int on_ping_answer(sd_bus_message *reply, void *userdata, sd_bus_error *error)
{
    sd_bus_slot *slot = sd_bus_get_current_slot(bus);
    player *p = NULL;
    for (size_t i = 0; i < player_count && !p; ++i) {
        if (players[i].ping == slot)
            p = &players[i];
    }
    if (!p)
        return 0;
    p->ping = sd_bus_slot_unref(p->ping);
    /* Any answer but the timeout, an error included, comes from a player that runs. */
    if (sd_bus_message_is_method_error(reply, NULL) && sd_bus_message_get_errno(reply) == ETIMEDOUT) {
        send_ping(p);
        return 0;
    }
    p->unresponsive = 0;
    notify_changed();
    return 0;
}

/* Asks a player that stopped answering, without waiting, whether it runs again. */
static void send_ping(player *p)
{
    sd_bus_message *call = NULL;
    if (sd_bus_message_new_method_call(bus, &call, p->name, MPRIS_PATH, "org.freedesktop.DBus.Peer", "Ping") >= 0)
        sd_bus_call_async(bus, &p->ping, call, on_ping_answer, NULL, ping_timeout_usec);
    sd_bus_message_unref(call);
}

static void set_unresponsive(player *p)
{
    if (p->unresponsive)
        return;
    p->unresponsive = 1;
    send_ping(p);
}

/* Reads a variant holding text of one of `types` ("s", or "so" to take an object
 * path too); skips any other variant. 1 when `out` was set. */
static int read_variant_text(sd_bus_message *message, const char *types, const char **out)
{
    const char *contents = NULL;
    if (sd_bus_message_peek_type(message, NULL, &contents) < 0)
        return 0;
    if (contents && strlen(contents) == 1 && strchr(types, contents[0])) {
        const char type = contents[0];
        if (sd_bus_message_enter_container(message, 'v', contents) < 0)
            return 0;
        const int read = sd_bus_message_read_basic(message, type, out) >= 0;
        sd_bus_message_exit_container(message);
        return read;
    }
    sd_bus_message_skip(message, "v");
    return 0;
}

/* Reads a variant holding any number; skips any other variant. */
static int read_variant_number(sd_bus_message *message, double *out)
{
    const char *contents = NULL;
    if (sd_bus_message_peek_type(message, NULL, &contents) < 0)
        return 0;
    if (!contents || strlen(contents) != 1 || !strchr("xtiunqyd", contents[0])) {
        sd_bus_message_skip(message, "v");
        return 0;
    }
    if (sd_bus_message_enter_container(message, 'v', contents) < 0)
        return 0;
    union {
        int64_t x;
        uint64_t t;
        int32_t i;
        uint32_t u;
        int16_t n;
        uint16_t q;
        uint8_t y;
        double d;
    } value;
    int read = sd_bus_message_read_basic(message, contents[0], &value) >= 0;
    if (read) {
        switch (contents[0]) {
        case 'x':
            *out = (double)value.x;
            break;
        case 't':
            *out = (double)value.t;
            break;
        case 'i':
            *out = value.i;
            break;
        case 'u':
            *out = value.u;
            break;
        case 'n':
            *out = value.n;
            break;
        case 'q':
            *out = value.q;
            break;
        case 'y':
            *out = value.y;
            break;
        default:
            *out = value.d;
            break;
        }
    }
    sd_bus_message_exit_container(message);
    return read;
}

/* xesam:artist is a list of names; a player that sends one string is taken as is. */
static char *read_variant_artist(sd_bus_message *message)
{
    const char *contents = NULL;
    if (sd_bus_message_peek_type(message, NULL, &contents) < 0)
        return NULL;
    if (contents && strcmp(contents, "s") == 0) {
        const char *text = NULL;
        return read_variant_text(message, "s", &text) ? tw_text_copy(text) : NULL;
    }
    if (!contents || strcmp(contents, "as") != 0) {
        sd_bus_message_skip(message, "v");
        return NULL;
    }
    /* A player may list tens of thousands of names: they are read into a list that
     * doubles (sd_bus_message_read_strv walks its whole list for every name it adds) and
     * copied once, at a moving end. The texts live as long as the message. */
    if (sd_bus_message_enter_container(message, 'v', "as") < 0)
        return NULL;
    if (sd_bus_message_enter_container(message, 'a', "s") < 0) {
        sd_bus_message_exit_container(message);
        return NULL;
    }
    const char **names = NULL;
    size_t count = 0, capacity = 0, length = 1;
    int failed = 0;
    const char *name = NULL;
    while (!failed && sd_bus_message_read_basic(message, 's', &name) > 0) {
        /* Names past what is kept are read (the message goes on after them) but not joined. */
        if (length > TW_TEXT_MAX_BYTES)
            continue;
        if (count == capacity) {
            capacity = capacity ? capacity * 2 : 16;
            const char **grown = realloc(names, capacity * sizeof *names);
            if (!grown) {
                failed = 1;
                break;
            }
            names = grown;
        }
        names[count++] = name;
        length += strnlen(name, TW_TEXT_MAX_BYTES + 1) + 2;
    }
    char *joined = failed ? NULL : malloc(length);
    if (joined) {
        char *end = joined;
        for (size_t i = 0; i < count; ++i) {
            if (i > 0) {
                memcpy(end, ", ", 2);
                end += 2;
            }
            const size_t size = strnlen(names[i], TW_TEXT_MAX_BYTES + 1);
            memcpy(end, names[i], size);
            end += size;
        }
        *end = '\0';
        joined[tw_text_kept_length(joined, (size_t)(end - joined))] = '\0';
    }
    free(names);
    sd_bus_message_exit_container(message);
    sd_bus_message_exit_container(message);
    return joined;
}

static int ask_playing(const char *name)
{
    sd_bus_error error = SD_BUS_ERROR_NULL;
    char *status = NULL;
    const int got
        = sd_bus_get_property_string(calls, name, MPRIS_PATH, PLAYER_INTERFACE, "PlaybackStatus", &error, &status);
    sd_bus_error_free(&error);
    const int playing = got >= 0 && status && strcmp(status, "Playing") == 0;
    free(status);
    return playing;
}

static void set_playing(player *p, int playing)
{
    if (playing && !p->playing)
        p->started_playing = ++activity_clock;
    p->playing = playing;
}

static void mark_active(player *p, int playing)
{
    set_playing(p, playing);
    p->active = ++activity_clock;
}

/* A name appeared or changed hands: (re)learn its owner and state. */
static void track_player(const char *name, const char *owner)
{
    player *p = find_player(name);
    if (!p) {
        player *grown = realloc(players, (player_count + 1) * sizeof *players);
        char *name_copy = strdup(name);
        if (!grown || !name_copy) {
            if (grown)
                players = grown;
            free(name_copy);
            return;
        }
        players = grown;
        p = &players[player_count++];
        memset(p, 0, sizeof *p);
        p->name = name_copy;
    }
    free(p->owner);
    p->owner = strdup(owner);
    p->playing = 0;
    p->status_stale = 0;
    revive(p);
    mark_active(p, ask_playing(name));
}

static int on_name_owner_changed(sd_bus_message *message, void *userdata, sd_bus_error *error)
{
    const char *name = NULL, *old_owner = NULL, *new_owner = NULL;
    if (sd_bus_message_read(message, "sss", &name, &old_owner, &new_owner) < 0 || !is_player_name(name))
        return 0;
    if (!new_owner || !*new_owner)
        remove_player(name);
    else
        track_player(name, new_owner);
    notify_changed();
    return 0;
}

int tw_read_status_change(sd_bus_message *message, int *playing)
{
    int status_known = 0;
    if (sd_bus_message_enter_container(message, 'a', "{sv}") >= 0) {
        while (sd_bus_message_enter_container(message, 'e', "sv") > 0) {
            const char *key = NULL;
            const char *status = NULL;
            if (sd_bus_message_read(message, "s", &key) < 0)
                break;
            if (strcmp(key, "PlaybackStatus") == 0 && read_variant_text(message, "s", &status)) {
                status_known = 1;
                *playing = strcmp(status, "Playing") == 0;
            } else if (strcmp(key, "PlaybackStatus") != 0) {
                sd_bus_message_skip(message, "v");
            }
            sd_bus_message_exit_container(message);
        }
        sd_bus_message_exit_container(message);
    }
    return status_known;
}

static int on_properties_changed(sd_bus_message *message, void *userdata, sd_bus_error *error)
{
    const char *sender = sd_bus_message_get_sender(message);
    const char *interface = NULL;
    if (!sender || sd_bus_message_read(message, "s", &interface) < 0 || strcmp(interface, PLAYER_INTERFACE) != 0)
        return 0;
    int playing = 0;
    const int status_known = tw_read_status_change(message, &playing);
    int handled = 0;
    for (size_t i = 0; i < player_count; ++i) {
        player *p = &players[i];
        if (!p->owner || strcmp(p->owner, sender) != 0)
            continue;
        revive(p);
        if (status_known) {
            p->status_stale = 0;
            mark_active(p, playing);
        } else {
            p->status_stale = 1;
            p->active = ++activity_clock;
        }
        handled = 1;
    }
    if (handled)
        notify_changed();
    return 0;
}

static int on_seeked(sd_bus_message *message, void *userdata, sd_bus_error *error)
{
    const char *sender = sd_bus_message_get_sender(message);
    int handled = 0;
    for (size_t i = 0; sender && i < player_count; ++i) {
        if (players[i].owner && strcmp(players[i].owner, sender) == 0) {
            revive(&players[i]);
            players[i].active = ++activity_clock;
            handled = 1;
        }
    }
    if (handled)
        notify_changed();
    return 0;
}

/* Playing players before the others; among playing ones the one that started last
 * first, among the others the one active last first. */
static int compare_candidates(const void *left, const void *right)
{
    const player *a = *(player *const *)left;
    const player *b = *(player *const *)right;
    if (a->playing != b->playing)
        return a->playing ? -1 : 1;
    const uint64_t stamp_a = a->playing ? a->started_playing : a->active;
    const uint64_t stamp_b = b->playing ? b->started_playing : b->active;
    return stamp_a == stamp_b ? 0 : stamp_a > stamp_b ? -1 : 1;
}

/* The players worth asking, in the order they are tried; the caller frees the list. */
static player **candidates(size_t *count)
{
    *count = 0;
    player **list = player_count ? malloc(player_count * sizeof *list) : NULL;
    if (!list)
        return NULL;
    for (size_t i = 0; i < player_count; ++i) {
        if (players[i].status_stale && !players[i].unresponsive) {
            players[i].status_stale = 0;
            set_playing(&players[i], ask_playing(players[i].name));
        }
        if (!players[i].unresponsive)
            list[(*count)++] = &players[i];
    }
    qsort(list, *count, sizeof *list, compare_candidates);
    return list;
}

/* Commands go to the player whose state is shown, else to the first candidate. */
static player *command_target(void)
{
    player *shown = shown_name ? find_player(shown_name) : NULL;
    if (shown && !shown->unresponsive)
        return shown;
    size_t count = 0;
    player **list = candidates(&count);
    player *first = count ? list[0] : NULL;
    free(list);
    return first;
}

static int learn_present_players(void)
{
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message *reply = NULL;
    int r = sd_bus_call_method(calls, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "ListNames", &error, &reply, NULL);
    sd_bus_error_free(&error);
    if (r < 0)
        return r;
    char **names = NULL;
    r = sd_bus_message_read_strv(reply, &names);
    sd_bus_message_unref(reply);
    if (r < 0)
        return r;
    for (char **name = names; name && *name; ++name) {
        if (is_player_name(*name)) {
            sd_bus_message *owner_reply = NULL;
            const char *owner = NULL;
            if (sd_bus_call_method(calls, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                    "GetNameOwner", NULL, &owner_reply, "s", *name)
                    >= 0
                && sd_bus_message_read(owner_reply, "s", &owner) >= 0)
                track_player(*name, owner);
            sd_bus_message_unref(owner_reply);
        }
        free(*name);
    }
    free(names);
    return 0;
}

int tw_mpris_open(sd_event *event, void (*changed)(void *context), void *context)
{
    int r = sd_bus_open_user(&bus);
    if (r < 0)
        return r;
    r = sd_bus_open_user(&calls);
    if (r < 0)
        goto failed;
    sd_bus_set_method_call_timeout(bus, method_timeout_usec);
    sd_bus_set_method_call_timeout(calls, method_timeout_usec);
    static const char *const matches[] = {
        "type='signal',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',"
        "path='" MPRIS_PATH "',arg0='" PLAYER_INTERFACE "'",
        "type='signal',interface='" PLAYER_INTERFACE "',member='Seeked',path='" MPRIS_PATH "'",
        "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',member='NameOwnerChanged',"
        "arg0namespace='org.mpris.MediaPlayer2'",
    };
    sd_bus_message_handler_t handlers[] = {on_properties_changed, on_seeked, on_name_owner_changed};
    for (size_t i = 0; i < sizeof matches / sizeof matches[0]; ++i) {
        r = sd_bus_add_match(bus, NULL, matches[i], handlers[i], NULL);
        if (r < 0)
            goto failed;
    }
    /* Listing after the matches are in place: no player can slip between the two. */
    r = learn_present_players();
    if (r < 0)
        goto failed;
    r = sd_bus_attach_event(bus, event, SD_EVENT_PRIORITY_NORMAL);
    if (r < 0)
        goto failed;
    changed_callback = changed;
    changed_context = context;
    return 0;

failed:
    calls = sd_bus_flush_close_unref(calls);
    bus = sd_bus_flush_close_unref(bus);
    return r;
}

static char *read_variant_text_copy(sd_bus_message *message, const char *types)
{
    const char *text = NULL;
    return read_variant_text(message, types, &text) ? tw_text_copy(text) : NULL;
}

/* An art URL over its cap is no artwork: not copied, so nothing of it outlives the
 * message (a player asked again every few seconds would otherwise keep tens of MB). */
static char *read_art_url(sd_bus_message *message)
{
    const char *text = NULL;
    if (!read_variant_text(message, "s", &text) || !tw_artwork_url_fits(strlen(text)))
        return NULL;
    return strdup(text);
}

static void read_metadata(sd_bus_message *message, tw_player_state *state)
{
    if (sd_bus_message_enter_container(message, 'v', "a{sv}") < 0) {
        sd_bus_message_skip(message, "v");
        return;
    }
    if (sd_bus_message_enter_container(message, 'a', "{sv}") >= 0) {
        while (sd_bus_message_enter_container(message, 'e', "sv") > 0) {
            const char *key = NULL;
            if (sd_bus_message_read(message, "s", &key) < 0)
                break;
            char **text = NULL;
            if (strcmp(key, "xesam:title") == 0)
                text = &state->title;
            else if (strcmp(key, "xesam:album") == 0)
                text = &state->album;
            else if (strcmp(key, "mpris:artUrl") == 0)
                text = &state->art_url;
            else if (strcmp(key, "mpris:trackid") == 0)
                text = &state->track_id;

            if (text == &state->art_url) {
                free(*text);
                *text = read_art_url(message);
            } else if (text) {
                free(*text);
                /* Track ids are object paths; some players send them as strings. */
                *text = read_variant_text_copy(message, text == &state->track_id ? "so" : "s");
            } else if (strcmp(key, "xesam:artist") == 0) {
                free(state->artist);
                state->artist = read_variant_artist(message);
            } else if (strcmp(key, "mpris:length") == 0) {
                read_variant_number(message, &state->length_usec);
            } else {
                sd_bus_message_skip(message, "v");
            }
            if (strcmp(key, "mpris:trackid") != 0 || !state->track_id || strcmp(state->track_id, NO_TRACK) != 0)
                state->has_metadata = 1;
            sd_bus_message_exit_container(message);
        }
        sd_bus_message_exit_container(message);
    }
    sd_bus_message_exit_container(message);
}

void tw_read_player_properties(sd_bus_message *message, tw_player_state *state)
{
    if (sd_bus_message_enter_container(message, 'a', "{sv}") < 0)
        return;
    while (sd_bus_message_enter_container(message, 'e', "sv") > 0) {
        const char *key = NULL;
        if (sd_bus_message_read(message, "s", &key) < 0)
            break;
        const char *status = NULL;
        if (strcmp(key, "Metadata") == 0)
            read_metadata(message, state);
        else if (strcmp(key, "Position") == 0)
            read_variant_number(message, &state->position_usec);
        else if (strcmp(key, "PlaybackStatus") == 0 && read_variant_text(message, "s", &status))
            state->playing = strcmp(status, "Playing") == 0;
        else if (strcmp(key, "PlaybackStatus") != 0)
            sd_bus_message_skip(message, "v");
        sd_bus_message_exit_container(message);
    }
    sd_bus_message_exit_container(message);
}

/* One GetAll: metadata, playback status and position (which players never signal). */
static int read_player_state(player *p, tw_player_state *state)
{
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message *reply = NULL;
    int r = sd_bus_call_method(
        calls, p->name, MPRIS_PATH, "org.freedesktop.DBus.Properties", "GetAll", &error, &reply, "s", PLAYER_INTERFACE);
    sd_bus_error_free(&error);
    if (r == -ETIMEDOUT)
        set_unresponsive(p);
    if (r < 0)
        return r;
    tw_read_player_properties(reply, state);
    sd_bus_message_unref(reply);
    return 0;
}

static int32_t ask_pid(const char *owner)
{
    sd_bus_message *reply = NULL;
    uint32_t pid = 0;
    if (sd_bus_call_method(calls, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "GetConnectionUnixProcessID", NULL, &reply, "s", owner)
            < 0
        || sd_bus_message_read(reply, "u", &pid) < 0)
        pid = 0;
    sd_bus_message_unref(reply);
    return (int32_t)pid;
}

/* A player whose read fails is skipped and the next one asked; the empty form means
 * that no player could be read, or that the one read has no item. */
void tw_mpris_now_playing(tw_now_playing *info)
{
    memset(info, 0, sizeof *info);
    free(shown_name);
    shown_name = NULL;
    size_t count = 0;
    player **list = bus ? candidates(&count) : NULL;
    for (size_t i = 0; i < count; ++i) {
        player *p = list[i];
        tw_player_state state = {0};
        if (read_player_state(p, &state) < 0) {
            tw_player_state_clear(&state);
            continue;
        }
        shown_name = strdup(p->name);
        tw_now_playing_from_player(info, &state);
        if (info->present)
            info->pid = p->owner ? ask_pid(p->owner) : 0;
        tw_player_state_clear(&state);
        break;
    }
    free(list);
}

static void call_player(const player *p, const char *method, const char *signature, ...)
{
    sd_bus_message *call = NULL;
    if (sd_bus_message_new_method_call(calls, &call, p->name, MPRIS_PATH, PLAYER_INTERFACE, method) < 0)
        return;
    va_list arguments;
    va_start(arguments, signature);
    const int appended = sd_bus_message_appendv(call, signature, arguments);
    va_end(arguments);
    /* Commands do not wait for the player: the republish that follows shows the effect. */
    if (appended >= 0 && sd_bus_message_set_expect_reply(call, 0) >= 0 && sd_bus_send(calls, call, NULL) >= 0)
        sd_bus_flush(calls);
    sd_bus_message_unref(call);
}

void tw_mpris_send(tw_transport command)
{
    static const char *const methods[] = {
        [TW_TRANSPORT_PLAY_PAUSE] = "PlayPause",
        [TW_TRANSPORT_PLAY] = "Play",
        [TW_TRANSPORT_PAUSE] = "Pause",
        [TW_TRANSPORT_NEXT] = "Next",
        [TW_TRANSPORT_PREVIOUS] = "Previous",
    };
    player *p = bus ? command_target() : NULL;
    if (p)
        call_player(p, methods[command], "");
}

static int64_t clamp_to_int64(double value)
{
    if (!(value > -9.2e18))
        return value != value ? 0 : INT64_MIN;
    if (value > 9.2e18)
        return INT64_MAX;
    return (int64_t)(value < 0 ? value - 0.5 : value + 0.5);
}

/* SetPosition needs the current track id; without one, Seek moves by the difference. */
void tw_mpris_set_elapsed(double seconds)
{
    player *p = bus ? command_target() : NULL;
    if (!p)
        return;
    tw_player_state state = {0};
    if (read_player_state(p, &state) < 0) {
        tw_player_state_clear(&state);
        return;
    }
    const int64_t target = clamp_to_int64(seconds * 1e6);
    if (state.track_id && strcmp(state.track_id, NO_TRACK) != 0 && sd_bus_object_path_is_valid(state.track_id))
        call_player(p, "SetPosition", "ox", state.track_id, target);
    else
        call_player(p, "Seek", "x", clamp_to_int64((double)target - state.position_usec));
    tw_player_state_clear(&state);
}
