// One playing item as the now-playing sources report it.
#pragma once

#include <QString>

struct Track
{
    QString title;
    QString album;
    QString artist;
    double durationSeconds = 0;

    bool operator==(const Track &other) const = default;
};
