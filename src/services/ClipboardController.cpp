#include "services/ClipboardController.h"

#include "core/BackgroundJobs.h"
#include "core/Defaults.h"
#include "core/Graphemes.h"
#include "core/JsonWriter.h"
#include "core/Publish.h"
#include "core/WallClock.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"
#include "services/Haptics.h"
#include "services/KeptNotice.h"
#include "services/Settings.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QPointer>
#include <QThreadPool>
#include <algorithm>

namespace {

Pasteboard &pasteboard()
{
    return Platform::shared().get<Pasteboard>();
}

QString nfc(const QString &text)
{
    return text.normalized(QString::NormalizationForm_C);
}

} // namespace

struct ClipboardController::Read
{
    StoredJsonArray::Read<ClipboardEntry> read;
    // What a save and a copy would work out for each entry, worked out with the reading.
    QHash<QUuid, Written> written;
    QHash<QUuid, std::pair<QString, QString>> normal;
    quint64 generation = 0;
};

QList<ClipboardEntry> ClipboardController::fixtureEntries()
{
    const QDateTime now = WallClock::current();
    const auto entry = [&now](const char *text, bool pinned) {
        return ClipboardEntry {QUuid::createUuid(), QString::fromUtf8(text), now, pinned};
    };
    return {entry("https://quillbeam.app/download", true), entry("pk-dumy-ubx-q-fake-wop", false),
        entry("Meeting notes: ship the widget pass", false)};
}

ClipboardController::ClipboardController()
{
    // Whatever is on the pasteboard at launch is never recorded.
    m_lastChangeCount = pasteboard().changeCount();
    load();
    connect(&Settings::shared(), &Settings::changed, this, [this](Settings::Option option) {
        if (option == Settings::Option::showClipboard)
            followSetting();
    });
    followSetting();
    // What waits to be stored is stored before the process ends.
    if (QCoreApplication *application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &ClipboardController::flush);
}

void ClipboardController::followSetting()
{
    if (Settings::shared().showClipboard())
        startPolling();
    else
        m_timer.cancel();
}

void ClipboardController::startPolling()
{
    if (m_timer.isPending())
        return;
    // Copies made while polling was off are never recorded.
    m_lastChangeCount = pasteboard().changeCount();
    m_timer.scheduleRepeating(kPollIntervalMs, [this] { pollPasteboard(); });
}

void ClipboardController::pollPasteboard()
{
    Pasteboard &board = pasteboard();
    const qint64 count = board.changeCount();
    if (count == m_lastChangeCount)
        return;
    // The change is consumed from here on, whatever follows.
    m_lastChangeCount = count;
    if (!Settings::shared().showClipboard() || isSkipped(board))
        return;
    const std::optional<QString> string = board.string();
    if (!string)
        return;
    const std::optional<QString> text = keptText(*string, board.isStringWhole());
    if (text)
        record(*text);
}

std::optional<QString> ClipboardController::keptText(const QString &copied, bool whole)
{
    const QString text = copied.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // Only the start of a copy arrived: it gives the kept text only when it reaches past the
    // cut (one character more, as its last may be broken), so that what is kept is what the
    // whole copy would have given. Anything shorter would be recorded as if it were the whole.
    if (!whole && text.size() <= ClipboardEntry::kMaxTextLength + 1 && Graphemes::count(text) <= kMaxCharacters + 1)
        return std::nullopt;
    return ClipboardEntry::kept(text);
}

bool ClipboardController::isSkipped(Pasteboard &board) const
{
    const QStringList types = board.types();
    if (types.contains(QLatin1String(kConcealedType)) || types.contains(QLatin1String(kTransientType)))
        return true;
    return types.contains(QLatin1String(kPasswordManagerHintType))
        && board.data(QString::fromLatin1(kPasswordManagerHintType)).trimmed() == "secret";
}

void ClipboardController::setEntries(const QList<ClipboardEntry> &entries)
{
    // These take the place of the stored history, read or not.
    ++m_generation;
    m_loading = 0;
    publish(*this, m_entries, entries, &ClipboardController::entriesChanged);
    save();
    for (const QString &text : std::exchange(m_copiedWhileLoading, {}))
        record(text);
}

ClipboardController::Read ClipboardController::read(const QJsonValue &stored, quint64 generation)
{
    Read result;
    result.generation = generation;
    result.read = StoredJsonArray::read<ClipboardEntry>(stored, StoredKeys::kClipboardHistory.maxValues,
        StoredKeys::kClipboardHistory.maxDepth, &ClipboardEntry::read,
        [](const QJsonValue &element, const ClipboardEntry &entry) {
            return element.toObject().value(QLatin1String("text")).toString().size() != entry.text.size();
        });
    for (const ClipboardEntry &entry : std::as_const(result.read.items)) {
        JsonWriter writer;
        entry.write(writer);
        result.written.insert(entry.id, Written {entry, writer.take()});
        result.normal.insert(entry.id, {entry.text, nfc(entry.text)});
    }
    return result;
}

void ClipboardController::load()
{
    const Defaults &defaults = Defaults::standard();
    if (!defaults.hasStoredValue(m_store.key()))
        return;
    // A long history comes unparsed from the file, and is parsed with its reading off this thread.
    const LazyJsonValue stored = defaults.storedValueUnparsed(m_store.key());
    const quint64 generation = ++m_generation;
    // The text's length is not known without copying it out, megabytes for a long history: a
    // file too small to hold more than kReadAtOnceUnits of it is read at once.
    if (!stored.isUnparsed() && (!stored.value().isString() || defaults.fileBytes() <= kReadAtOnceUnits)) {
        loaded(read(stored.value(), generation));
        return;
    }
    m_loading = generation;
    const QPointer<ClipboardController> self(this);
    QThreadPool::globalInstance()->start([self, stored, generation] {
        const Read done = read(stored.value(), generation);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, done] {
                if (self)
                    self->loaded(done);
            },
            Qt::QueuedConnection);
    });
}

void ClipboardController::loaded(Read done)
{
    // Entries set meanwhile took the stored history's place.
    if (done.generation != m_generation)
        return;
    m_loading = 0;
    const StoredJsonArray::Loaded<ClipboardEntry> stored = m_store.finish(std::move(done.read));
    KeptNotice::postForList(m_store, stored.cut, listWords());
    // Nothing readable at all: the stored value stays until the next change keeps it aside.
    if (!stored.damaged || !stored.items.isEmpty()) {
        m_normal = std::move(done.normal);
        if (stored.damaged || stored.cut) {
            setEntries(stored.items);
        } else {
            // As stored: written again only once it changes.
            m_written = std::move(done.written);
            publish(*this, m_entries, stored.items, &ClipboardController::entriesChanged);
        }
        // A history kept longer than the limit (a lowered limit, an older version) is cut as it loads.
        trim();
    }
    for (const QString &text : std::exchange(m_copiedWhileLoading, {}))
        record(text);
}

struct ClipboardController::Built
{
    QHash<QUuid, Written> written;
    StoredJsonArray::Prepared prepared;
};

ClipboardController::Built ClipboardController::build(
    const QList<ClipboardEntry> &entries, const QHash<QUuid, Written> &before)
{
    // The compact array of the entries' objects, each written once while it is unchanged.
    Built done;
    done.written.reserve(entries.size());
    QByteArrayList pieces;
    pieces.reserve(entries.size());
    qsizetype size = 2;
    for (const ClipboardEntry &entry : entries) {
        const auto it = before.constFind(entry.id);
        QByteArray piece;
        if (it != before.cend() && it->entry == entry) {
            piece = it->json;
        } else {
            JsonWriter writer;
            entry.write(writer);
            piece = writer.take();
        }
        size += piece.size() + 1;
        pieces << piece;
        done.written.insert(entry.id, Written {entry, piece});
    }
    // Megabytes at the longest: put together in one buffer.
    QByteArray json;
    json.reserve(size);
    json += '[';
    for (const QByteArray &piece : std::as_const(pieces)) {
        if (json.size() > 1)
            json += ',';
        json += piece;
    }
    json += ']';
    done.prepared = StoredJsonArray::prepare(
        json, StoredKeys::kClipboardHistory.maxValues, StoredKeys::kClipboardHistory.maxDepth);
    return done;
}

void ClipboardController::save()
{
    if (Settings::persistenceSuspended())
        return;
    const quint64 generation = ++m_saveGeneration;
    qsizetype units = 0;
    for (const ClipboardEntry &entry : std::as_const(m_entries))
        units += entry.text.size();
    // A long history is put together and written off the main thread: a copy's cost there
    // does not grow with the history. A short one is stored at once.
    if (units > kReadAtOnceUnits) {
        startBuild();
        return;
    }
    store(build(m_entries, m_written), generation, StoredJsonArray::Write::Now);
}

void ClipboardController::store(Built done, quint64 generation, StoredJsonArray::Write write)
{
    m_written = std::move(done.written);
    m_savedGeneration = generation;
    (void)m_store.save(done.prepared, write); // a failure is logged by the store
}

void ClipboardController::startBuild()
{
    // The one under way is followed by another once it ends.
    if (m_building)
        return;
    const quint64 generation = m_building = m_saveGeneration;
    const QPointer<ClipboardController> self(this);
    BackgroundJobs::start([self, entries = m_entries, written = m_written, generation] {
        Built done = build(entries, written);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, done = std::move(done), generation]() mutable {
                if (self)
                    self->built(generation, std::move(done));
            },
            Qt::QueuedConnection);
    });
}

void ClipboardController::built(quint64 generation, Built done)
{
    m_building = 0;
    // Stored since (a short history, the quit): nothing is left to do.
    if (m_savedGeneration == m_saveGeneration || Settings::persistenceSuspended())
        return;
    if (generation != m_saveGeneration) {
        startBuild();
        return;
    }
    store(std::move(done), generation, StoredJsonArray::Write::Soon);
}

bool ClipboardController::isSaving() const
{
    return m_savedGeneration != m_saveGeneration || Defaults::standard().isWritingSoon();
}

void ClipboardController::flush()
{
    if (m_savedGeneration != m_saveGeneration && !Settings::persistenceSuspended()) {
        store(build(m_entries, m_written), m_saveGeneration, StoredJsonArray::Write::Now);
        return;
    }
    Defaults &defaults = Defaults::standard();
    if (defaults.isWritingSoon())
        (void)defaults.saveUnsavedChanges();
}

QList<ClipboardEntry> ClipboardController::sorted() const
{
    QList<ClipboardEntry> list = m_entries;
    std::stable_sort(list.begin(), list.end(), [](const ClipboardEntry &a, const ClipboardEntry &b) {
        if (a.pinned != b.pinned)
            return a.pinned;
        return a.copiedAt > b.copiedAt;
    });
    return list;
}

int ClipboardController::pinnedCount() const
{
    return int(std::count_if(m_entries.cbegin(), m_entries.cend(), [](const ClipboardEntry &e) { return e.pinned; }));
}

bool ClipboardController::hasUnpinned() const
{
    return std::any_of(m_entries.cbegin(), m_entries.cend(), [](const ClipboardEntry &e) { return !e.pinned; });
}

void ClipboardController::record(const QString &text)
{
    // Recorded over the stored history once it is read.
    if (m_loading) {
        m_copiedWhileLoading << text;
        return;
    }
    // The whole recording is one assignment: the history is published and written once.
    // Canonically equivalent texts are the same text; each kept text's NFC is worked out once.
    const QString normal = nfc(text);
    bool pinned = false;
    QList<ClipboardEntry> kept;
    kept.reserve(m_entries.size() + 1);
    kept << ClipboardEntry {};
    QHash<QUuid, std::pair<QString, QString>> normals;
    normals.reserve(m_entries.size() + 1);
    bool found = false;
    for (const ClipboardEntry &entry : std::as_const(m_entries)) {
        const auto known = m_normal.constFind(entry.id);
        const QString entryNormal
            = known != m_normal.cend() && known->first.isSharedWith(entry.text) ? known->second : nfc(entry.text);
        if (entry.text == text || entryNormal == normal) {
            if (!found)
                pinned = entry.pinned;
            found = true;
        } else {
            kept << entry;
            normals.insert(entry.id, {entry.text, entryNormal});
        }
    }
    ClipboardEntry &entry = kept.first();
    entry.id = QUuid::createUuid();
    entry.text = text;
    entry.copiedAt = WallClock::current();
    entry.pinned = pinned;
    normals.insert(entry.id, {entry.text, normal});
    m_normal = std::move(normals);
    setEntries(trimmed(kept));
}

QList<ClipboardEntry> ClipboardController::trimmed(QList<ClipboardEntry> kept)
{
    const qint64 limit = std::clamp<qint64>(Settings::shared().clipboardHistoryLimit(), 1, kMostEntries);
    qsizetype excess = kept.size() - limit;
    for (qsizetype i = kept.size() - 1; i >= 0 && excess > 0; --i) {
        if (!kept.at(i).pinned) {
            kept.removeAt(i);
            --excess;
        }
    }
    return kept;
}

void ClipboardController::trim()
{
    QList<ClipboardEntry> kept = trimmed(m_entries);
    if (kept.size() != m_entries.size())
        setEntries(kept);
}

void ClipboardController::copyBack(const ClipboardEntry &entry)
{
    Pasteboard &board = pasteboard();
    board.setString(entry.text);
    // Our own write is not a copy to record again.
    m_lastChangeCount = board.changeCount();
    record(entry.text);
    Haptics::alignment();
}

void ClipboardController::togglePin(const ClipboardEntry &entry)
{
    if (m_loading)
        return;
    const auto it
        = std::find_if(m_entries.cbegin(), m_entries.cend(), [&](const ClipboardEntry &e) { return e.id == entry.id; });
    if (it == m_entries.cend())
        return;
    if (!it->pinned && pinnedCount() >= kMostPinned) {
        emit pinRefused(pinLimitText());
        return;
    }
    QList<ClipboardEntry> list = m_entries;
    ClipboardEntry &changed = list[it - m_entries.cbegin()];
    changed.pinned = !changed.pinned;
    const bool unpinned = !changed.pinned;
    setEntries(list);
    if (unpinned)
        trim();
    Haptics::alignment();
}

KeptNotice::ListWords ClipboardController::listWords()
{
    return {QStringLiteral("clipboard history"), QStringLiteral("clipboard entries"), kMaxCharacters};
}

QString ClipboardController::notice() const
{
    return KeptNotice::listNotice(m_store, listWords());
}

QString ClipboardController::pinLimitText()
{
    return QStringLiteral("Up to %1 entries stay pinned. Unpin one to pin this.").arg(kMostPinned);
}

void ClipboardController::remove(const ClipboardEntry &entry)
{
    // Nothing shown can be acted on while the history is read.
    if (m_loading)
        return;
    QList<ClipboardEntry> list = m_entries;
    list.removeIf([&](const ClipboardEntry &e) { return e.id == entry.id; });
    setEntries(list);
    Haptics::alignment();
}

void ClipboardController::clear()
{
    if (m_loading)
        return;
    QList<ClipboardEntry> list = m_entries;
    list.removeIf([](const ClipboardEntry &e) { return !e.pinned; });
    setEntries(list);
    Haptics::alignment();
}

void ClipboardController::clearIncludingPinned()
{
    setEntries({});
    Haptics::alignment();
}
