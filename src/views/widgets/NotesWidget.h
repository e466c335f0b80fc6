// The Nook's quick note: a plain-text editor over a rounded field with a placeholder while
// the note is empty, the summary line underneath, and copy and clear buttons while the
// pointer is over a non-empty note. Hiding the tab stores the note at once.
#pragma once

#include "views/kit/Animator.h"

#include <QWidget>
#include <utility>

class KitLabel;
class NotchViewModel;
class NotesController;
class QPlainTextEdit;
class StyledButton;

class NotesWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kSpacing = 4;
    static constexpr qreal kCornerRadius = 10;
    static constexpr qreal kFieldFill = 0.06; // grey level
    static constexpr qreal kPlaceholderX = 10;
    static constexpr qreal kPlaceholderY = 8;
    static constexpr qreal kEditorX = 6;
    static constexpr qreal kEditorY = 4;
    static constexpr qreal kTextPt = 12;
    static constexpr qreal kFooterHeight = 12;
    static constexpr qreal kFooterPaddingX = 4;
    static constexpr qreal kFooterSpacing = 6;
    static constexpr qreal kFooterMinGap = 2; // the flexible space between the count and the buttons
    static constexpr qreal kFooterPt = 9.5;
    static constexpr qint64 kHoverFadeMs = 120;

    static const QString &placeholder();

    explicit NotesWidget(NotchViewModel &vm, QWidget *parent = nullptr);
    ~NotesWidget() override;

    bool isHovering() const { return m_hovering; }
    void setHovering(bool hovering);
    // Under the render flag there is no editor.
    QPlainTextEdit *editor() const { return m_editor; }
    KitLabel *summary() const { return m_summary; }
    StyledButton *copyButton() const { return m_copy; }
    StyledButton *clearButton() const { return m_clear; }
    QRectF noteRect() const;
    // The buttons show (or are on their way in).
    bool showsButtons() const;
    // Every word of the note fits on a line of the editor. When one does not, the note at rest
    // is drawn wrapped between words with that word's line cut with "…", rather than broken
    // inside the word; the editor comes back while it has the keyboard.
    bool wordsFit() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showEditor(bool shown);
    // The editor is given the note only once it shows: laying out a long note is what opening
    // the Nook would otherwise wait for.
    void fillEditor();
    void refresh();
    void layoutChildren();
    void applyButtonOpacity();
    // The paragraphs from `position` to `added` characters after it keep their shaped glyphs.
    void keepGlyphs(int position, int added);
    // Cuts what was just entered so that the note stays within its limit.
    void keepWithinLimit();

    NotesController &m_notes;
    QPlainTextEdit *m_editor = nullptr;
    KitLabel *m_summary = nullptr;
    StyledButton *m_copy = nullptr;
    StyledButton *m_clear = nullptr;
    bool m_hovering = false;
    bool m_editorFilled = false;
    // The note as the editor last held it: read back from the editor only when it changes.
    QString m_inEditor;
    // Where the editor's last change put text, and how much.
    std::pair<int, int> m_lastEntry {0, 0};
    Animator m_buttons {0};
};
