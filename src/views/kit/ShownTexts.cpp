/*
 * Gathers texts in two passes and then cleans them: first what PaintCapture records from drawing
 * the root, then what the root and its descendants hold in their properties. Everything goes
 * unfiltered into one list, so the steps before the last need not care about empty or repeated
 * strings.
 */
#include "views/kit/ShownTexts.h"

#include "views/kit/PaintCapture.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QWidget>

namespace {

void addActions(const QList<QAction *> &actions, QStringList &out)
{
    // QAction::toolTip() falls back on the action's text when none was set, so the same words
    // often come twice here; of() drops the repeat.
    for (const QAction *action : actions)
        out << action->text() << action->toolTip();
}

} // namespace

namespace ShownTexts {

QStringList of(QWidget &root)
{
    QStringList found;
    for (const PaintCapture::Text &text : PaintCapture::of(root, true).texts)
        found << text.text;

    // findChildren() leaves out the widget it is called on, so the root is put in first.
    QList<QWidget *> widgets {&root};
    widgets << root.findChildren<QWidget *>();
    for (const QWidget *widget : widgets) {
        found << widget->toolTip() << widget->accessibleName() << widget->accessibleDescription();
        if (const auto *label = qobject_cast<const QLabel *>(widget))
            found << label->text();
        if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
            found << button->text();
        if (const auto *line = qobject_cast<const QLineEdit *>(widget))
            found << line->placeholderText();
        if (const auto *combo = qobject_cast<const QComboBox *>(widget)) {
            for (int i = 0; i < combo->count(); ++i)
                found << combo->itemText(i);
        }
        addActions(widget->actions(), found);
    }

    QStringList texts;
    // The set only answers whether a text came before; the list keeps the order of first
    // appearance.
    QSet<QString> seen;
    for (QString text : std::as_const(found)) {
        // Painted paragraphs keep their line and paragraph separators.
        text.replace(QChar::LineSeparator, QLatin1Char(' ')).replace(QChar::ParagraphSeparator, QLatin1Char(' '));
        text = text.simplified();
        if (!text.isEmpty() && !seen.contains(text)) {
            seen.insert(text);
            texts << text;
        }
    }
    return texts;
}

} // namespace ShownTexts
