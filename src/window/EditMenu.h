// The application's main menu: an empty application menu and an Edit menu whose entries
// carry the usual editing keys and act on whichever text field has the focus. The program
// has no main window, so the bar is never shown; it is the menu the menu report reads.
#pragma once

#include <QString>
#include <memory>

class QAction;
class QMenuBar;

namespace EditMenu {

// Undo, Redo, a separator, Cut, Copy, Paste and Select All, each with its key.
std::unique_ptr<QMenuBar> build();

// The keys of an entry as a Linux desktop writes them ("Ctrl+Shift+Z"); empty when the
// entry has none.
QString keyText(const QAction &action);

// One line "Title keys" ("Undo Ctrl+Z") per entry with keys in each submenu of the bar, in
// menu order; "no key equivalents in main menu" when there is none (or no bar).
QString report(const QMenuBar *bar);

} // namespace EditMenu
