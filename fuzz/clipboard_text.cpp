// Whatever text another program puts on the clipboard, as the clipboard history takes it in:
// trimmed and cut, recorded without duplicates, shown on one line, stored and read back. An
// odd first byte also offers a password manager's "secret" hint, which must keep it out.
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
    qint64 changeCount() override { return count; }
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
    ++board.count;
    const QList<ClipboardEntry> before = history.entries();
    history.pollPasteboard();
    if (secret || board.text.trimmed().isEmpty()) {
        expect(history.entries() == before);
        return 0;
    }
    expect(!history.entries().isEmpty());
    const ClipboardEntry &newest = history.entries().constFirst();
    (void)newest.shapeText();
    (void)newest.preview();
    (void)history.sorted();
    JsonWriter writer;
    newest.write(writer);
    const auto stored = ClipboardEntry::read(QJsonDocument::fromJson("[" + writer.text() + "]").array().at(0));
    expect(stored && stored->text == newest.text);
})
