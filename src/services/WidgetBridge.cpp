/*
 * Copies the state of the media and to-do controllers into files the desktop widgets read. start
 * makes the first writes and connects the controllers' signals to two debounces, so a burst of
 * to-do edits does not hold back the now-playing files. The write functions take the state afresh
 * from the controllers when they run; the signals only say that something changed.
 */
#include "services/WidgetBridge.h"

#include "WidgetDataStore.h"
#include "core/WallClock.h"
#include "platform/Platform.h"
#include "platform/WidgetCenter.h"
#include "services/MediaController.h"
#include "services/TodoController.h"

#include <QBuffer>
#include <algorithm>
#include <cmath>

void WidgetBridge::start()
{
    if (m_started)
        return;
    m_started = true;

    // Three signals feed this one slot, so a track, its picture and its play state that change
    // together cost one write. The reload has to follow the write, or the widget could read the
    // old file.
    const auto nowPlayingChanged = [this] {
        m_nowPlayingDebounce.schedule(kDebounceMs, [this] {
            writeNowPlaying();
            Platform::shared().get<WidgetCenter>().reloadTimelines(QString::fromLatin1(WidgetCenter::kNowPlayingKind));
        });
    };
    const auto todosChanged = [this] {
        m_todoDebounce.schedule(kDebounceMs, [this] {
            writeTodos();
            Platform::shared().get<WidgetCenter>().reloadTimelines(QString::fromLatin1(WidgetCenter::kTodoKind));
        });
    };
    MediaController &media = MediaController::shared();
    connect(&media, &MediaController::trackChanged, this, nowPlayingChanged);
    connect(&media, &MediaController::isPlayingChanged, this, nowPlayingChanged);
    connect(&media, &MediaController::artworkChanged, this, nowPlayingChanged);
    connect(&TodoController::shared(), &TodoController::itemsChanged, this, todosChanged);

    writeNowPlaying();
    writeTodos();
    nowPlayingChanged();
    todosChanged();
}

QString WidgetBridge::widgetHex(const QColor &color)
{
    if (!color.isValid())
        return QString::fromLatin1(kFallbackHex);
    const QColor rgb = color.toRgb();
    // The clamp keeps each component within two hex digits. Example: 0.5 gives 127.5, rounds to
    // 128 and prints as 80.
    const auto component = [](float value) { return std::clamp(int(std::round(double(value) * 255.0)), 0, 255); };
    return QStringLiteral("#%1%2%3")
        .arg(component(rgb.redF()), 2, 16, QLatin1Char('0'))
        .arg(component(rgb.greenF()), 2, 16, QLatin1Char('0'))
        .arg(component(rgb.blueF()), 2, 16, QLatin1Char('0'))
        .toUpper();
}

QImage WidgetBridge::scaledArtwork(const QImage &image)
{
    if (image.isNull())
        return {};
    const qreal ratio = image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1.0;
    const qreal width = image.width() / ratio;
    const qreal height = image.height() / ratio;
    if (width <= 0 || height <= 0)
        return {};
    // Sizes are in points here: 1200 × 800 pixels at ratio 2 are 600 × 400 points, the factor is
    // 0.5 and the result has 300 × 200 pixels.
    const qreal factor = std::min(1.0, kArtworkLongSide / std::max(width, height));
    // The short side of a very narrow picture could round to 0, so each side is at least 1.
    const QSize size(std::max(1, int(std::round(width * factor))), std::max(1, int(std::round(height * factor))));
    QImage scaled = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(1.0);
    return scaled;
}

QList<WidgetTodoItem> WidgetBridge::widgetTodos(const QList<TodoItem> &sorted, const QDateTime &now)
{
    QList<WidgetTodoItem> rows;
    for (const TodoItem &item : sorted.mid(0, kMaxTodos)) {
        WidgetTodoItem row {item.id, item.title, item.done, item.favorite, std::nullopt, false};
        // A finished item shows no due words and is not marked overdue, whatever its date.
        if (!item.done) {
            row.dueText = item.dueText(now);
            row.overdue = item.isOverdue(now);
        }
        rows << row;
    }
    return rows;
}

void WidgetBridge::writeNowPlaying()
{
    MediaController &media = MediaController::shared();
    const auto &track = media.track();
    if (!track) {
        // Snapshot first, so no reader finds a snapshot whose picture is gone.
        WidgetDataStore::remove(WidgetDataStore::nowPlayingPath());
        WidgetDataStore::remove(WidgetDataStore::artworkPath());
        return;
    }
    // The picture goes before the snapshot that announces it.
    const bool hasArtwork = writeArtwork(media.artwork());
    // Position and clock are sampled together, so a reader can tell how old the position is.
    // hasArtwork says whether the picture was written, not whether the track has one.
    const NowPlayingSnapshot snapshot {track->title, track->artist, track->source.displayName, media.isPlaying(),
        media.elapsed(), track->durationSeconds, WallClock::current(), widgetHex(media.accent()), hasArtwork};
    WidgetDataStore::write(snapshot, WidgetDataStore::nowPlayingPath());
}

bool WidgetBridge::writeArtwork(const QImage &image)
{
    const QImage scaled = scaledArtwork(image);
    if (scaled.isNull()) {
        // Removes the last track's picture, which would otherwise stay beside a snapshot without
        // one.
        WidgetDataStore::remove(WidgetDataStore::artworkPath());
        return false;
    }
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !scaled.save(&buffer, "PNG"))
        return false;
    WidgetDataStore::ensureDirectory();
    return WidgetDataStore::writeBytes(png, WidgetDataStore::artworkPath());
}

void WidgetBridge::writeTodos()
{
    const TodoController &todos = TodoController::shared();
    WidgetDataStore::write(widgetTodos(todos.sorted(), WallClock::current()), WidgetDataStore::todosPath());
}
