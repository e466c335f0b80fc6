// The Nook's one scratch note: its text, stored under "scratchNote" 0.4 s after the last
// change and at once on flush or when the program quits, its summary line, copy and clear.
#pragma once

#include "core/SharedInstance.h"
#include "core/TaskSlot.h"

#include <QObject>
#include <QString>

class NotesController : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotesController)

public:
    static constexpr auto kKey = "scratchNote";
    static constexpr qint64 kSaveDelayMs = 400;
    // The most the note keeps, in UTF-16 code units (so at most as many characters): some forty
    // pages, yet a small part of what the preferences file holds, and a note the Nook lays out
    // on each opening without a wait, even as one paragraph.
    static constexpr qsizetype kMaxLength = 100'000;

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

private:
    friend class SharedInstance<NotesController>;
    NotesController();

    void scheduleSave();
    static void write(const QString &text);

    QString m_text;
    TaskSlot m_saveTask;
};
