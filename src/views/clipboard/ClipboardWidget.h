// The Nook's clipboard tab: a header with the title, the pin count and a clear button, then
// the history (pinned first, then the latest) one row each, or an empty state.
#pragma once

#include <QWidget>

class ClipboardController;
class ClipboardRow;
class NotchViewModel;
class RenderableScrollView;
class RowBatches;
class StyledButton;
class KitLabel;

class ClipboardWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kPaddingPt = 6;
    static constexpr qreal kHeaderHeightPt = 18;
    static constexpr qreal kStackSpacingPt = 6;
    static constexpr qreal kRowSpacingPt = 3;

    explicit ClipboardWidget(NotchViewModel &vm, QWidget *parent = nullptr);

    QList<ClipboardRow *> rows() const { return m_rows; }
    StyledButton *clearButton() const { return m_clear; }
    // What the history has to say (entries shortened, where they are kept whole); hidden when nothing.
    KitLabel *notice() const { return m_notice; }
    bool showsEmptyState() const;
    bool showsPinBadge() const;
    QRectF pinBadgeRect() const;
    // As wide as the header's title needs to show whole; the row of tabs gives it that.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void sync();
    void layoutParts();
    QRectF headerRect() const;
    QRectF bodyRect() const;
    // Where the title's room ends, and where the pin badge's does (left of the trash button).
    qreal titleRight() const;
    qreal badgeRight() const;
    static qreal leastTitleWidth();
    bool hasRoomForClear() const;
    qreal pinBadgeWidth() const;

    ClipboardController &m_clipboard;
    StyledButton *m_clear = nullptr;
    KitLabel *m_notice = nullptr;
    RenderableScrollView *m_scroll = nullptr;
    RowBatches *m_batches = nullptr;
    QWidget *m_column = nullptr;
    QList<ClipboardRow *> m_rows;
};
