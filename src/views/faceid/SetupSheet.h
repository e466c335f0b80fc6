// The face-unlock setup screens shown as a sheet over a window.
#pragma once

class QDialog;
class QWidget;

namespace SetupSheet {

// A window-modal dialog over `parent` holding `view` at its own size, deleted once closed;
// already open when returned.
QDialog *present(QWidget *parent, QWidget *view);

} // namespace SetupSheet
