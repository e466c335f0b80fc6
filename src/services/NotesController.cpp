#include "services/NotesController.h"

#include "core/Defaults.h"
#include "core/Graphemes.h"
#include "core/IcuFormat.h"
#include "core/Log.h"
#include "core/Publish.h"
#include "services/Haptics.h"
#include "services/Settings.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>

NotesController::NotesController()
{
    const QJsonValue stored = Defaults::standard().storedValue(QString::fromLatin1(kKey));
    // A note stored longer than the limit (by hand, or an older version) keeps its start.
    m_text = stored.isString() ? Graphemes::within(stored.toString(), kMaxLength) : QString();
    // The loaded note is written back like any change.
    scheduleSave();
    if (QCoreApplication *application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &NotesController::flush);
}

void NotesController::setText(const QString &text)
{
    const bool wasFull = isFull();
    publish(*this, m_text, text.size() > kMaxLength ? Graphemes::within(text, kMaxLength) : text,
        &NotesController::textChanged);
    if (isFull() != wasFull)
        Log::info(isFull() ? QStringLiteral("note full at %1 characters").arg(kMaxLength)
                           : QStringLiteral("note below its limit again"));
    // The length only: the note is the user's.
    Log::trace(QStringLiteral("note changed: %1 characters").arg(m_text.size()));
    scheduleSave();
}

QString NotesController::fullNotice()
{
    return QStringLiteral("Note full: %1 characters")
        .arg(IcuFormat::number(double(kMaxLength), QStringLiteral("#,##0")));
}

void NotesController::scheduleSave()
{
    // The text as it is now: a later change arms a save of its own.
    m_saveTask.schedule(kSaveDelayMs, [text = m_text] {
        if (!Settings::persistenceSuspended())
            write(text);
    });
}

void NotesController::flush()
{
    m_saveTask.cancel();
    if (Settings::persistenceSuspended())
        return;
    write(m_text);
    Log::trace(QStringLiteral("note written at quit: %1 characters").arg(m_text.size()));
}

void NotesController::write(const QString &text)
{
    (void)Defaults::standard().setValue(QString::fromLatin1(kKey), text); // a failure is logged by the store
}

int NotesController::wordCount() const
{
    int words = 0;
    bool inWord = false;
    for (const QChar c : m_text) {
        const bool space = c.isSpace();
        if (!space && !inWord)
            ++words;
        inWord = !space;
    }
    return words;
}

QString NotesController::summary() const
{
    if (m_text.isEmpty())
        return QStringLiteral("Empty");
    const qsizetype characters = Graphemes::count(m_text);
    const int words = wordCount();
    if (words > 1)
        return QStringLiteral("%1 words · %2 characters").arg(words).arg(characters);
    return characters == 1 ? QStringLiteral("1 character") : QStringLiteral("%1 characters").arg(characters);
}

void NotesController::copyAll()
{
    if (m_text.isEmpty())
        return;
    // Only a GUI application has a clipboard.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        QClipboard *clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(m_text);
    }
    Haptics::alignment();
}

void NotesController::clear()
{
    if (m_text.isEmpty())
        return;
    setText(QString());
    flush();
    Haptics::levelChange();
}
