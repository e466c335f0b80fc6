/* Now-playing lines: key order, escapes, fixed three-decimal numbers and the
 * artwork rule. */
#include "line_writer.h"

#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef struct line_buffer
{
    char *bytes;
    size_t length;
    size_t capacity;
    int failed; /* memory ran out: the line is dropped */
} line_buffer;

static const char b64set[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

/* The program drops a line longer than this (line feed not counted), so a picture that
 * would make the line longer is not sent. */
static const size_t line_cap_bytes = 4 * 1024 * 1024;

/* Byte length of the artwork last written (0 at start) and the track it belonged to. */
static long long last_artwork_length;
static char *last_title;
static char *last_artist;
static char *last_album;

/* Room for `more` bytes and a terminating zero, doubling from 1024. */
static int reserve(line_buffer *buffer, size_t more)
{
    if (buffer->failed)
        return 0;
    const size_t needed = buffer->length + more + 1;
    if (needed <= buffer->capacity)
        return 1;
    size_t capacity = buffer->capacity ? buffer->capacity : 1024;
    while (capacity < needed)
        capacity *= 2;
    char *bytes = realloc(buffer->bytes, capacity);
    if (!bytes) {
        buffer->failed = 1;
        return 0;
    }
    buffer->bytes = bytes;
    buffer->capacity = capacity;
    return 1;
}

static void append_bytes(line_buffer *buffer, const char *bytes, size_t count)
{
    if (!reserve(buffer, count))
        return;
    memcpy(buffer->bytes + buffer->length, bytes, count);
    buffer->length += count;
    buffer->bytes[buffer->length] = '\0';
}

static void append(line_buffer *buffer, const char *text)
{
    append_bytes(buffer, text, strlen(text));
}

/* printf into the buffer at whatever length the text needs (a "%.3f" of a large
 * number runs to hundreds of digits). */
__attribute__((format(printf, 2, 3))) static void append_format(line_buffer *buffer, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    char scratch[128];
    const int needed = vsnprintf(scratch, sizeof scratch, format, arguments);
    va_end(arguments);
    if (needed < 0)
        return;
    if ((size_t)needed < sizeof scratch) {
        append_bytes(buffer, scratch, (size_t)needed);
        return;
    }
    if (!reserve(buffer, (size_t)needed))
        return;
    va_start(arguments, format);
    vsnprintf(buffer->bytes + buffer->length, (size_t)needed + 1, format, arguments);
    va_end(arguments);
    buffer->length += (size_t)needed;
}

static void append_escaped(line_buffer *buffer, const char *text)
{
    append(buffer, "\"");
    for (const unsigned char *c = (const unsigned char *)text; *c; ++c) {
        switch (*c) {
        case '"':
            append(buffer, "\\\"");
            break;
        case '\\':
            append(buffer, "\\\\");
            break;
        case '\n':
            append(buffer, "\\n");
            break;
        case '\r':
            append(buffer, "\\r");
            break;
        case '\t':
            append(buffer, "\\t");
            break;
        default:
            if (*c < 0x20)
                append_format(buffer, "\\u%04x", *c);
            else
                append_bytes(buffer, (const char *)c, 1);
        }
    }
    append(buffer, "\"");
}

static void put_string_field(line_buffer *buffer, const char *key, const char *value)
{
    append_format(buffer, ",\"%s\":", key);
    append_escaped(buffer, value ? value : "");
}

/* "%.3f" of a value that is not a finite number would not be JSON. */
static double finite_or_zero(double value)
{
    return isfinite(value) ? value : 0.0;
}

static void append_base64(line_buffer *buffer, const unsigned char *bytes, size_t count)
{
    if (!reserve(buffer, 4 * ((count + 2) / 3) + 1))
        return;
    char *out = buffer->bytes + buffer->length;
    size_t i = 0;
    for (; i + 3 <= count; i += 3) {
        const unsigned group = (unsigned)bytes[i] << 16 | (unsigned)bytes[i + 1] << 8 | bytes[i + 2];
        *out++ = b64set[group >> 18 & 63];
        *out++ = b64set[group >> 12 & 63];
        *out++ = b64set[group >> 6 & 63];
        *out++ = b64set[group & 63];
    }
    if (i < count) {
        const unsigned group = (unsigned)bytes[i] << 16 | (i + 1 < count ? (unsigned)bytes[i + 1] << 8 : 0u);
        *out++ = b64set[group >> 18 & 63];
        *out++ = b64set[group >> 12 & 63];
        *out++ = i + 1 < count ? b64set[group >> 6 & 63] : '=';
        *out++ = '=';
    }
    buffer->length = (size_t)(out - buffer->bytes);
    buffer->bytes[buffer->length] = '\0';
}

static int same_text(const char *a, const char *b)
{
    return strcmp(a ? a : "", b ? b : "") == 0;
}

static void remember_text(char **slot, const char *value)
{
    free(*slot);
    *slot = value ? strdup(value) : NULL;
}

void tw_forget_artwork(void)
{
    last_artwork_length = 0;
}

/* Artwork travels only when its byte length changes, or when the track does: a new
 * track whose picture happens to have the same length still gets its picture. Without
 * bytes, a web address of the picture is named instead. */
static void put_artwork(line_buffer *buffer, const tw_now_playing *info)
{
    if (!same_text(info->title, last_title) || !same_text(info->artist, last_artist)
        || !same_text(info->album, last_album))
        last_artwork_length = 0;
    remember_text(&last_title, info->title);
    remember_text(&last_artist, info->artist);
    remember_text(&last_album, info->album);

    if (!info->has_artwork) {
        last_artwork_length = 0;
        if (info->art_url)
            put_string_field(buffer, "artworkUrl", info->art_url);
        return;
    }
    const long long length = (long long)info->artwork_length;
    if (length == 0 || length == last_artwork_length)
        return;
    static const char key[] = ",\"artwork\":\"";
    /* The key, the Base64, its closing quote and the closing brace. */
    const size_t line_length = buffer->length + strlen(key) + 4 * ((info->artwork_length + 2) / 3) + 2;
    if (line_length > line_cap_bytes) {
        last_artwork_length = 0;
        return;
    }
    last_artwork_length = length;
    append(buffer, key);
    append_base64(buffer, info->artwork, info->artwork_length);
    append(buffer, "\"");
}

char *tw_format_line(const tw_now_playing *info, size_t *length)
{
    line_buffer buffer = {0};
    append(&buffer, "{\"type\":\"nowPlaying\"");
    if (!info->present) {
        append(&buffer, ",\"empty\":true}");
        last_artwork_length = 0;
    } else {
        put_string_field(&buffer, "title", info->title);
        put_string_field(&buffer, "artist", info->artist);
        put_string_field(&buffer, "album", info->album);
        append_format(&buffer, ",\"duration\":%.3f", finite_or_zero(info->duration));
        append_format(&buffer, ",\"elapsed\":%.3f", finite_or_zero(info->elapsed));
        append_format(&buffer, ",\"playing\":%s", info->playing ? "true" : "false");
        append_format(&buffer, ",\"pid\":%d", (int)info->pid);
        put_artwork(&buffer, info);
        append(&buffer, "}");
    }
    append(&buffer, "\n");
    if (buffer.failed) {
        free(buffer.bytes);
        return NULL;
    }
    *length = buffer.length;
    return buffer.bytes;
}
