#include "now_playing.h"

#include <stdlib.h>
#include <string.h>

void tw_now_playing_clear(tw_now_playing *info)
{
    free(info->title);
    free(info->artist);
    free(info->album);
    free(info->artwork);
    free(info->art_url);
    memset(info, 0, sizeof *info);
}
