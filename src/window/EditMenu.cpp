#include "window/EditMenu.h"

#include "views/kit/PasteGuard.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

namespace EditMenu {
namespace {

struct Entry
{
    const char *title;
    // The slot of Qt's text fields that does the same (undo(), cut(), ...).
    const char *slot;
    QKeySequence keys;
};

// No target: like a first-responder action, each entry reaches the focused field, when it
// has that operation.
void sendToFocus(const char *slot)
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return;
    // A paste reads the clipboard the program's own way, never through the field's paste().
    if (qstrcmp(slot, "paste") == 0) {
        (void)PasteGuard::paste(focus);
        return;
    }
    const QByteArray signature = QByteArray(slot) + "()";
    if (focus->metaObject()->indexOfMethod(signature.constData()) < 0)
        return;
    QMetaObject::invokeMethod(focus, slot);
}

} // namespace

std::unique_ptr<QMenuBar> build()
{
    auto bar = std::make_unique<QMenuBar>();
    // The application's own menu, empty.
    bar->addMenu(new QMenu(QString(), bar.get()));

    auto *edit = new QMenu(QStringLiteral("Edit"), bar.get());
    const Entry entries[] = {
        {"Undo", "undo", QKeySequence(Qt::CTRL | Qt::Key_Z)},
        {"Redo", "redo", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
        {nullptr, nullptr, {}},
        {"Cut", "cut", QKeySequence(Qt::CTRL | Qt::Key_X)},
        {"Copy", "copy", QKeySequence(Qt::CTRL | Qt::Key_C)},
        {"Paste", "paste", QKeySequence(Qt::CTRL | Qt::Key_V)},
        {"Select All", "selectAll", QKeySequence(Qt::CTRL | Qt::Key_A)},
    };
    for (const Entry &entry : entries) {
        if (!entry.title) {
            edit->addSeparator();
            continue;
        }
        QAction *action = edit->addAction(QString::fromLatin1(entry.title));
        action->setShortcut(entry.keys);
        const char *slot = entry.slot;
        QObject::connect(action, &QAction::triggered, action, [slot] { sendToFocus(slot); });
    }
    bar->addMenu(edit);
    return bar;
}

QString keyText(const QAction &action)
{
    return action.shortcut().toString(QKeySequence::PortableText);
}

QString report(const QMenuBar *bar)
{
    QStringList lines;
    if (bar) {
        for (const QAction *item : bar->actions()) {
            const QMenu *submenu = item->menu();
            if (!submenu)
                continue;
            for (const QAction *entry : submenu->actions()) {
                const QString keys = keyText(*entry);
                if (!keys.isEmpty())
                    lines << entry->text() + QLatin1Char(' ') + keys;
            }
        }
    }
    if (lines.isEmpty())
        return QStringLiteral("no key equivalents in main menu");
    return lines.join(QLatin1Char('\n'));
}

} // namespace EditMenu
