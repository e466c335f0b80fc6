// What a styled button shows: a text, a symbol, or something its user draws. Styles that
// set the font and colour pass them in; the others use the label's own.
#pragma once

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QSizeF>
#include <QString>
#include <functional>
#include <memory>

struct ButtonLabel
{
    QString text;
    // The symbol shown. A drawn label may name its symbol too, so that a button can tell
    // when its symbol changes.
    QString symbol;
    qreal symbolPointSize = 13;
    std::function<void(QPainter &, const QRectF &)> draw;
    QSizeF drawSize;
    QFont font;
    QColor color = Qt::white;
    // Set by a StyledButton on the label it hands its style while it replaces its symbol: the
    // label going out and how far the replace has come (0…1). paint() then draws both.
    std::shared_ptr<const ButtonLabel> outgoing;
    qreal replaceProgress = 1;

    static ButtonLabel ofText(const QString &text, const QFont &font = {}, const QColor &color = Qt::white);
    static ButtonLabel ofSymbol(const QString &symbol, qreal pointSize, const QColor &color = Qt::white);

    QSizeF naturalSize(const QFont *fontOverride = nullptr) const;
    void paint(QPainter &painter, const QRectF &rect, const QFont *fontOverride = nullptr,
        const QColor *colorOverride = nullptr) const;
};
