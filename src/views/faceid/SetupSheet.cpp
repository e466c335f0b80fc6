/*
 * Wraps a ready-made view in a dialog that becomes its parent through the layout, so closing the
 * dialog deletes the view too.
 */
#include "views/faceid/SetupSheet.h"

#include <QDialog>
#include <QVBoxLayout>

namespace SetupSheet {

QDialog *present(QWidget *parent, QWidget *view)
{
    auto *dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(QStringLiteral("Set Up Face Unlock"));
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    // Keeps the dialog at its content's size hint, following later changes, and stops the user
    // resizing it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(view);
    dialog->open();
    return dialog;
}

} // namespace SetupSheet
