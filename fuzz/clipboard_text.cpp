// Whatever text another program puts on the clipboard, as the clipboard history takes it in:
// trimmed and cut, recorded without duplicates, shown on one line, stored and read back. An
// odd first byte also offers a password manager's "secret" hint, which must keep it out; its
// second bit marks the text as only the start of the copy, never recorded as if it were whole.
#include "FuzzSetup.h"
#include "core/JsonWriter.h"
#include "core/Scheduler.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"
#include "services/ClipboardController.h"
#include "services/Settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <cstdlib>

namespace {

class FuzzPasteboard final : public Pasteboard
{
public:
    qint64 count = 0;
    QStringList offered;
    QString text;
    bool whole = true;
    qint64 changeCount() override { return count; }
    bool isStringWhole() override { return whole; }
    void readText(Selection, QObject *, TextRead done) override { done(text, Reading::Whole); }
    QStringList types() override { return offered; }
    QByteArray data(const QString &type) override
    {
        return type == QLatin1String(ClipboardController::kPasswordManagerHintType) ? QByteArray("secret")
                                                                                    : QByteArray();
    }
    std::optional<QString> string() override { return text; }
    void setString(const QString &value) override
    {
        text = value;
        ++count;
    }
};

void expect(bool holds)
{
    if (!holds)
        std::abort();
}

} // namespace

QB_FUZZ_TARGET({
    static FuzzPasteboard &board = *[] {
        // Made before the shared controllers, so it is gone only after them at exit.
        (void)Scheduler::shared();
        Settings::setPersistenceSuspended(true);
        auto layer = std::make_unique<FuzzPasteboard>();
        FuzzPasteboard *kept = layer.get();
        Platform::shared().install<Pasteboard>(std::move(layer));
        Settings::shared().setShowClipboard(true);
        return kept;
    }();
    ClipboardController &history = ClipboardController::shared();
    const bool secret = !input.isEmpty() && (input.at(0) & 1);
    board.offered = QStringList(QStringLiteral("text/plain"));
    if (secret)
        board.offered << QString::fromLatin1(ClipboardController::kPasswordManagerHintType);
    board.text = QString::fromUtf8(input.mid(1));
    board.whole = input.isEmpty() || !(input.at(0) & 2);
    ++board.count;
    const QList<ClipboardEntry> before = history.entries();
    history.pollPasteboard();
    const std::optional<QString> kept = ClipboardController::keptText(board.text, board.whole);
    if (secret || !kept) {
        expect(history.entries() == before);
        return 0;
    }
    expect(!history.entries().isEmpty());
    const ClipboardEntry &newest = history.entries().constFirst();
    expect(newest.text == *kept && newest.text.size() <= ClipboardEntry::kMaxTextLength);
    // Only a start that reaches past the cut is recorded from a copy that did not arrive whole.
    expect(board.whole || board.text.trimmed().startsWith(newest.text));
    (void)newest.shapeText();
    (void)newest.preview();
    (void)history.sorted();
    JsonWriter writer;
    newest.write(writer);
    const auto stored = ClipboardEntry::read(QJsonDocument::fromJson("[" + writer.text() + "]").array().at(0));
    expect(stored && stored->text == newest.text);
})
