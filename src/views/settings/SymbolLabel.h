// A label of a symbol and a short text in one colour, as a row's trailing status.
#pragma once

#include <QColor>
#include <QWidget>

class KitLabel;
class SymbolView;

class SymbolLabel : public QWidget
{
    Q_OBJECT

public:
    SymbolLabel(const QString &symbol, const QString &text, const QColor &color, QWidget *parent = nullptr);

    QString text() const;
    QColor color() const;

private:
    SymbolView *m_symbol;
    KitLabel *m_text;
};
