// A button whose look comes from a ButtonStyle: it tracks hover and press, hands them to
// the style and lets the style decide its size and hit area. It can replace a changed
// symbol with the replace effect.
#pragma once

#include "views/kit/ButtonLabel.h"
#include "views/kit/ButtonStyle.h"

#include <QAbstractButton>
#include <memory>

class SymbolReplaceTransition;

class StyledButton : public QAbstractButton
{
    Q_OBJECT

public:
    StyledButton(const ButtonLabel &label, std::unique_ptr<ButtonStyle> style, QWidget *parent = nullptr);
    ~StyledButton() override;

    const ButtonLabel &label() const { return m_label; }
    void setLabel(const ButtonLabel &label);
    // Off at first; when on, a label whose symbol changes plays the replace effect (a new
    // text or colour with the same symbol still redraws at once).
    void setReplaceTransition(bool on);
    // The running effect's state; nullptr while the effect is off.
    const SymbolReplaceTransition *replaceTransition() const { return m_replace.get(); }
    ButtonStyle &buttonStyle() const { return *m_style; }
    ButtonState state() const { return m_state; }
    // For a button that moves or is made under a still pointer (a row of a list): its hover
    // follows where the pointer is (HoverTracking), not only the pointer's crossings.
    void followPointer();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    void changeEvent(QEvent *event) override;

private:
    void setHovering(bool hovering);
    void setPressed(bool pressed);

    ButtonLabel m_label;
    std::unique_ptr<ButtonStyle> m_style;
    ButtonState m_state;
    std::unique_ptr<SymbolReplaceTransition> m_replace;
    std::shared_ptr<const ButtonLabel> m_outgoing;
};
