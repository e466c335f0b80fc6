// The Nook's one scratch note: its text, stored under "scratchNote" 0.4 s after the last
// change and at once on flush or when the program quits, its summary line, copy and clear.
#pragma once

#include "core/SharedInstance.h"
#include "core/TaskSlot.h"
#include "services/StoredKeys.h"

#include <QObject>
#include <QString>
#include <optional>

class NotesController : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotesController)

public:
    static constexpr auto kKey = StoredKeys::kNote.key.data();
    static constexpr qint64 kSaveDelayMs = 400;
    // The most the note keeps, in UTF-16 code units (so at most as many characters).
    static constexpr qsizetype kMaxLength = StoredKeys::kNote.maxUnits;

    static NotesController &shared() { return SharedInstance<NotesController>::get(); }
    static void resetSharedForTesting() { SharedInstance<NotesController>::resetForTesting(); }

    const QString &text() const { return m_text; }
    // Publishes the text and arms the delayed save. A text longer than kMaxLength keeps its
    // start.
    void setText(const QString &text);

    // The note holds all it keeps: more would be left out.
    bool isFull() const { return m_text.size() >= kMaxLength; }
    // Said under the note while it isFull().
    static QString fullNotice();
    // Said under the note in place of its summary: that the note cannot be saved, why and what
    // makes room; that a stored note was shortened and where it is kept whole; that it is full.
    // Empty when there is nothing to say.
    QString notice() const;

    // Runs of characters between white space and line breaks.
    int wordCount() const;
    // "Empty", "1 character", "4 characters", "2 words · 9 characters"; characters are
    // grapheme clusters.
    QString summary() const;

    // Puts the note on the clipboard; an empty note does nothing.
    void copyAll();
    // Empties the note and stores it at once; an empty note does nothing.
    void clear();
    // Stores the note now in place of the pending delayed save.
    void flush();

    bool isSavePending() const { return m_saveTask.isPending(); }

Q_SIGNALS:
    void willChange();
    void textChanged();
    void noticeChanged();

private:
    friend class SharedInstance<NotesController>;
    NotesController();

    void scheduleSave();
    // Stores the text; false when the preferences hold it in memory only.
    bool write(const QString &text);
    void setNotSaved(std::optional<QString> why);
    // Says why the note is not saved when the last write left it in memory only.
    void tellNotSaved();

    QString m_text;
    // Where a stored note longer than the limit is kept whole, or why it could not be (the
    // stored note is then never written over).
    std::optional<QString> m_keptAs;
    std::optional<QString> m_notKept;
    // Why the last write did not reach the file.
    std::optional<QString> m_notSaved;
    TaskSlot m_saveTask;
};
