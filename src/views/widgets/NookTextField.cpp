/*
 * Creates bare Qt editors that let whatever the parent paints show through. Both factories strip
 * the frame, set the font and finish with applyColours, which clears the backgrounds through the
 * palette. The parent owns the returned widget.
 */
#include "views/widgets/NookTextField.h"

#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

// The selection in the accent's blue, the caret white: readable on the black notch.
void applyColours(QWidget *field, const QColor &text, const QColor &placeholder)
{
    QPalette palette = field->palette();
    // Every group is set, so the field keeps its colours when its window is inactive or the field
    // is disabled.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base, Qt::transparent);
        palette.setColor(group, QPalette::Window, Qt::transparent);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::PlaceholderText, placeholder);
        palette.setColor(group, QPalette::Highlight, QColor(20, 132, 251, 150));
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    field->setPalette(palette);
    field->setAutoFillBackground(false);
    field->setAttribute(Qt::WA_TranslucentBackground);
}

} // namespace

namespace NookTextField {

QLineEdit *lineEdit(
    const QFont &font, const QColor &text, const QString &placeholder, const QColor &placeholderColor, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setFrame(false);
    field->setFont(font);
    field->setPlaceholderText(placeholder);
    field->setTextMargins(0, 0, 0, 0);
    applyColours(field, text, placeholderColor);
    return field;
}

QPlainTextEdit *textEdit(const QFont &font, const QColor &text, QWidget *parent)
{
    auto *editor = new QPlainTextEdit(parent);
    editor->setFrameShape(QFrame::NoFrame);
    editor->setFont(font);
    editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor->document()->setDocumentMargin(kTextEditInset);
    // Tab types a tab character here instead of moving the focus on.
    editor->setTabChangesFocus(false);
    // No placeholder text is set on this editor, so the text colour simply fills that argument.
    applyColours(editor, text, text);
    // The viewport is a widget of its own, so its background fill is turned off separately.
    editor->viewport()->setAutoFillBackground(false);
    return editor;
}

} // namespace NookTextField
