// The plain text fields of the Nook's tabs: no frame or background of their own (the tab
// draws the rounded field behind), the kit's font and colours, an optional placeholder.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace NookTextField {

QLineEdit *lineEdit(
    const QFont &font, const QColor &text, const QString &placeholder, const QColor &placeholderColor, QWidget *parent);
// A multi-line editor whose document margin lines its text up with a placeholder drawn
// `kTextEditInset` points further in.
QPlainTextEdit *textEdit(const QFont &font, const QColor &text, QWidget *parent);

inline constexpr qreal kTextEditInset = 4;

} // namespace NookTextField
