// One file of the tray: its picture (or the "doc" placeholder) with a remove button while
// hovered, and its short name below. Double click opens it, dragging offers it elsewhere
// (it stays in the tray), and its menu opens, shows in its folder or removes it.
#pragma once

#include "services/TrayItem.h"
#include "views/kit/Animator.h"

#include <QFontMetricsF>
#include <QPointF>
#include <QWidget>

class StyledButton;
class TrayController;

class TrayChip : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kSpacingPt = 4;
    static constexpr qreal kSideExtraPt = 20;
    static constexpr qreal kCornerFraction = 0.15;
    static constexpr qreal kPlaceholderFraction = 0.34;
    static constexpr qreal kRemoveSymbolPt = 14;
    static constexpr qreal kRemoveOffsetPt = 5;
    static constexpr qreal kRemoveSmallestScale = 0.00001;
    static constexpr qreal kLabelFontPt = 10;
    static constexpr qint64 kHoverMs = 120;
    // Longer tails after the last dot are words of the name, not an extension.
    static constexpr qsizetype kLongestExtension = 8;

    TrayChip(const TrayItem &item, TrayController &tray, qreal thumb, qreal label, QWidget *parent = nullptr);

    const TrayItem &item() const { return m_item; }
    void setItem(const TrayItem &item);
    void setSizes(qreal thumb, qreal label);
    // Above the picture, room for the remove button that sticks out past its corner.
    QSizeF chipSize() const { return {m_thumb + kSideExtraPt, kRemoveOffsetPt + m_thumb + kSpacingPt + m_label}; }
    // The square the picture fills, in the chip's coordinates.
    QRectF pictureRect() const;
    bool isHovering() const { return m_hovering; }
    StyledButton *removeButton() const { return m_remove; }

    // A name in up to two lines of `width`: the first ends at a word or before a dot, the
    // second is cut in its middle and keeps the extension.
    static QStringList labelLines(const QString &name, const QFontMetricsF &metrics, qreal width);
    static QString elideKeepingExtension(const QString &text, const QFontMetricsF &metrics, qreal width);

    // The menu's entries, as the context menu shows them.
    QMenu *makeMenu(QWidget *parent);
    void open() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void setHovering(bool hovering);
    void placeRemoveButton();
    void dragOut();

    TrayItem m_item;
    TrayController &m_tray;
    qreal m_thumb;
    qreal m_label;
    bool m_hovering = false;
    Animator m_hover {0};
    StyledButton *m_remove = nullptr;
    std::optional<QPointF> m_pressAt;
};
