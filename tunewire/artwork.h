/* Artwork bytes named by a player's art URL: local files and inline data only. */
#ifndef TUNEWIRE_ARTWORK_H
#define TUNEWIRE_ARTWORK_H

#include <stddef.h>

/* Pictures larger than this are not sent at all: in Base64 (a third larger) with the
 * rest of its line, the largest one still fits the program's 4 MiB line cap. */
enum { TW_ARTWORK_MAX_BYTES = 3000000 };

/* The longest art URL read at all: the largest picture in Base64 with room for its
 * header. A longer one (a data: URL of tens of megabytes) is refused as it is read from
 * the player's message, before any copy or decoding, so nothing of it is kept. */
enum { TW_ARTWORK_MAX_URL_BYTES = (TW_ARTWORK_MAX_BYTES + 2) / 3 * 4 + 1024 };

/* 1 when an art URL of this length may be read at all. */
int tw_artwork_url_fits(size_t length);

/* 1 with the bytes in a heap buffer (possibly empty) the caller frees; 0 when the URL
 * is not a readable file:// or data: URL. Nothing is ever fetched from the network. */
int tw_artwork_load(const char *url, unsigned char **bytes, size_t *length);

/* 1 for an http:// or https:// address, which the bridge passes on unread. */
int tw_artwork_is_web(const char *url);

#endif
