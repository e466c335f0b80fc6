// The files tray: files dropped on the notch are copied into the tray folder and kept there,
// one item per entry, until the user removes them. The folder is the only state kept.
#pragma once

#include "core/SharedInstance.h"
#include "platform/IsolatedDecoder.h"
#include "services/TrayItem.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QThreadPool>
#include <QUrl>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class Scheduler;

class TrayController : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrayController)

public:
    // The side of the largest chip's square: thumbnails are decoded at it (times the screen's
    // pixel ratio), not larger.
    static constexpr qreal kLargestShownPt = 58;
    // While copies land or pictures arrive in numbers, the list is published at most this
    // often: observers lay out once per batch, not once per file.
    static constexpr qint64 kBatchMs = 100;
    // Pictures in the tray are the user's photos: larger than artwork, but a file beyond this,
    // or a JPEG beyond this many pixels (decoded straight at the thumbnail's size), shows its
    // file's icon. Other formats keep the picture decoder's pixel limit.
    static constexpr qint64 kMaxPictureBytes = 64 * 1024 * 1024;
    static constexpr qint64 kMaxScaledPicturePixels = 8192 * 8192;
    // An SVG's or a PDF's preview is drawn in a process of its own, one at a time beside the
    // other pictures, and stopped past this: the chip then shows the file's icon.
    static constexpr IsolatedDecoder::Budget kDrawnBudget {10000, 4, qint64(768) * 1024 * 1024};
    // A drop is not kept when its copy would leave less than this free on the disk; in the
    // decimal units the refusal names it in ("128 MB").
    static constexpr qint64 kKeptFreeBytes = qint64(128) * 1000 * 1000;

    static TrayController &shared() { return SharedInstance<TrayController>::get(); }
    static void resetSharedForTesting() { SharedInstance<TrayController>::resetForTesting(); }
    ~TrayController() override;

    // Paths::applicationSupport()/Tray, fixed at creation.
    const QString &storagePath() const { return m_storagePath; }
    // In the tray folder, never listed: the names starting with a dot that the tray stored
    // itself, each ended by a NUL. A hidden name is an item only when it is recorded there, so a
    // desktop's own hidden files (".DS_Store", ".directory") are neither listed nor emptied.
    static constexpr auto kDroppedHiddenFile = ".quillbeam-dropped-hidden";
    static constexpr qint64 kMaxRecordBytes = 1024 * 1024;
    // The recorded names as the record's bytes give them: whole UTF-8 names of one path part
    // that start with a dot and are not the tray's own work; anything else is left out.
    static QSet<QString> readDroppedHidden(const QByteArray &bytes);

    // Newest first.
    const QList<TrayItem> &items() const { return m_items; }
    // Sample trays for pictures; the folder is not touched.
    void setItems(const QList<TrayItem> &items);
    // The render fixture: three sample items named /tmp/sample-0…2 (nothing is written there),
    // with the document, photo and film symbols as thumbnails, drawn by `symbolImage` (an
    // empty image for a symbol it does not know); `names` replace the sample names.
    void applyFixture(
        const std::function<QImage(const QString &symbolName)> &symbolImage, const QStringList &names = {});
    bool isDraggingOut() const { return m_isDraggingOut; }

    // Single slot (the last assignment wins), told how many files one add() stored.
    const std::function<void(int)> &onItemsAdded() const { return m_onItemsAdded; }
    void setOnItemsAdded(std::function<void(int)> callback) { m_onItemsAdded = std::move(callback); }

    // Copies each local file or folder into the tray, in order, on a worker; each item is
    // published as its copy lands. Files from the drop scratch folder are moved. A file that
    // cannot be kept (unreadable, or more than the disk can take) is told in one notification.
    void add(const QList<QUrl> &urls);
    // Whether copies of an add() are still running.
    bool isAdding() const { return m_addsRunning > 0; }
    // Drop the item at once and delete its stored copy (only a path directly in the tray
    // folder) on a worker: moved aside first, so a quit meanwhile loses nothing kept and
    // brings nothing removed back.
    void remove(const TrayItem &item);
    void removeAll();
    // Whether removed files are still being deleted (tests wait on it).
    bool isRemoving() const { return m_removalsRunning > 0; }

    void beginDragOut();
    // Does nothing when no drag-out runs.
    void endDragOut();

    // Pictures kept for items no view shows any more (the most recently shown ones): scrolling
    // back finds them, and a tray of thousands holds no more than a few screenfuls. They are
    // dropped in batches, once half as many again have gathered, so that a scroll does not
    // republish the list at every step.
    static constexpr int kKeptUnshown = 64;
    // A view tells which items it has chips for now; pictures are made for those only, and only
    // once no drop is landing (read from the desktop's thumbnail cache where it has them, else
    // made and stored there), and kept while a view shows them, then up to kKeptUnshown more.
    // When the last view lets go (the tray closes) the pictures made here are dropped and the
    // allocator's free pages go back.
    void showThumbnails(const void *view, const QList<TrayItem> &shown);
    void releaseThumbnails(const void *view);
    // Whether pictures are still being made (tests wait on it).
    bool isMakingThumbnails() const { return !m_thumbnailsPending.isEmpty(); }
    // Tests give drawn previews a smaller budget, to see them stopped quickly.
    void setDrawnBudget(const IsolatedDecoder::Budget &budget) { m_drawnBudget = budget; }

    // Sending to nearby devices; where the system has no such service one line is logged.
    void airDrop(const QList<QUrl> &urls);
    void airDropEverything();
    // Whether sending can take these files here (the chip menu's entry is off otherwise).
    bool canAirDrop(const QList<QUrl> &urls) const;
    // A window of the tray folder with the item's file selected.
    void showInFolder(const TrayItem &item) const;

Q_SIGNALS:
    void willChange();
    void itemsChanged();
    void isDraggingOutChanged();
    // After the last copy of an add() (tests wait on it).
    void addFinished(int stored);

private:
    friend class SharedInstance<TrayController>;
    TrayController();

    struct Picture
    {
        QUuid id;
        QImage image;
        // Without a picture: the theme's names for the file's type (looked up on the worker).
        QStringList iconNames;
    };

    // The theme's icon for one of these names, made once per name and shared by every item
    // of that type; empty when the theme has none.
    std::shared_ptr<const QImage> typeIcon(const QStringList &names);

    struct Refusal
    {
        QString name;
        QString reason;
    };

    void restore();
    // The record of hidden names stored here: a name joins it on a worker as its copy lands,
    // and leaves it on the main thread as its item is removed.
    void recordDroppedHidden(const QString &name);
    void forgetDroppedHidden(const QStringList &paths);
    // Replaces the record whole; the caller holds m_recordMutex.
    void writeRecord() const;
    // One notification for the files of an add() that could not be kept.
    void tellRefused(const QList<Refusal> &refused);
    // Called on the workers: what landed waits for the main thread's next batch.
    void landed(const QString &path);
    void pictureArrived(Picture picture);
    // Publishes the batch now, or when the last batch is kBatchMs old (virtual time in tests).
    void flushSoon();
    void flush();
    void finishAdd(int stored);
    // Only for items a view shows; skipped when the chip has gone before a worker gets to it.
    void loadThumbnail(const TrayItem &item);
    // loadThumbnail() for those of `shown` without a picture, once no drop is landing.
    void loadShownThumbnails(const QList<TrayItem> &shown);
    // On a worker of `lane`; a drawn picture met on the common lane moves to its own.
    void makeThumbnail(const QUuid &id, const QString &path, int px, const QThreadPool &lane);
    // m_shown from every view's items.
    void gatherShown();
    // Drops the oldest pictures no view shows, beyond kKeptUnshown.
    void dropUnshownPictures();
    // The item's path when it lies directly in the tray folder, else empty (and a log line).
    QString storedCopy(const TrayItem &item) const;
    void discard(const QStringList &paths);

    QString m_storagePath;
    QMutex m_recordMutex;
    QSet<QString> m_droppedHidden; // under m_recordMutex
    QList<TrayItem> m_items;
    bool m_isDraggingOut = false;
    int m_addsRunning = 0;
    int m_removalsRunning = 0;
    IsolatedDecoder::Budget m_drawnBudget = kDrawnBudget; // read by the drawn lane's worker
    // Set as the controller goes: a deletion under way stops between files.
    std::atomic<bool> m_stopping {false};
    QSet<QUuid> m_thumbnailsPending;
    QHash<QString, std::shared_ptr<const QImage>> m_typeIcons;
    QHash<const void *, QSet<QUuid>> m_shownBy;
    // When each item with a picture made here was last shown (a count of showThumbnails calls);
    // a sample tray's pictures are not ours to drop.
    QHash<QUuid, quint64> m_lastShown;
    quint64 m_shows = 0;
    std::function<void(int)> m_onItemsAdded;
    // Filled by the workers, emptied by flush() on the main thread.
    QMutex m_arrivalsMutex;
    QStringList m_landed; // in landing order
    QList<Picture> m_pictures;
    // What the views show, for the workers (under m_arrivalsMutex).
    QSet<QUuid> m_shown;
    // The scheduler a pending flush waits on (tests swap theirs; a flush left on an old one
    // would never come).
    const Scheduler *m_flushScheduler = nullptr;
    std::optional<qint64> m_lastFlushMs;
    QThreadPool m_copies; // one thread: adds keep their order
    QThreadPool m_removals; // one thread
    QThreadPool m_thumbnails;
    QThreadPool m_drawnThumbnails; // one thread: SVGs and PDFs, never ahead of the other pictures
};
