// The closed notch's content: nothing over the camera housing and at most one accessory,
// split into a view left of the housing and one right of it.
#pragma once

#include "model/NotchViewModel.h"

#include <QWidget>

class CutoutRow;

class ClosedView : public QWidget
{
    Q_OBJECT

public:
    // Which accessory shows, in order of precedence.
    enum class Accessory { none, unlockGlyphs, timer, sportsScore, media, battery, stockTicker };

    static constexpr qreal kPadding = 7; // left and right
    static constexpr qreal kArtworkInset = 13; // the artwork is the notch height less this
    static constexpr int kVisualizerBars = 4;
    static constexpr qreal kVisualizerHeight = 12;

    explicit ClosedView(NotchViewModel &vm, QWidget *parent = nullptr);

    Accessory accessory() const { return m_accessory; }
    CutoutRow &row() const { return *m_row; }
    // The accessory that applies to the view model's state now.
    static Accessory accessoryFor(const NotchViewModel &vm);

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    // Replaces both sides; in a view already shown they come and go with the row's spring.
    void rebuild(bool animated);
    void updateValues();

    NotchViewModel &m_vm;
    CutoutRow *m_row;
    Accessory m_accessory = Accessory::none;
};
