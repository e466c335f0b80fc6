/*
 * Joins Qt's button behaviour to a style object that does the measuring, drawing and hit testing.
 * Hover and press arrive as Qt events and signals, are stored in the button's state, passed to the
 * style, and followed by a repaint; the style can also ask for repaints itself through the
 * callback set in the constructor. While a symbol is being replaced, the previous label is kept
 * beside the new one so that the style can draw both.
 */
#include "views/kit/StyledButton.h"

#include "views/kit/FocusRing.h"
#include "views/kit/HoverTracking.h"
#include "views/kit/RowDimming.h"
#include "views/kit/SymbolReplaceTransition.h"

#include <QEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

StyledButton::StyledButton(const ButtonLabel &label, std::unique_ptr<ButtonStyle> style, QWidget *parent)
    : QAbstractButton(parent)
    , m_label(label)
    , m_style(std::move(style))
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Qt sends HoverEnter and HoverLeave, which event() relies on, only to widgets with this
    // attribute.
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    FocusRing::watchInput();
    FocusRing::drawsItself(*this);
    setText(label.text);
    m_style->setUpdate([this] { update(); });
    m_state.enabled = isEnabled();
    connect(this, &QAbstractButton::pressed, this, [this] { setPressed(true); });
    // QAbstractButton also emits released() when a held pointer is dragged off the hit area, so
    // the pressed look ends there too, without a click.
    connect(this, &QAbstractButton::released, this, [this] { setPressed(false); });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Defined here because the header only declares SymbolReplaceTransition, and the unique_ptr needs
// the full type to delete it.
StyledButton::~StyledButton() = default;

void StyledButton::setReplaceTransition(bool on)
{
    if (SymbolReplaceTransition::toggle(m_replace, on, *this, m_label.symbol))
        m_outgoing.reset();
}

void StyledButton::setLabel(const ButtonLabel &label)
{
    if (m_replace && label.symbol != m_label.symbol) {
        // The old label has to be copied before m_label is overwritten below. If setSymbol()
        // returns false, the copy is dropped and paintEvent() draws just the new label.
        m_outgoing = std::make_shared<const ButtonLabel>(m_label);
        if (!m_replace->setSymbol(label.symbol))
            m_outgoing.reset();
    }
    m_label = label;
    setText(label.text);
    updateGeometry();
    update();
}

QSize StyledButton::sizeHint() const
{
    const QSizeF size = m_style->sizeFor(m_label);
    // Rounded up, so a style 80.2 wide gets 81 pixels instead of being squeezed.
    return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
}

void StyledButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Centred in whatever the layout gave us, and no wider: a squeezed style fits its label in.
    const QSizeF size(std::min(m_style->sizeFor(m_label).width(), qreal(width())), m_style->sizeFor(m_label).height());
    const QRectF rect(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    if (m_replace && m_replace->isRunning() && m_outgoing) {
        // The progress and the outgoing label go into a copy, so m_label stays the plain label
        // that label() returns and sizeFor() measures.
        ButtonLabel shown = m_label;
        shown.outgoing = m_outgoing;
        shown.replaceProgress = m_replace->progress();
        m_style->paint(painter, rect, shown, m_state);
    } else {
        m_style->paint(painter, rect, m_label, m_state);
    }
    if (FocusRing::isShown(*this))
        FocusRing::paint(painter, FocusRing::around(rect, rect.height() / 2));
}

void StyledButton::followPointer()
{
    HoverTracking::follow(*this, [this](bool hovering) { setHovering(hovering); });
}

bool StyledButton::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
        setHovering(true);
        break;
    case QEvent::HoverLeave:
        setHovering(false);
        break;
    default:
        break;
    }
    return QAbstractButton::event(event);
}

bool StyledButton::hitButton(const QPoint &pos) const
{
    // The style judges the point against its own centred rectangle, not the whole widget, which a
    // layout may have made larger.
    const QSizeF size = m_style->sizeFor(m_label);
    const QRectF rect(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    return m_style->hitTest(rect, pos);
}

void StyledButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange) {
        // A disabled row dims the button with its texts; the button's own look would dim it twice.
        m_state.enabled = isEnabled() || RowDimming::dimmedByRow(*this);
        update();
    }
    QAbstractButton::changeEvent(event);
}

void StyledButton::setHovering(bool hovering)
{
    // Both event() and followPointer() can report the same hover; the style hears only real
    // changes, so its animation is not started again by a repeat.
    if (m_state.hovering == hovering)
        return;
    m_state.hovering = hovering;
    m_style->hoveringChanged(hovering);
    update();
}

void StyledButton::setPressed(bool pressed)
{
    if (m_state.pressed == pressed)
        return;
    m_state.pressed = pressed;
    m_style->pressedChanged(pressed);
    update();
}
