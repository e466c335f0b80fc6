// A finished meeting and its transcript lines, as held in memory and stored one file each.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

// One committed phrase: seconds from the recording's start to its commit.
struct MeetingLine
{
    QUuid id;
    double at = 0;
    QString text;

    bool operator==(const MeetingLine &) const = default;
};

struct MeetingSession
{
    QUuid id;
    QString title;
    QDateTime startedAt;
    double duration = 0; // seconds: the clock's last tick
    QList<MeetingLine> lines;
    std::optional<QString> summary;

    bool operator==(const MeetingSession &) const = default;

    // The lines' texts joined by line feeds, nothing after the last.
    QString transcript() const;
};
