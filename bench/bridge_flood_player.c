/* A flooding MPRIS player for bridge_flood.sh: owns org.mpris.MediaPlayer2.NAME on the
 * session bus, answers Get/GetAll, and for SECONDS sends RATE PropertiesChanged a second,
 * each with new metadata; then prints "done" and stays, answering, until its standard
 * input closes.   bridge_flood_player NAME SECONDS RATE */
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <systemd/sd-bus.h>
#include <systemd/sd-event.h>
#include <unistd.h>

/* Runs on one thread from a single sd-event loop: main connects, claims the name and arms a timer,
   each tick sends a burst of signals, and bus calls are answered between bursts. The counter
   `sent` ties these together: it numbers the signals, decides when the flood is over and picks the
   metadata that GetAll reports. The handlers share it without locks because the loop runs them one
   at a time. */
#define PATH "/org/mpris/MediaPlayer2"
#define PLAYER "org.mpris.MediaPlayer2.Player"

static const uint64_t tick_usec = 10 * 1000;

static sd_bus *bus;
static sd_event *event;
static unsigned long long sent;
static unsigned long long total;
static unsigned per_tick;

/* Title, track id and length differ for every n, while the album changes every 7 and the artist
   repeats every 13: n = 20 gives title 20, album 2 and artist 7. */
static int append_metadata(sd_bus_message *m, unsigned long long n)
{
    char title[64], album[64], track[64], artist[64];
    snprintf(title, sizeof title, "Flood title %llu", n);
    snprintf(album, sizeof album, "Flood album %llu", n / 7);
    snprintf(artist, sizeof artist, "Flood artist %llu", n % 13);
    snprintf(track, sizeof track, "/org/quillbeam/flood/%llu", n);
    return sd_bus_message_append(m, "a{sv}", 5, "mpris:trackid", "o", track, "xesam:title", "s", title, "xesam:album",
        "s", album, "xesam:artist", "as", 2, artist, "Flood guest", "mpris:length", "x", (int64_t)(180000000 + n));
}

/* The "Metadata" entry of a properties dictionary. */
static int append_metadata_entry(sd_bus_message *m, unsigned long long n)
{
    /* The closes mirror the opens, variant first, then entry. Once r is negative the remaining
       steps are skipped and that first error is returned. */
    int r = sd_bus_message_open_container(m, 'e', "sv");
    r = r < 0 ? r : sd_bus_message_append(m, "s", "Metadata");
    r = r < 0 ? r : sd_bus_message_open_container(m, 'v', "a{sv}");
    r = r < 0 ? r : append_metadata(m, n);
    r = r < 0 ? r : sd_bus_message_close_container(m);
    return r < 0 ? r : sd_bus_message_close_container(m);
}

static int append_all(sd_bus_message *m)
{
    int r = sd_bus_message_open_container(m, 'a', "{sv}");
    r = r < 0 ? r : sd_bus_message_append(m, "{sv}", "PlaybackStatus", "s", "Playing");
    /* The cast matters: "x" takes 64 bits from the variable arguments, where a bare literal would
       pass an int. */
    r = r < 0 ? r : sd_bus_message_append(m, "{sv}", "Position", "x", (int64_t)1000000);
    /* The number of the latest signal, or 0 before the first tick. */
    r = r < 0 ? r : append_metadata_entry(m, sent);
    return r < 0 ? r : sd_bus_message_close_container(m);
}

static int on_call(sd_bus_message *m, void *userdata, sd_bus_error *error)
{
    const char *member = sd_bus_message_get_member(m);
    /* Calls outside the Properties interface get an empty reply, so their callers do not wait for
       a timeout. */
    if (!sd_bus_message_is_method_call(m, "org.freedesktop.DBus.Properties", NULL))
        return sd_bus_reply_method_return(m, NULL);
    sd_bus_message *reply = NULL;
    int r = sd_bus_message_new_method_return(m, &reply);
    if (r >= 0 && strcmp(member, "GetAll") == 0) {
        r = append_all(reply);
    } else if (r >= 0 && strcmp(member, "Get") == 0) {
        const char *interface = NULL, *name = NULL;
        r = sd_bus_message_read(m, "ss", &interface, &name);
        if (r >= 0 && strcmp(name, "PlaybackStatus") == 0)
            r = sd_bus_message_append(reply, "v", "s", "Playing");
        else if (r >= 0)
            r = sd_bus_message_append(reply, "v", "x", (int64_t)1000000);
    }
    if (r >= 0)
        sd_bus_send(bus, reply, NULL);
    /* A queued message holds its own reference, so this drops only ours. */
    sd_bus_message_unref(reply);
    return 1;
}

static int on_tick(sd_event_source *source, uint64_t usec, void *userdata)
{
    for (unsigned i = 0; i < per_tick && sent < total; ++i) {
        sd_bus_message *signal = NULL;
        /* Counted before building, so numbering starts at 1 and a signal that fails still brings
           the end nearer. */
        ++sent;
        int r = sd_bus_message_new_signal(bus, &signal, PATH, "org.freedesktop.DBus.Properties", "PropertiesChanged");
        r = r < 0 ? r : sd_bus_message_append(signal, "s", PLAYER);
        r = r < 0 ? r : sd_bus_message_open_container(signal, 'a', "{sv}");
        r = r < 0 ? r : append_metadata_entry(signal, sent);
        r = r < 0 ? r : sd_bus_message_close_container(signal);
        r = r < 0 ? r : sd_bus_message_append(signal, "as", 0);
        if (r >= 0)
            sd_bus_send(bus, signal, NULL);
        sd_bus_message_unref(signal);
    }
    if (sent >= total) {
        /* Writes out what is still queued, so "done" is not printed ahead of the last signals. */
        sd_bus_flush(bus);
        puts("done");
        fflush(stdout);
        return sd_event_source_set_enabled(source, SD_EVENT_OFF);
    }
    /* The timer fires once per arming, so each tick must set the next; a late tick is not made up
       with extra signals. */
    sd_event_source_set_time_relative(source, tick_usec);
    return sd_event_source_set_enabled(source, SD_EVENT_ONESHOT);
}

static int on_input(sd_event_source *source, int fd, uint32_t revents, void *userdata)
{
    char chunk[256];
    /* 0 is end of input and a negative value an error; other input is read only to drain it, or
       the loop would wake again at once. */
    if (read(fd, chunk, sizeof chunk) <= 0)
        sd_event_exit(event, 0);
    return 0;
}

int main(int argc, char **argv)
{
    if (argc != 4) {
        fputs("usage: bridge_flood_player NAME SECONDS RATE\n", stderr);
        return 2;
    }
    char name[256];
    snprintf(name, sizeof name, "org.mpris.MediaPlayer2.%s", argv[1]);
    const double seconds = atof(argv[2]);
    const unsigned rate = (unsigned)atoi(argv[3]);
    total = (unsigned long long)(seconds * rate);
    /* There are 100 ticks a second, so RATE 500 gives 5 signals a tick. */
    per_tick = rate / (1000000 / tick_usec);
    /* With 0 a tick, `sent` would never reach a total above 0. */
    if (per_tick == 0)
        per_tick = 1;
    /* The handler is registered before the name is claimed, so whoever sees the name appear gets
       answers. Flags of 0 make a name already owned an error. */
    if (sd_event_default(&event) < 0 || sd_bus_open_user(&bus) < 0
        || sd_bus_add_fallback(bus, NULL, PATH, on_call, NULL) < 0 || sd_bus_request_name(bus, name, 0) < 0
        || sd_bus_attach_event(bus, event, 0) < 0) {
        fprintf(stderr, "bridge_flood_player: cannot own %s\n", name);
        return 1;
    }
    sd_event_source *tick = NULL;
    /* The 1000 is the accuracy in microseconds; 0 would select sd-event's far coarser default. */
    sd_event_add_time_relative(event, &tick, CLOCK_MONOTONIC, tick_usec, 1000, on_tick, NULL);
    sd_event_add_io(event, NULL, STDIN_FILENO, EPOLLIN, on_input, NULL);
    puts("ready");
    fflush(stdout);
    sd_event_loop(event);
    return 0;
}
