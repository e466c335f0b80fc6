// The notch panel's states, tabs and the live activities a peek shows.
#pragma once

#include "core/Spring.h"

#include <QString>
#include <optional>

enum class NotchStatus { closed, peek, opened };

QString toString(NotchStatus status);

// What the opened panel shows: the widget row or the files tray.
enum class NotchTab { nook, tray };

QString toString(NotchTab tab);
std::optional<NotchTab> notchTabFromString(const QString &raw);

// What a peek shows. Payload fields belong to one kind each; the others stay zero.
struct LiveActivity
{
    enum class Kind { volume, fileDrop, battery, none, music, call, update, hello, tutorial, windowSnap };

    Kind kind = Kind::none;
    float volumeLevel = 0; // 0…1, volume
    bool muted = false; // volume
    int fileCount = 0; // fileDrop
    int batteryLevel = 0; // battery, percent
    bool charging = false; // battery

    static LiveActivity none() { return {}; }
    static LiveActivity volume(float level, bool muted);
    static LiveActivity fileDrop(int count);
    static LiveActivity battery(int level, bool charging);
    static LiveActivity of(Kind kind); // a kind without payload

    // A new peek replaces the current one only when its priority is not lower.
    int priority() const;
    // Sticky peeks never get a dismiss timer; they stay until replaced or closed.
    bool isSticky() const;

    // Compares the kind and that kind's payload only.
    bool operator==(const LiveActivity &other) const;
};

QString toString(LiveActivity::Kind kind);

// How views animate the changes the view model announces while it is set.
struct NotchAnimation
{
    enum class Curve { none, spring, easeInOut };

    Curve curve = Curve::none;
    Spring spring; // curve spring
    double durationSeconds = 0; // curve easeInOut

    static NotchAnimation springy(double response, double dampingFraction)
    {
        return NotchAnimation {Curve::spring, Spring {response, dampingFraction}, 0};
    }
    static NotchAnimation easeInOut(double seconds) { return NotchAnimation {Curve::easeInOut, Spring {}, seconds}; }

    bool operator==(const NotchAnimation &other) const = default;
};
