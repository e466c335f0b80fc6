// Feeds the desktop widgets: writes the now-playing and to-do files from the media and to-do
// controllers, 250 ms after the last change, and asks the widgets to read them again. The
// position alone writes nothing: the snapshot carries it with its sampling time.
#pragma once

#include "core/SharedInstance.h"
#include "core/TaskSlot.h"
#include "services/TodoItem.h"

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QObject>

struct WidgetTodoItem;

class WidgetBridge : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WidgetBridge)

public:
    static constexpr qint64 kDebounceMs = 250;
    static constexpr int kArtworkLongSide = 300; // points
    static constexpr int kMaxTodos = 10;
    static constexpr auto kFallbackHex = "#6B72FA";

    static WidgetBridge &shared() { return SharedInstance<WidgetBridge>::get(); }
    static void resetSharedForTesting() { SharedInstance<WidgetBridge>::resetForTesting(); }

    // Once: observes both controllers, writes both files, and arms both debounces, which give
    // the second write and the first reloads (a Qt signal does not replay its current value).
    void start();
    bool isStarted() const { return m_started; }

    // "#RRGGBB", each component × 255 rounded half away from zero; the fallback for an
    // invalid colour.
    static QString widgetHex(const QColor &color);
    // One pixel per point of the source, long side at most 300 points, never enlarged; null
    // for an empty image.
    static QImage scaledArtwork(const QImage &image);
    // The first ten of `sorted` (display order) as widget rows, due words and overdue as of `now`.
    static QList<WidgetTodoItem> widgetTodos(const QList<TodoItem> &sorted, const QDateTime &now);

private:
    friend class SharedInstance<WidgetBridge>;
    WidgetBridge() = default;

    void writeNowPlaying();
    // Writes the scaled PNG or removes it; whether a PNG was written.
    bool writeArtwork(const QImage &image);
    void writeTodos();

    bool m_started = false;
    TaskSlot m_nowPlayingDebounce;
    TaskSlot m_todoDebounce;
};
