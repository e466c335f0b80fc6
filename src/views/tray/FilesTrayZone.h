// The tray tab's framed drop zone: a dashed frame that lights up while a drag is over it,
// the header (title, count, Share pill, empty-tray button) and either the hint or the
// row of chips, newest first. Only the chips in and near the view exist: a tray of
// thousands of files costs what a screenful does.
#pragma once

#include "views/kit/Animator.h"

#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWidget>

class AirDropButton;
class NotchViewModel;
class RenderableScrollView;
class StyledButton;
class TrayChip;
class TrayController;

class FilesTrayZone : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kRadiusPt = 20;
    static constexpr qreal kPadXPt = 14;
    static constexpr qreal kPadYPt = 9;
    static constexpr qreal kSpacingPt = 6;
    static constexpr qreal kHeaderHeightPt = 20;
    static constexpr qreal kLabelPt = 26;
    static constexpr qreal kChipSpacingPt = 10;
    static constexpr qint64 kTargetMs = 150;

    explicit FilesTrayZone(NotchViewModel &vm, QWidget *parent = nullptr);
    ~FilesTrayZone() override;

    // The picture side for a content height: H − 26 − 4, within 34…58.
    static qreal thumbFor(qreal contentHeight);

    bool isTargeted() const { return m_targeted; }
    // The chips that exist now (those in and near the view), in the items' order.
    QList<TrayChip *> chips() const;
    AirDropButton *airDropButton() const { return m_airDrop; }
    StyledButton *trashButton() const { return m_trash; }
    RenderableScrollView *scrollView() const { return m_scroll; }
    // Where the hint or the chips go.
    QRectF contentsRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void sync();
    void layoutContents();
    // Makes the chips for the items in and near the view, places them and lets the rest go.
    void placeChips();
    // From one chip's left edge to the next one's.
    int chipStride() const;
    void setTargeted(bool targeted);
    // A drag this zone takes at that point (not over the pill, not one of our own chips).
    bool takes(const QDropEvent &event) const;

    TrayController &m_tray;
    // Told which chips exist, so that only their pictures are made and kept (the controller may
    // go first in tests).
    QPointer<TrayController> m_thumbnailHold;
    AirDropButton *m_airDrop = nullptr;
    StyledButton *m_trash = nullptr;
    RenderableScrollView *m_scroll = nullptr;
    QWidget *m_row = nullptr;
    QHash<QUuid, TrayChip *> m_chips;
    // The items the chips in m_chips stand for: [m_first, m_first + m_chips.size()).
    qsizetype m_first = 0;
    bool m_targeted = false;
    Animator m_target {0};
};
