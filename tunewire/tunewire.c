/* The media bridge: runs inside perl (tunewire.pl), reads transport commands on
 * standard input and writes one now-playing JSON line on standard output whenever
 * now playing may have changed. Single-threaded: everything runs on one sd-event loop. */
#define _GNU_SOURCE
#include "command_reader.h"
#include "line_writer.h"
#include "mpris.h"

#include <errno.h>
#include <fcntl.h>
#include <locale.h>
#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <systemd/sd-event.h>
#include <time.h>
#include <unistd.h>

/* Each transport command is followed by a publish this much later, when the player
 * has had time to act on it. */
static const uint64_t republish_delay_usec = 250 * 1000;
static const uint64_t republish_accuracy_usec = 1000;
/* Changes are folded into at most one publish per interval (the first at once, one
 * after the last), so a player that floods the bus costs a few lines a second and the
 * signals are read as fast as they come instead of queueing behind publishes. */
static const uint64_t change_interval_usec = 250 * 1000;
enum { READ_CHUNK_BYTES = 1024 };

static sd_event *event;
static tw_command_reader reader;
static sd_event_source *change_publish;
static uint64_t last_publish_usec;

static uint64_t monotonic_usec(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (uint64_t)now.tv_sec * 1000000u + (uint64_t)now.tv_nsec / 1000u;
}

static void write_all(const char *bytes, size_t length)
{
    fflush(stdout);
    while (length > 0) {
        const ssize_t written = write(STDOUT_FILENO, bytes, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        bytes += written;
        length -= (size_t)written;
    }
}

static void publish(void)
{
    tw_now_playing info;
    tw_mpris_now_playing(&info);
    size_t length = 0;
    char *line = tw_format_line(&info, &length);
    tw_now_playing_clear(&info);
    if (line)
        write_all(line, length);
    free(line);
    last_publish_usec = monotonic_usec();
}

static int on_change_publish_due(sd_event_source *source, uint64_t usec, void *userdata)
{
    change_publish = sd_event_source_disable_unref(change_publish);
    publish();
    return 0;
}

/* A publish already due reads the state as it is then, this change included. */
static void on_now_playing_changed(void *context)
{
    if (change_publish)
        return;
    const uint64_t now = monotonic_usec();
    const uint64_t next = last_publish_usec + change_interval_usec;
    sd_event_add_time(event, &change_publish, CLOCK_MONOTONIC, next > now ? next : now, republish_accuracy_usec,
        on_change_publish_due, NULL);
}

static int on_republish_due(sd_event_source *source, uint64_t usec, void *userdata)
{
    sd_event_source_disable_unref(source);
    publish();
    return 0;
}

/* Every command gets its own delayed publish; none is coalesced. */
static void schedule_republish(void)
{
    sd_event_source *source = NULL;
    sd_event_add_time_relative(
        event, &source, CLOCK_MONOTONIC, republish_delay_usec, republish_accuracy_usec, on_republish_due, NULL);
}

static void handle_line(const char *line, void *context)
{
    double seconds = 0.0;
    const tw_command command = tw_parse_command(line, &seconds);
    switch (command) {
    case TW_COMMAND_NONE:
        return;
    case TW_COMMAND_REFRESH:
        /* The program asks after it lost what it was shown (a change of source, say). */
        tw_forget_artwork();
        publish();
        return;
    case TW_COMMAND_SEEK:
        tw_mpris_set_elapsed(seconds);
        break;
    case TW_COMMAND_PLAY_PAUSE:
        tw_mpris_send(TW_TRANSPORT_PLAY_PAUSE);
        break;
    case TW_COMMAND_PLAY:
        tw_mpris_send(TW_TRANSPORT_PLAY);
        break;
    case TW_COMMAND_PAUSE:
        tw_mpris_send(TW_TRANSPORT_PAUSE);
        break;
    case TW_COMMAND_NEXT:
        tw_mpris_send(TW_TRANSPORT_NEXT);
        break;
    case TW_COMMAND_PREVIOUS:
        tw_mpris_send(TW_TRANSPORT_PREVIOUS);
        break;
    }
    schedule_republish();
}

/* The end of the command stream, or a failure reading it, ends the process at once. */
static void read_commands(void)
{
    char chunk[READ_CHUNK_BYTES];
    const ssize_t count = read(STDIN_FILENO, chunk, sizeof chunk);
    if (count < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (count <= 0)
        exit(0);
    tw_command_reader_feed(&reader, chunk, (size_t)count, handle_line, NULL);
}

static int on_input(sd_event_source *source, int fd, uint32_t revents, void *userdata)
{
    read_commands();
    return 0;
}

static int on_input_idle(sd_event_source *source, void *userdata)
{
    read_commands();
    return 0;
}

/* Regular files and /dev/null cannot be polled but never block: read them whenever
 * the loop is idle. */
static int watch_input(void)
{
    int r = sd_event_add_io(event, NULL, STDIN_FILENO, EPOLLIN, on_input, NULL);
    if (r != -EPERM)
        return r;
    sd_event_source *source = NULL;
    r = sd_event_add_defer(event, &source, on_input_idle, NULL);
    if (r < 0)
        return r;
    r = sd_event_source_set_enabled(source, SD_EVENT_ON);
    sd_event_source_set_floating(source, 1);
    sd_event_source_unref(source);
    return r;
}

/* Large blocks go straight back to the system when freed. glibc otherwise raises its
 * threshold to the size of each large block freed, so a player's message of tens of MB
 * (a refused data: URL, read again every few seconds) came back as heap that stayed. */
enum { large_block_bytes = 256 * 1024 };

static void run_bridge(void)
{
    mallopt(M_MMAP_THRESHOLD, large_block_bytes);
    setvbuf(stdout, NULL, _IOLBF, 0);
    /* A closed standard input would hand descriptor 0 to the bus socket. */
    if (fcntl(STDIN_FILENO, F_GETFD) < 0 && errno == EBADF)
        open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (sd_event_new(&event) < 0 || tw_mpris_open(event, on_now_playing_changed, NULL) < 0) {
        /* The established message for "the now-playing service cannot be used". */
        fputs("quillbeam: MediaRemote unavailable\n", stderr);
        return;
    }
    if (watch_input() < 0) {
        fputs("quillbeam: cannot watch standard input\n", stderr);
        return;
    }
    publish();
    sd_event_loop(event);
}

/* The only export. tunewire.pl calls it through DynaLoader::dl_install_xsub, which
 * calls it as an XSUB, with the interpreter and the calling sub as arguments; it has
 * exactly that shape so that the call is well-defined, and ignores both. It returns
 * only when now playing cannot be read at all. */
__attribute__((visibility("default"))) void quillbeam_media_bridge(void *interpreter, void *cv)
{
    (void)interpreter;
    (void)cv;
    /* perl may have set a locale; the protocol's numbers always use a decimal point. */
    locale_t c_locale = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    locale_t previous = c_locale ? uselocale(c_locale) : (locale_t)0;
    run_bridge();
    if (c_locale) {
        uselocale(previous);
        freelocale(c_locale);
    }
}
