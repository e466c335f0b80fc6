// The clipboard history: the texts copied anywhere while the clipboard section is enabled,
// newest first, without duplicates, trimmed to the limit except for pinned ones, and kept
// under "clipboardHistory" in the stored JSON-string form.
#pragma once

#include "core/SharedInstance.h"
#include "core/StoredJson.h"
#include "core/TaskSlot.h"
#include "services/ClipboardEntry.h"
#include "services/KeptNotice.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QUuid>
#include <optional>
#include <utility>

class Pasteboard;

class ClipboardController : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ClipboardController)

public:
    static constexpr auto kKey = StoredKeys::kClipboardHistory.key.data();
    static constexpr qint64 kPollIntervalMs = 600;
    static constexpr qsizetype kMaxCharacters = ClipboardEntry::kMaxCharacters;
    // The most entries that stay pinned: each may be as large as a recording, and pinned ones
    // are never trimmed, so their number is bounded where they are made.
    static constexpr int kMostPinned = 50;
    // The limit is taken as stored, below 1 as 1; above this it is held here, so a stored
    // limit of millions cannot grow the history (and the preferences file holding it) for ever.
    static constexpr qint64 kMostEntries = 1000;
    // Markers of concealed or transient copies (password managers), never recorded.
    static constexpr auto kConcealedType = "org.nspasteboard.ConcealedType";
    static constexpr auto kTransientType = "org.nspasteboard.TransientType";
    // KDE's marker: this target holding "secret".
    static constexpr auto kPasswordManagerHintType = "x-kde-passwordManagerHint";
    // A stored history longer than this (its text, in UTF-16 code units) is read off the main
    // thread: read at once, a full history held the start and every answer for seconds.
    static constexpr qsizetype kReadAtOnceUnits = 64 * 1024;

    // Created on first use: whatever is on the pasteboard now is never recorded; loads the
    // stored history, trimmed to the limit (a long one off the main thread, isLoading()
    // meanwhile), and polls while the clipboard section is enabled.
    static ClipboardController &shared() { return SharedInstance<ClipboardController>::get(); }
    static void resetSharedForTesting() { SharedInstance<ClipboardController>::resetForTesting(); }

    // Index 0 is the most recent recording. Every assignment publishes, then stores.
    const QList<ClipboardEntry> &entries() const { return m_entries; }
    // The render fixture: a pinned link, a secret-looking key and a line of notes.
    static QList<ClipboardEntry> fixtureEntries();
    // Publishes, then stores (nothing while persistence is suspended); the render harness's way in.
    void setEntries(const QList<ClipboardEntry> &entries);
    // Pinned before unpinned, each group latest first; ties keep the list order.
    QList<ClipboardEntry> sorted() const;
    int pinnedCount() const;
    bool hasUnpinned() const;
    bool isPolling() const { return m_timer.isPending(); }
    // The stored history is being read; copies meanwhile are recorded over it once it is.
    bool isLoading() const { return m_loading != 0; }
    // A change of a long history is being made ready to store off the main thread, or waits
    // to be written to the file.
    bool isSaving() const;
    // Stores what waits to be stored, here and now (at quit).
    void flush();

    // Puts the text at the top (a new id and time, keeping the pin of an equal text).
    void record(const QString &text);
    // Puts the text back on the pasteboard and moves it to the top.
    void copyBack(const ClipboardEntry &entry);
    // Pinning one more than kMostPinned is refused, with pinRefused().
    void togglePin(const ClipboardEntry &entry);
    // Why a pin was refused, in the words the clipboard tab shows.
    static QString pinLimitText();
    // What the clipboard tab says above its entries: that stored entries longer than an entry
    // keeps are shortened and where the whole history is kept; empty when all is well.
    QString notice() const;
    void remove(const ClipboardEntry &entry);
    // Drops every unpinned entry.
    void clear();
    void clearIncludingPinned();

    // One poll now, as a tick of the timer would.
    void pollPasteboard();
    // The text recorded for a copy: trimmed and cut to kMaxCharacters; nothing for a blank copy,
    // or for one that did not arrive `whole` and is too short to tell its kept start.
    static std::optional<QString> keptText(const QString &copied, bool whole);

Q_SIGNALS:
    void willChange();
    void entriesChanged();
    void pinRefused(const QString &why);

private:
    friend class SharedInstance<ClipboardController>;
    ClipboardController();

    struct Read;
    // Reads the stored value (`generation` tells a read that setEntries() overtook).
    static Read read(const QJsonValue &stored, quint64 generation);
    void load();
    void loaded(Read read);
    void save();
    void followSetting();
    void startPolling();
    void trim();
    // `kept` without its oldest unpinned entries past the limit.
    static QList<ClipboardEntry> trimmed(QList<ClipboardEntry> kept);
    bool isSkipped(Pasteboard &pasteboard) const;
    static KeptNotice::ListWords listWords();

    QList<ClipboardEntry> m_entries;
    qint64 m_lastChangeCount = 0;
    TaskSlot m_timer;
    StoredJsonArray m_store {QString::fromLatin1(kKey), StoredKeys::kClipboardHistory.maxValues,
        StoredKeys::kClipboardHistory.maxDepth, QStringLiteral("Clipboard history")};
    // Each entry's stored JSON as last written, by id: a copy writes one entry anew, not the
    // whole history (the stored text is the same).
    struct Written
    {
        ClipboardEntry entry;
        QByteArray json;
    };
    QHash<QUuid, Written> m_written;
    struct Built;
    // The stored form of `entries`, reusing the pieces of `written` (on any thread).
    static Built build(const QList<ClipboardEntry> &entries, const QHash<QUuid, Written> &written);
    void startBuild();
    void built(quint64 generation, Built done);
    void store(Built done, quint64 generation, StoredJsonArray::Write write);
    // Each change to store counts one; the last stored and the one being made ready (0: none).
    quint64 m_saveGeneration = 0;
    quint64 m_savedGeneration = 0;
    quint64 m_building = 0;
    // Each entry's text and that text in NFC, by id, for telling a copy equal to one kept.
    QHash<QUuid, std::pair<QString, QString>> m_normal;
    // The read under way off the main thread (its generation), 0 when none; copies meanwhile.
    quint64 m_loading = 0;
    quint64 m_generation = 0;
    QStringList m_copiedWhileLoading;
};
