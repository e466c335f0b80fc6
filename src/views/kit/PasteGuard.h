// The one way text is pasted into the program's text fields (line fields, editors, spin boxes
// and editable pop-ups, in every window and dialog): the paste keys, the middle button, the
// context menu's Paste and the Edit menu's. Qt's own paste asks the clipboard's owner on the
// main thread and waits for it (and crashes when the owner never answers); here the text is
// read through the pasteboard's reader off the main thread and inserted, as plain text, once it
// arrived. Nothing is inserted when nothing arrived; a copy that could not be read is told.
// Keys that come for the field while its paste is read are held, and act once it has landed or
// been given up, as if they came after it.
// Text dragged from another program onto a field is taken on the types it offers and read the
// same way once dropped.
#pragma once

#include "platform/Pasteboard.h"

class QWidget;

namespace PasteGuard {

// Watches every event of the application (once) and reads every paste and drop through
// `reader`, which outlives its use here; a later call only changes the reader.
void install(Pasteboard &reader);

// The text field that `widget` is or edits for (a line field, an editor's viewport, a spin
// box's or pop-up's own field); nothing for other widgets.
QWidget *textField(QWidget *widget);

// Pastes into the field `widget` is or edits for, at its cursor, once the text arrives; false
// when it is no field that takes text, or before install().
bool paste(QWidget *widget, Pasteboard::Selection which = Pasteboard::Selection::Clipboard);

} // namespace PasteGuard
