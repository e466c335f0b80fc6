#include "services/ClipboardController.h"

#include "core/Graphemes.h"
#include "core/JsonWriter.h"
#include "core/Publish.h"
#include "core/WallClock.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"
#include "services/Haptics.h"
#include "services/KeptNotice.h"
#include "services/Settings.h"

#include <QJsonObject>
#include <algorithm>

namespace {

Pasteboard &pasteboard()
{
    return Platform::shared().get<Pasteboard>();
}

// Canonically equivalent texts are the same text; `normal` is `b` in NFC, made once for a
// whole history.
bool sameText(const QString &a, const QString &b, const QString &normal)
{
    return a == b || a.normalized(QString::NormalizationForm_C) == normal;
}

} // namespace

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
    if (!whole && text.size() <= ClipboardEntry::kMaxTextLength + 1
        && Graphemes::count(text) <= kMaxCharacters + 1)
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
    publish(*this, m_entries, entries, &ClipboardController::entriesChanged);
    save();
}

void ClipboardController::load()
{
    const auto loaded = m_store.load<ClipboardEntry>(
        &ClipboardEntry::read, [](const QJsonValue &element, const ClipboardEntry &entry) {
            return element.toObject().value(QLatin1String("text")).toString().size() != entry.text.size();
        });
    if (!loaded)
        return;
    KeptNotice::postForList(m_store, loaded->cut, listWords());
    // Nothing readable at all: the stored value stays until the next change keeps it aside.
    if (loaded->damaged && loaded->items.isEmpty())
        return;
    setEntries(loaded->items);
    // A history kept longer than the limit (a lowered limit, an older version) is cut as it loads.
    trim();
}

void ClipboardController::save()
{
    if (Settings::persistenceSuspended())
        return;
    // The compact array of the entries' objects, each written once while it is unchanged.
    QHash<QUuid, Written> written;
    written.reserve(m_entries.size());
    QByteArrayList pieces;
    pieces.reserve(m_entries.size());
    qsizetype size = 2;
    for (const ClipboardEntry &entry : std::as_const(m_entries)) {
        const auto it = m_written.constFind(entry.id);
        QByteArray piece;
        if (it != m_written.cend() && it->entry == entry) {
            piece = it->json;
        } else {
            JsonWriter writer;
            entry.write(writer);
            piece = writer.take();
        }
        size += piece.size() + 1;
        pieces << piece;
        written.insert(entry.id, Written {entry, piece});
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
    m_written = std::move(written);
    (void)m_store.save(json); // a failure is logged by the store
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
    // The whole recording is one assignment: the history is published and written once.
    const QString normal = text.normalized(QString::NormalizationForm_C);
    bool pinned = false;
    QList<ClipboardEntry> kept;
    kept.reserve(m_entries.size() + 1);
    kept << ClipboardEntry {};
    bool found = false;
    for (const ClipboardEntry &entry : std::as_const(m_entries)) {
        if (sameText(entry.text, text, normal)) {
            if (!found)
                pinned = entry.pinned;
            found = true;
        } else {
            kept << entry;
        }
    }
    ClipboardEntry &entry = kept.first();
    entry.id = QUuid::createUuid();
    entry.text = text;
    entry.copiedAt = WallClock::current();
    entry.pinned = pinned;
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
    QList<ClipboardEntry> list = m_entries;
    list.removeIf([&](const ClipboardEntry &e) { return e.id == entry.id; });
    setEntries(list);
    Haptics::alignment();
}

void ClipboardController::clear()
{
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
