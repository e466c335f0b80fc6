// One symbol at a point size in a colour, as a widget of the symbol's square. It can replace
// a changed symbol with the replace effect (SymbolReplaceTransition).
#pragma once

#include <QWidget>
#include <memory>

class SymbolReplaceTransition;

class SymbolView : public QWidget
{
    Q_OBJECT

public:
    SymbolView(const QString &symbol, qreal pointSize, const QColor &color, QWidget *parent = nullptr);
    ~SymbolView() override;

    QString symbol() const { return m_symbol; }
    QColor color() const { return m_color; }
    void setSymbol(const QString &symbol, const QColor &color);

    // Off at first; when on, a change of symbol plays the replace effect (a change of colour
    // alone still redraws at once).
    void setReplaceTransition(bool on);
    // The running effect's state; nullptr while the effect is off.
    const SymbolReplaceTransition *replaceTransition() const { return m_replace.get(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    qreal m_pointSize;
    QColor m_color;
    QColor m_outgoingColor;
    std::unique_ptr<SymbolReplaceTransition> m_replace;
};
