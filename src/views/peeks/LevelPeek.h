// The volume peek: the speaker symbol for the level left of the camera housing and a level
// bar right of it. A new level while it shows updates it in place, the symbol changing with
// the replace effect.
#pragma once

#include "views/notch/UpdatablePeek.h"
#include "views/peeks/CutoutPeek.h"

class NotchViewModel;
class SymbolView;

class LevelPeek : public CutoutPeek, public UpdatablePeek
{
    Q_OBJECT

public:
    static constexpr qreal kPadding = 12;
    static constexpr qreal kSymbolSize = 13;
    static constexpr qreal kSymbolFrameWidth = 22;
    static constexpr QSizeF kBarSize {96, 5};
    static constexpr qreal kMinimumFill = 4;

    LevelPeek(NotchViewModel &vm, float level, bool muted, QWidget *parent = nullptr);

    // Compared as 32-bit floats, as the level arrives.
    static QString symbol(float level, bool muted);
    // The filled width of the bar: never below 4, and not held at the bar's end.
    static qreal fillWidth(float level, bool muted);

    void setLevel(float level, bool muted);
    void showActivity(const LiveActivity &activity) override;

    SymbolView *symbolView() const { return m_symbol; }
    qreal shownFill() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    class Bar;

    SymbolView *m_symbol;
    Bar *m_bar;
};
