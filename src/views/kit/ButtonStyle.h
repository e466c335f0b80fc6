// The look and feel of a StyledButton: sizes it around its label, draws it for the current
// hover, press and enabled state, and animates between states. One instance per button.
#pragma once

#include "views/kit/ButtonLabel.h"

#include <QRectF>
#include <functional>

struct ButtonState
{
    bool hovering = false;
    bool pressed = false;
    bool enabled = true;
};

class ButtonStyle
{
public:
    virtual ~ButtonStyle() = default;

    // The style asks for a redraw through this (set by the button).
    void setUpdate(std::function<void()> update) { m_update = std::move(update); }

    virtual QSizeF sizeFor(const ButtonLabel &label) const = 0;
    virtual void paint(QPainter &painter, const QRectF &rect, const ButtonLabel &label, const ButtonState &state) = 0;
    virtual bool hitTest(const QRectF &rect, QPointF point) const { return rect.contains(point); }

    // State changes, for styles that animate them.
    virtual void hoveringChanged(bool hovering) { }
    virtual void pressedChanged(bool pressed) { }

protected:
    void requestUpdate() const
    {
        if (m_update)
            m_update();
    }

private:
    std::function<void()> m_update;
};
