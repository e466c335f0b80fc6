#include "services/NotesController.h"

#include "core/Defaults.h"
#include "core/Graphemes.h"
#include "core/IcuFormat.h"
#include "core/KeptCopy.h"
#include "core/Log.h"
#include "core/Publish.h"
#include "services/Haptics.h"
#include "services/KeptNotice.h"
#include "services/Settings.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>

NotesController::NotesController()
{
    const QJsonValue stored = Defaults::standard().storedValue(QString::fromLatin1(kKey));
    // A note stored longer than the limit (by hand, or an older version) keeps its start here,
    // and is kept whole in a file before the shorter one is written over it.
    const QString whole = stored.isString() ? stored.toString() : QString();
    m_text = Graphemes::within(whole, kMaxLength);
    if (m_text.size() < whole.size()) {
        QString why;
        m_keptAs = KeptCopy::keep(QStringLiteral("Note"), QStringLiteral("txt"), whole.toUtf8(), &why);
        if (!m_keptAs)
            m_notKept = why;
        Log::failure(m_keptAs ? QStringLiteral("stored note of %1 characters shortened to %2; kept whole as %3")
                                    .arg(whole.size())
                                    .arg(m_text.size())
                                    .arg(*m_keptAs)
                              : QStringLiteral("stored note of %1 characters cannot be kept whole (%2); it is not "
                                               "written over")
                                    .arg(whole.size())
                                    .arg(why));
        KeptNotice::post(QStringLiteral("Your note was shortened"),
            QStringLiteral("The stored note held %1 characters; the notes tab keeps %2.")
                .arg(IcuFormat::number(double(whole.size()), QStringLiteral("#,##0")),
                    IcuFormat::number(double(kMaxLength), QStringLiteral("#,##0"))),
            m_keptAs, m_notKept);
    }
    // A note held back for the file's size goes along with the next write that has room for it
    // (another key's, once the user made room): then it is saved, and the notice says so.
    connect(&Defaults::standard(), &Defaults::unsavedChangesWritten, this, [this](const QStringList &keys) {
        if (keys.contains(QString::fromLatin1(kKey)))
            setNotSaved(std::nullopt);
    });
    // A write of a large file made off the main thread tells its failure once it ends.
    connect(&Defaults::standard(), &Defaults::writeFailed, this, &NotesController::tellNotSaved);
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
    m_saveTask.schedule(kSaveDelayMs, [this, text = m_text] {
        if (!Settings::persistenceSuspended())
            (void)write(text);
    });
}

void NotesController::flush()
{
    m_saveTask.cancel();
    if (Settings::persistenceSuspended())
        return;
    if (write(m_text)) {
        // While the program runs a large file is written off this thread: the note is not on
        // disk yet, and a failure is told when that write ends (tellNotSaved).
        if (!Defaults::standard().isWritingSoon())
            Log::trace(QStringLiteral("note written at quit: %1 characters").arg(m_text.size()));
        return;
    }
    // What the file cannot take is kept whole beside it, so the note is not lost with the process.
    QString why;
    const std::optional<QString> kept = m_notKept
        ? std::nullopt
        : KeptCopy::keep(QStringLiteral("Note"), QStringLiteral("txt"), m_text.toUtf8(), &why);
    Log::failure(
        QStringLiteral("note not written at quit (%1); %2")
            .arg(m_notSaved.value_or(m_notKept ? QStringLiteral("the stored note could not be kept whole")
                                               : QStringLiteral("the preferences cannot be written")),
                kept ? QStringLiteral("kept whole as %1").arg(*kept) : QStringLiteral("not kept elsewhere either")));
}

bool NotesController::write(const QString &text)
{
    // A stored note that could not be kept whole is never written over.
    if (m_notKept)
        return false;
    Defaults &store = Defaults::standard();
    const QString key = QString::fromLatin1(kKey);
    const bool written = store.setValue(key, text); // a failure is logged by the store
    if (written || store.isWaitingForLock())
        setNotSaved(std::nullopt);
    else
        tellNotSaved();
    return written;
}

void NotesController::tellNotSaved()
{
    const Defaults &store = Defaults::standard();
    const QString key = QString::fromLatin1(kKey);
    // A write that waits for another process's lock still comes; one of other keys failed alone.
    if (store.isWaitingForLock() || !store.unsavedKeys().contains(key))
        return;
    if (store.isHeldBack(key))
        setNotSaved(QStringLiteral("the settings file would be larger than %1 MiB").arg(Defaults::kMaxFileBytes >> 20));
    else
        setNotSaved(store.lastError());
}

void NotesController::setNotSaved(std::optional<QString> why)
{
    if (m_notSaved == why)
        return;
    m_notSaved = std::move(why);
    emit noticeChanged();
}

QString NotesController::notice() const
{
    if (m_notKept)
        return QStringLiteral("Shortened from a longer stored note that could not be kept whole (%1); changes are "
                              "not saved.")
            .arg(*m_notKept);
    if (m_notSaved) {
        const bool tooLarge = Defaults::standard().isHeldBack(QString::fromLatin1(kKey));
        return tooLarge ? QStringLiteral("Not saved: %1. Clearing the clipboard history or done to-dos makes room; "
                                         "at quit the note is kept in %2.")
                              .arg(*m_notSaved, KeptCopy::shown(KeptCopy::folder()))
                        : QStringLiteral("Not saved: %1.").arg(*m_notSaved);
    }
    if (m_keptAs)
        return QStringLiteral("Shortened to %1 characters; the whole note is kept in %2")
            .arg(IcuFormat::number(double(kMaxLength), QStringLiteral("#,##0")), KeptCopy::shown(*m_keptAs));
    return isFull() ? fullNotice() : QString();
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
