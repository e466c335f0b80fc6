/* Reads artwork from file:// and data: URLs, within a size cap. */
#define _GNU_SOURCE
#include "artwork.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

static int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

/* Percent-decodes `count` bytes into a new heap buffer; 0 on a malformed escape. */
static int percent_decode(const char *text, size_t count, unsigned char **out, size_t *length)
{
    unsigned char *bytes = malloc(count + 1);
    if (!bytes)
        return 0;
    size_t n = 0;
    for (size_t i = 0; i < count; ++i) {
        if (text[i] != '%') {
            bytes[n++] = (unsigned char)text[i];
            continue;
        }
        const int high = i + 2 < count ? hex_value(text[i + 1]) : -1;
        const int low = i + 2 < count ? hex_value(text[i + 2]) : -1;
        if (high < 0 || low < 0) {
            free(bytes);
            return 0;
        }
        bytes[n++] = (unsigned char)(high << 4 | low);
        i += 2;
    }
    bytes[n] = '\0';
    *out = bytes;
    *length = n;
    return 1;
}

static int base64_value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

static int base64_decode(const char *text, size_t count, unsigned char **out, size_t *length)
{
    while (count > 0 && text[count - 1] == '=')
        --count;
    unsigned char *bytes = malloc(count * 3 / 4 + 3);
    if (!bytes)
        return 0;
    size_t n = 0;
    unsigned group = 0;
    int bits = 0;
    for (size_t i = 0; i < count; ++i) {
        const int value = base64_value(text[i]);
        if (value < 0) {
            free(bytes);
            return 0;
        }
        group = group << 6 | (unsigned)value;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes[n++] = (unsigned char)(group >> bits & 0xff);
        }
    }
    *out = bytes;
    *length = n;
    return 1;
}

static int load_data_url(const char *url, unsigned char **bytes, size_t *length)
{
    const char *comma = strchr(url, ',');
    if (!comma)
        return 0;
    const char *payload = comma + 1;
    const size_t count = strlen(payload);
    static const char marker[] = ";base64";
    const size_t header = (size_t)(comma - url);
    const int base64
        = header >= sizeof marker - 1 && strncasecmp(comma - (sizeof marker - 1), marker, sizeof marker - 1) == 0;
    /* Bounds the work before decoding; the decoded size is checked after. */
    if (!tw_artwork_url_fits(strlen(url)))
        return 0;
    const int decoded
        = base64 ? base64_decode(payload, count, bytes, length) : percent_decode(payload, count, bytes, length);
    if (decoded && *length > TW_ARTWORK_MAX_BYTES) {
        free(*bytes);
        return 0;
    }
    return decoded;
}

/* Opens `path` for reading only when it is a regular file. A player names any path it
 * likes: merely opening a device (a watchdog, a tape) can act, so the path is looked at
 * first without opening what it names, then reopened through that very look. Non-blocking
 * all the same, so that nothing at that path can stall the bridge. */
static int open_regular_file(const char *path, struct stat *info)
{
    const int probe = open(path, O_PATH | O_CLOEXEC);
    if (probe < 0)
        return -1;
    char reopen[64];
    snprintf(reopen, sizeof reopen, "/proc/self/fd/%d", probe);
    int fd = -1;
    struct stat seen;
    if (fstat(probe, &seen) == 0 && S_ISREG(seen.st_mode))
        fd = open(reopen, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    close(probe);
    if (fd >= 0
        && (fstat(fd, info) != 0 || !S_ISREG(info->st_mode) || info->st_dev != seen.st_dev
            || info->st_ino != seen.st_ino)) {
        close(fd);
        fd = -1;
    }
    return fd;
}

static int load_file(const char *path, unsigned char **bytes, size_t *length)
{
    struct stat info;
    const int fd = open_regular_file(path, &info);
    if (fd < 0)
        return 0;
    if (info.st_size > TW_ARTWORK_MAX_BYTES) {
        close(fd);
        return 0;
    }
    /* One byte more than the cap shows a file that grew past it meanwhile. */
    unsigned char *buffer = malloc((size_t)info.st_size + 1);
    if (!buffer) {
        close(fd);
        return 0;
    }
    size_t n = 0;
    for (;;) {
        const ssize_t got = read(fd, buffer + n, (size_t)info.st_size + 1 - n);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            free(buffer);
            close(fd);
            return 0;
        }
        if (got == 0 || (n += (size_t)got) == (size_t)info.st_size + 1)
            break;
    }
    close(fd);
    if (n > (size_t)info.st_size) {
        free(buffer);
        return 0;
    }
    *bytes = buffer;
    *length = n;
    return 1;
}

/* file:///path or file://localhost/path, percent-encoded as URLs are. */
static int load_file_url(const char *url, unsigned char **bytes, size_t *length)
{
    const char *path = url + strlen("file://");
    if (strncasecmp(path, "localhost/", strlen("localhost/")) == 0)
        path += strlen("localhost");
    if (*path != '/')
        return 0;
    const size_t count = strcspn(path, "?#");
    unsigned char *decoded = NULL;
    size_t decoded_length = 0;
    if (!percent_decode(path, count, &decoded, &decoded_length))
        return 0;
    /* An encoded zero byte would silently shorten the path. */
    const int loaded
        = strlen((const char *)decoded) == decoded_length && load_file((const char *)decoded, bytes, length);
    free(decoded);
    return loaded;
}

int tw_artwork_url_fits(size_t length)
{
    return length <= (size_t)TW_ARTWORK_MAX_URL_BYTES;
}

int tw_artwork_load(const char *url, unsigned char **bytes, size_t *length)
{
    if (!url)
        return 0;
    if (strncasecmp(url, "file://", strlen("file://")) == 0)
        return load_file_url(url, bytes, length);
    if (strncasecmp(url, "data:", strlen("data:")) == 0)
        return load_data_url(url, bytes, length);
    return 0;
}

int tw_artwork_is_web(const char *url)
{
    return url
        && (strncasecmp(url, "https://", strlen("https://")) == 0
            || strncasecmp(url, "http://", strlen("http://")) == 0);
}
