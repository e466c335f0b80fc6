// The window-snap peek: the five snap layouts side by side, each a thumbnail of its zones
// with its caption underneath. Every zone is a cell; the view model's highlight lights one,
// a click commits that zone, and every cell's frame goes to the view model for the pointer
// poll's hit test.
#pragma once

#include "core/SnapLayouts.h"
#include "model/NotchViewModel.h"

#include <QHash>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class Animator;

// Where the picker reports its cells: a widget above it and the point of that widget taken as
// the origin (the notch shape's top-left corner), handed down by the view that owns both.
struct SnapPickerSpace
{
    const QWidget *widget = nullptr;
    std::function<QPointF()> origin;
};

class SnapTemplateThumb : public QWidget
{
    Q_OBJECT

public:
    using Tap = std::function<void(const SnapZoneRef &)>;

    static constexpr qreal kCellGap = 1.5; // each inner edge; neighbours are 3 pt apart
    static constexpr qreal kCellRadius = 5;
    static constexpr qint64 kHighlightMs = 120;

    // With `reportsFrames` false and no `onTap` it is a still preview of the layout.
    SnapTemplateThumb(SnapTemplate layout, std::optional<SnapZoneRef> highlight, bool reportsFrames, Tap onTap,
        QWidget *parent = nullptr);
    ~SnapTemplateThumb() override;

    SnapTemplate layout() const { return m_layout; }
    bool reportsFrames() const { return m_reportsFrames; }
    void setHighlight(const std::optional<SnapZoneRef> &highlight);

    // The cell of a zone in a thumbnail of `size`, in the thumbnail's own coordinates.
    static QRectF cellRect(const SnapZone &zone, QSizeF size);
    QRectF cellRect(const SnapZone &zone) const { return cellRect(zone, QSizeF(size())); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    SnapTemplate m_layout;
    std::optional<SnapZoneRef> m_highlight;
    bool m_reportsFrames;
    Tap m_onTap;
    // Per zone id: 0 plain, 1 highlighted.
    QHash<QString, std::shared_ptr<Animator>> m_lit;
};

class SnapPickerPeek : public QWidget
{
    Q_OBJECT

public:
    static constexpr QSize kThumbSize {84, 48};
    static constexpr qreal kRowTopBelowNotch = 12;
    static constexpr qreal kItemSpacing = 12;
    static constexpr qreal kRowPadding = 18; // left and right
    static constexpr qreal kCaptionSpacing = 6;
    static constexpr qreal kCaptionPt = 11;
    static constexpr qreal kBottomSpace = 12;
    // 5 × 84 + 4 × 12 + 2 × 18
    static constexpr qreal kRowWidth = 504;

    // Without a space the cells are reported in the window's coordinates.
    explicit SnapPickerPeek(NotchViewModel &vm, SnapPickerSpace space = {}, QWidget *parent = nullptr);

    const QList<SnapTemplateThumb *> &thumbs() const { return m_thumbs; }
    // Every cell's frame in the notch panel's space (the shape's top-left corner, y down).
    QHash<SnapZoneRef, QRectF> cellFrames() const;

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();
    void report();

    NotchViewModel &m_vm;
    SnapPickerSpace m_space;
    QList<SnapTemplateThumb *> m_thumbs;
    QList<QWidget *> m_captions;
    QHash<SnapZoneRef, QRectF> m_reported;
};
