// One entry of the clipboard tab: a pin button, the text on one line, and under the pointer a
// remove button. A click elsewhere on the row puts the text back on the clipboard; a secondary
// click offers Copy, Pin or Unpin, and Remove.
#pragma once

#include "services/ClipboardEntry.h"
#include "views/kit/Animator.h"
#include "views/kit/RowLayout.h"

#include <QWidget>

class ClipboardController;
class StyledButton;

class ClipboardRow : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kPaddingHPt = 8;
    static constexpr qreal kPaddingVPt = 4;
    static constexpr qreal kSpacingPt = 7;
    static constexpr qreal kCornerRadiusPt = 7;
    static constexpr qreal kTextSizePt = 12;
    static constexpr qreal kPinSizePt = 11;
    static constexpr qreal kRemoveSizePt = 12;
    static constexpr qsizetype kTooltipCharacters = 400;
    // The most of an entry's one-line preview a row measures and draws: wider than any row,
    // however narrow its letters, so that a long copy costs what a line does.
    static constexpr qsizetype kPreviewLength = 512;
    static constexpr qint64 kHoverFadeMs = 120;
    static constexpr qreal kSpacerMinPt = 4;
    // Which part of a narrow row gives way first (RowLayout); the text is never left out.
    static constexpr int kRemoveImportance = 1;
    static constexpr int kPinImportance = 2;

    ClipboardRow(const ClipboardEntry &entry, ClipboardController &clipboard, QWidget *parent = nullptr);

    const ClipboardEntry &entry() const { return m_entry; }
    bool isHovering() const { return m_hovering; }
    // How far the hover fill has faded in, 0…1.
    qreal hoverProgress() const { return m_hover.value(); }
    void setHovering(bool hovering);
    // The text (cut at 400 characters), a blank line, its size and when it was copied.
    QString tooltip() const;
    StyledButton *pinButton() const { return m_pin; }
    StyledButton *removeButton() const { return m_remove; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QList<RowLayout::Part> parts() const;
    QList<RowLayout::Placed> placed() const;
    void layoutButtons();
    void followPointer();
    QRectF textRect() const;

    ClipboardEntry m_entry;
    ClipboardController &m_clipboard;
    // Measured once: the row is made again for a changed entry.
    QString m_preview;
    qreal m_previewWidth = 0;
    qreal m_previewLeast = 0;
    StyledButton *m_pin = nullptr;
    StyledButton *m_remove = nullptr;
    bool m_hovering = false;
    Animator m_hover {0};
};
