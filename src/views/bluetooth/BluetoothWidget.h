// The Nook's Bluetooth tab: a header with the title and a one-line status, then the radio-off
// or no-devices state, or the paired devices, one row each, in a list whose end fades out.
// Rows are made only for the devices a person can reach soon, a batch more on scrolling.
#pragma once

#include "views/kit/Animator.h"

#include <QHash>
#include <QWidget>
#include <memory>

class BluetoothController;
class BluetoothDeviceRow;
class NotchViewModel;
class RenderableScrollView;
class RowBatches;

class BluetoothWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kPaddingPt = 6;
    static constexpr qreal kHeaderHeightPt = 16;
    static constexpr qreal kStackSpacingPt = 4;
    static constexpr qreal kRowSpacingPt = 1;
    static constexpr qreal kFadeHeightPt = 14;
    static constexpr Spring kReorderSpring {0.32, 0.86};

    explicit BluetoothWidget(NotchViewModel &vm, QWidget *parent = nullptr);

    // The header's status line.
    static QString status(const BluetoothController &bluetooth);
    QString status() const;
    enum class Content { off, empty, list };
    Content content() const;
    // The two texts of an empty state.
    QString emptyTitle() const;
    QString emptyDetail() const;
    QList<BluetoothDeviceRow *> rows() const;
    // As wide as the header needs for its title and the radio's state whole; the row of tabs
    // gives it that. An error in the state's place is cut to that room rather than widening it.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void sync();
    // Sets each row's place in the list order; `animated` slides moved rows there.
    void layoutRows(bool animated);
    void placeRows();
    QRectF contentRect() const;
    // The status the radio and the devices give, without an error.
    static QString stateStatus(const BluetoothController &bluetooth);
    // Tells the row of tabs when the header's need changed.
    void checkNeed();

    BluetoothController &m_bluetooth;
    RenderableScrollView *m_scroll = nullptr;
    QWidget *m_column = nullptr;
    RowBatches *m_batches = nullptr;
    QHash<QString, BluetoothDeviceRow *> m_rows;
    // The rows made, in the list's order.
    QList<BluetoothDeviceRow *> m_ordered;
    QHash<QString, std::shared_ptr<Animator>> m_rowY;
    int m_need = -1;
};
