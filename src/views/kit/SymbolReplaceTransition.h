// The replace effect of a changing symbol: the outgoing glyph shrinks and fades out while the
// incoming one grows from half size and fades in, in place. It runs on the scheduler's frames
// (virtual time in tests); under the render flag a change shows its end at once.
#pragma once

#include "views/kit/Animator.h"

#include <QString>
#include <functional>
#include <memory>

class QPainter;
class QRectF;
class QWidget;

class SymbolReplaceTransition
{
    Q_DISABLE_COPY_MOVE(SymbolReplaceTransition)

public:
    static constexpr qint64 kDurationMs = 300;
    // The outgoing glyph shrinks to this scale; the incoming one grows from it.
    static constexpr qreal kSmallScale = 0.5;

    // How one glyph is drawn at a moment of the replace: scaled about its centre, faded.
    struct Look
    {
        qreal scale = 1;
        qreal opacity = 1;
    };

    explicit SymbolReplaceTransition(Scheduler &scheduler = Scheduler::shared());

    // Switches a view's effect on (one showing `symbol`, repainting `view` on every frame)
    // or off; a view that has it on already keeps the one it has. True when it changed.
    static bool toggle(
        std::unique_ptr<SymbolReplaceTransition> &replace, bool on, QWidget &view, const QString &symbol);

    // Called on every frame of a replace (a widget passes its update()).
    void setOnFrame(std::function<void()> onFrame) { m_progress.setOnFrame(std::move(onFrame)); }

    // Shows `symbol`. A change from one symbol to another replaces it with the effect; the
    // same symbol again, or a change from or to no symbol, shows at once. A change back to the
    // symbol still going out reverses the running replace where it stands. True when a replace
    // runs afterwards.
    bool setSymbol(const QString &symbol);
    QString symbol() const { return m_symbol; }
    // The symbol going out while a replace runs; empty otherwise.
    QString outgoingSymbol() const { return isRunning() ? m_outgoing : QString(); }
    bool isRunning() const { return m_progress.isRunning() && m_progress.value() < 1; }
    // 0 as a replace starts, 1 at its end and whenever none runs.
    qreal progress() const { return isRunning() ? m_progress.value() : 1.0; }

    static Look outgoingLook(qreal progress);
    static Look incomingLook(qreal progress);
    // Runs `draw` with the painter scaled about the centre of `rect` and faded by `look`.
    static void paintWith(QPainter &painter, const QRectF &rect, const Look &look, const std::function<void()> &draw);

    // Paints the outgoing glyph (while a replace runs) and then the shown one, each under its
    // look; `draw(outgoing)` paints one of them unscaled in `rect`.
    void paint(QPainter &painter, const QRectF &rect, const std::function<void(bool outgoing)> &draw) const;

private:
    Animator m_progress;
    QString m_symbol;
    QString m_outgoing;
};
