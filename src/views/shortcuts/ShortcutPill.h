// One pinned shortcut in the shortcuts tab: a rounded pill with a state glyph, the name and,
// after a failure or for a pin the library lacks, a subtitle. A click runs the shortcut, or
// stops it while it runs.
#pragma once

#include "services/ShortcutsService.h"
#include "views/kit/Animator.h"
#include "views/kit/StyledButton.h"

class Spinner;

class ShortcutPill : public StyledButton
{
    Q_OBJECT

public:
    static constexpr qreal kCornerRadiusPt = 15;
    static constexpr qreal kPaddingHPt = 12;
    static constexpr qreal kPaddingVPt = 9;
    static constexpr qreal kPaddingVWithSubtitlePt = 7;
    static constexpr qreal kSpacingPt = 7;
    static constexpr qreal kGlyphWidthPt = 14;
    static constexpr qreal kNameSizePt = 13;
    static constexpr qreal kSubtitleSizePt = 10;
    static constexpr qreal kSpinnerSidePt = 20 * 0.62;
    static constexpr qint64 kHoverFadeMs = 140;

    ShortcutPill(const QString &name, const ShortcutRunState &state, bool isMissing, std::function<void()> run,
        std::function<void()> stop, QWidget *parent = nullptr);

    const QString &name() const { return m_name; }
    void setState(const ShortcutRunState &state, bool isMissing);
    const ShortcutRunState &runState() const { return m_state; }
    // The subtitle shown under the name; empty when there is none.
    QString subtitle() const;
    QString helpText() const;
    // The symbol drawn as the glyph; empty while the spinner stands there.
    QString glyph() const;
    Spinner *spinner() const { return m_spinner; }
    // The height the pill takes at a width.
    int heightFor(int width) const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void refresh();
    void paintPill(QPainter &painter, const QRectF &rect) const;
    qreal textWidth(qreal width) const;
    QRectF glyphRect() const;

    QString m_name;
    ShortcutRunState m_state;
    bool m_isMissing = false;
    std::function<void()> m_run;
    std::function<void()> m_stop;
    Spinner *m_spinner = nullptr;
    Animator m_hover {0};
    bool m_wasHovering = false;
};
