// One symbol at a point size in a colour, as a widget of the symbol's square.
#pragma once

#include <QWidget>

class SymbolView : public QWidget
{
    Q_OBJECT

public:
    SymbolView(const QString &symbol, qreal pointSize, const QColor &color, QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }
    QColor color() const { return m_color; }
    void setSymbol(const QString &symbol, const QColor &color);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    qreal m_pointSize;
    QColor m_color;
};
