/* Artwork bytes named by a player's art URL: local files and inline data only. */
#ifndef TUNEWIRE_ARTWORK_H
#define TUNEWIRE_ARTWORK_H

#include <stddef.h>

/* Pictures larger than this are not sent at all: in Base64 (a third larger) with the
 * rest of its line, the largest one still fits the program's 4 MiB line cap. */
enum { TW_ARTWORK_MAX_BYTES = 3000000 };

/* 1 with the bytes in a heap buffer (possibly empty) the caller frees; 0 when the URL
 * is not a readable file:// or data: URL. Nothing is ever fetched from the network. */
int tw_artwork_load(const char *url, unsigned char **bytes, size_t *length);

/* 1 for an http:// or https:// address, which the bridge passes on unread. */
int tw_artwork_is_web(const char *url);

#endif
