/*
 * Cross-fades two symbols on a single progress value that runs from 0 to 1. setSymbol decides
 * whether a change animates, reverses or shows at once, and paint turns the progress into a scale
 * and an opacity for each glyph. The caller draws the glyphs itself through a callback, so colours
 * and fonts stay outside.
 */
#include "views/kit/ScaleAbout.h"
#include "views/kit/SymbolReplaceTransition.h"

#include <QPainter>
#include <QRectF>
#include <QWidget>

SymbolReplaceTransition::SymbolReplaceTransition(Scheduler &scheduler)
    : m_progress(1, scheduler)
{
}

bool SymbolReplaceTransition::toggle(
    std::unique_ptr<SymbolReplaceTransition> &replace, bool on, QWidget &view, const QString &symbol)
{
    if (on == bool(replace))
        return false;
    if (!on) {
        replace.reset();
        view.update();
        return true;
    }
    replace = std::make_unique<SymbolReplaceTransition>();
    replace->setSymbol(symbol);
    // The view is captured by reference, so it must outlive the effect it holds.
    replace->setOnFrame([&view] { view.update(); });
    return true;
}

bool SymbolReplaceTransition::setSymbol(const QString &symbol)
{
    if (symbol == m_symbol)
        return isRunning();
    if (m_symbol.isEmpty() || symbol.isEmpty()) {
        m_symbol = symbol;
        m_outgoing.clear();
        m_progress.jumpTo(1);
        return false;
    }
    if (isRunning() && symbol == m_outgoing) {
        // Each glyph's look at 1 − p is the other's at p, so the swap draws the same frame.
        m_outgoing = m_symbol;
        m_symbol = symbol;
        m_progress.jumpTo(1 - m_progress.value());
    } else {
        // A third symbol arriving mid-run drops the glyph that was going out: with A giving way to
        // B, a change to C starts again from 0 with B outgoing.
        m_outgoing = m_symbol;
        m_symbol = symbol;
        m_progress.jumpTo(0);
    }
    m_progress.easeTo(1, Animator::easeOut(), kDurationMs);
    return isRunning();
}

SymbolReplaceTransition::Look SymbolReplaceTransition::outgoingLook(qreal progress)
{
    const qreal p = qBound(0.0, progress, 1.0);
    return {1 - (1 - kSmallScale) * p, 1 - p};
}

SymbolReplaceTransition::Look SymbolReplaceTransition::incomingLook(qreal progress)
{
    // At 0.3 the incoming look is scale 0.65 and opacity 0.3, the outgoing one 0.85 and 0.7.
    const qreal p = qBound(0.0, progress, 1.0);
    return {kSmallScale + (1 - kSmallScale) * p, p};
}

void SymbolReplaceTransition::paintWith(
    QPainter &painter, const QRectF &rect, const Look &look, const std::function<void()> &draw)
{
    if (look.opacity <= 0 || look.scale <= 0)
        return;
    painter.save();
    scaleAbout(painter, rect.center(), look.scale);
    // Multiplied, not set, so a fade already on the painter still applies.
    painter.setOpacity(painter.opacity() * look.opacity);
    draw();
    painter.restore();
}

void SymbolReplaceTransition::paint(
    QPainter &painter, const QRectF &rect, const std::function<void(bool outgoing)> &draw) const
{
    if (!isRunning()) {
        draw(false);
        return;
    }
    const qreal p = progress();
    paintWith(painter, rect, outgoingLook(p), [&] { draw(true); });
    paintWith(painter, rect, incomingLook(p), [&] { draw(false); });
}
