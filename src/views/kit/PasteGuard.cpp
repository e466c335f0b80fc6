#include "views/kit/PasteGuard.h"

#include "core/Graphemes.h"
#include "core/Log.h"
#include "views/kit/NookMenu.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QToolTip>
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace PasteGuard {
namespace {

// The reader every paste and drop goes through, given by whoever installs the guard.
Pasteboard *s_reader = nullptr;

bool isEditable(const QWidget *field)
{
    if (const auto *line = qobject_cast<const QLineEdit *>(field))
        return !line->isReadOnly() && line->isEnabled();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(field))
        return !plain->isReadOnly() && plain->isEnabled();
    if (const auto *rich = qobject_cast<const QTextEdit *>(field))
        return !rich->isReadOnly() && rich->isEnabled();
    return false;
}

// How many more characters (UTF-16 code units) the field takes once the selection is replaced:
// a line field's maximum length, an editor's "maxLength" property; nothing without a limit.
std::optional<qsizetype> room(QWidget *field)
{
    if (auto *line = qobject_cast<QLineEdit *>(field))
        return std::max<qsizetype>(0, line->maxLength() - line->text().size() + line->selectedText().size());
    const QVariant limit = field->property("maxLength");
    if (!limit.isValid())
        return std::nullopt;
    qsizetype length = 0;
    qsizetype selected = 0;
    if (auto *plain = qobject_cast<QPlainTextEdit *>(field)) {
        length = plain->document()->characterCount() - 1;
        selected = plain->textCursor().selectionEnd() - plain->textCursor().selectionStart();
    } else if (auto *rich = qobject_cast<QTextEdit *>(field)) {
        length = rich->document()->characterCount() - 1;
        selected = rich->textCursor().selectionEnd() - rich->textCursor().selectionStart();
    }
    return std::max<qsizetype>(0, limit.toLongLong() - length + selected);
}

// A word under the field, where the paste went.
void tell(QWidget *field, const QString &words)
{
    QToolTip::showText(field->mapToGlobal(QPoint(0, field->height())), words, field);
}

void insert(QWidget *field, QString text, Pasteboard::Reading reading)
{
    // A paste longer than the field takes keeps its start, and the field says so where it is.
    if (const std::optional<qsizetype> left = room(field); left && text.size() > *left) {
        text = Graphemes::within(text, *left);
        tell(field, QStringLiteral("Only part of the paste fits here; the rest was left out."));
    } else if (reading == Pasteboard::Reading::Start) {
        tell(field, QStringLiteral("The copy is too large to paste whole; only its start was pasted."));
    }
    if (auto *line = qobject_cast<QLineEdit *>(field))
        line->insert(text);
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(field))
        plain->insertPlainText(text);
    else if (auto *rich = qobject_cast<QTextEdit *>(field))
        rich->insertPlainText(text);
}

// The editor whose viewport `widget` is: mouse and menu events land on the viewport.
QWidget *editorOfViewport(QWidget *widget)
{
    QWidget *parent = widget->parentWidget();
    if (auto *plain = qobject_cast<QPlainTextEdit *>(parent); plain && plain->viewport() == widget)
        return plain;
    if (auto *rich = qobject_cast<QTextEdit *>(parent); rich && rich->viewport() == widget)
        return rich;
    return nullptr;
}

// Whether the field takes drops at all (an editor hears them through its viewport).
bool acceptsDrops(QWidget *field)
{
    if (auto *plain = qobject_cast<QPlainTextEdit *>(field))
        return plain->acceptDrops() || plain->viewport()->acceptDrops();
    if (auto *rich = qobject_cast<QTextEdit *>(field))
        return rich->acceptDrops() || rich->viewport()->acceptDrops();
    return field->acceptDrops();
}

// Moves the cursor where the middle button was let go, as Qt's own middle-button paste does.
void placeCursor(QWidget *field, QWidget *clicked, const QPoint &at)
{
    if (auto *line = qobject_cast<QLineEdit *>(field)) {
        line->deselect();
        line->setCursorPosition(line->cursorPositionAt(clicked->mapTo(line, at)));
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(field)) {
        plain->setTextCursor(plain->cursorForPosition(clicked->mapTo(plain->viewport(), at)));
    } else if (auto *rich = qobject_cast<QTextEdit *>(field)) {
        rich->setTextCursor(rich->cursorForPosition(clicked->mapTo(rich->viewport(), at)));
    }
}

// A field whose paste is being read, and the keys that came for it meanwhile: a paste is one
// event of the field's input, so the keys typed after it act once it has landed or been given
// up, as if they came after it.
struct Held
{
    QPointer<QObject> receiver;
    std::unique_ptr<QEvent> event;
};
struct Pending
{
    QPointer<QWidget> field;
    int readings = 0;
    std::vector<Held> held;
};

std::vector<Pending> &pendings()
{
    static std::vector<Pending> s_pendings;
    return s_pendings;
}

Pending *pendingOf(QWidget *field)
{
    std::vector<Pending> &all = pendings();
    std::erase_if(all, [](const Pending &pending) { return !pending.field; });
    const auto it = std::find_if(all.begin(), all.end(), [field](const Pending &p) { return p.field == field; });
    return it == all.end() ? nullptr : &*it;
}

// One reading of the field's paste has ended: once none is left, the keys held act, in order,
// until one of them starts another paste (the rest then wait for that one).
void release(QWidget *field)
{
    Pending *pending = pendingOf(field);
    if (!pending || --pending->readings > 0)
        return;
    std::vector<Held> held = std::move(pending->held);
    std::erase_if(pendings(), [field](const Pending &p) { return p.field == field; });
    for (auto it = held.begin(); it != held.end(); ++it) {
        if (Pending *again = pendingOf(field)) {
            std::move(it, held.end(), std::back_inserter(again->held));
            return;
        }
        if (it->receiver)
            QCoreApplication::sendEvent(it->receiver, it->event.get());
    }
}

struct FieldState
{
    bool undo = false;
    bool redo = false;
    bool selection = false;
    bool empty = true;
    bool revealed = true;
};

FieldState stateOf(QWidget *field)
{
    FieldState state;
    if (auto *line = qobject_cast<QLineEdit *>(field)) {
        state = {line->isUndoAvailable(), line->isRedoAvailable(), line->hasSelectedText(), line->text().isEmpty(),
            line->echoMode() == QLineEdit::Normal};
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(field)) {
        const QTextDocument *document = plain->document();
        state = {document->isUndoAvailable(), document->isRedoAvailable(), plain->textCursor().hasSelection(),
            document->isEmpty(), true};
    } else if (auto *rich = qobject_cast<QTextEdit *>(field)) {
        const QTextDocument *document = rich->document();
        state = {document->isUndoAvailable(), document->isRedoAvailable(), rich->textCursor().hasSelection(),
            document->isEmpty(), true};
    }
    return state;
}

void removeSelection(QWidget *field)
{
    if (auto *line = qobject_cast<QLineEdit *>(field)) {
        line->del();
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(field)) {
        QTextCursor cursor = plain->textCursor();
        cursor.removeSelectedText();
        plain->setTextCursor(cursor);
    } else if (auto *rich = qobject_cast<QTextEdit *>(field)) {
        QTextCursor cursor = rich->textCursor();
        cursor.removeSelectedText();
        rich->setTextCursor(cursor);
    }
}

// The field's usual menu, built without asking the clipboard what it holds (Qt's own asks, to
// enable its Paste, and waits for the owner as a paste does).
void showMenu(QWidget *field, const QPoint &globalPos)
{
    // Held by the field, so that the notch stays open while a Nook field's menu is up.
    QMenu *menu = NookMenu::make(field);
    menu->setObjectName(QStringLiteral("fieldMenu"));
    const FieldState state = stateOf(field);
    const QPointer<QWidget> target(field);
    const auto add = [&](const QString &title, QKeySequence::StandardKey keys, bool enabled, auto act) {
        QAction *action = menu->addAction(title);
        action->setShortcut(QKeySequence(keys));
        action->setEnabled(enabled);
        QObject::connect(action, &QAction::triggered, field, [target, act] {
            if (target)
                act(target.data());
        });
    };
    add(QStringLiteral("Undo"), QKeySequence::Undo, state.undo,
        [](QWidget *f) { QMetaObject::invokeMethod(f, "undo"); });
    add(QStringLiteral("Redo"), QKeySequence::Redo, state.redo,
        [](QWidget *f) { QMetaObject::invokeMethod(f, "redo"); });
    menu->addSeparator();
    add(QStringLiteral("Cut"), QKeySequence::Cut, state.selection && state.revealed,
        [](QWidget *f) { QMetaObject::invokeMethod(f, "cut"); });
    add(QStringLiteral("Copy"), QKeySequence::Copy, state.selection && state.revealed,
        [](QWidget *f) { QMetaObject::invokeMethod(f, "copy"); });
    add(QStringLiteral("Paste"), QKeySequence::Paste, true, [](QWidget *f) { (void)paste(f); });
    add(QStringLiteral("Delete"), QKeySequence::Delete, state.selection, &removeSelection);
    menu->addSeparator();
    add(QStringLiteral("Select All"), QKeySequence::SelectAll, !state.empty,
        [](QWidget *f) { QMetaObject::invokeMethod(f, "selectAll"); });
    NookMenu::popUp(menu, globalPos);
}

// Text dragged from another program: the field takes it when it offers plain text (Qt's own
// fields ask the source for the text itself as the drag passes, and wait for it), and inserts
// it where it was dropped once it has been read off the main thread. A drag of this program's
// own is the field's as ever.
bool drag(QWidget *field, QWidget *target, QDropEvent *event)
{
    if (event->source() || !event->mimeData() || !acceptsDrops(field))
        return false;
    if (!event->mimeData()->hasFormat(QStringLiteral("text/plain"))) {
        event->ignore();
        return true;
    }
    event->acceptProposedAction();
    if (event->type() != QEvent::Drop)
        return true;
    placeCursor(field, target, event->position().toPoint());
    const QPointer<QWidget> into(field);
    s_reader->readDrop(*event, field->window()->windowHandle(), {QStringLiteral("text/plain")}, field,
        [into](const QHash<QString, QByteArray> &data) {
            // The source refused, went, or kept silent past the reading's deadline.
            if (data.isEmpty())
                Log::trace(QStringLiteral("drop: the source handed nothing over"));
            const QString text = QString::fromUtf8(data.value(QStringLiteral("text/plain")));
            if (!into || !isEditable(into))
                return;
            if (text.isEmpty())
                tell(into,
                    QStringLiteral(
                        "The dropped text could not be read: the program it came from did not hand it over."));
            else
                insert(into, text, Pasteboard::Reading::Whole);
        });
    return true;
}

bool isKey(QEvent::Type type)
{
    return type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride;
}

class Filter final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::ContextMenu:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            break;
        default:
            return false;
        }
        auto *widget = qobject_cast<QWidget *>(watched);
        QWidget *field = widget ? textField(widget) : nullptr;
        if (field && isKey(event->type())) {
            if (Pending *pending = pendingOf(field)) {
                // Taken here, so that no shortcut acts on it before the paste lands either.
                if (event->type() == QEvent::ShortcutOverride) {
                    event->accept();
                    return true;
                }
                pending->held.push_back({watched, std::unique_ptr<QEvent>(event->clone())});
                return true;
            }
        }
        if (!field || !isEditable(field))
            return false;
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return drag(field, widget, static_cast<QDropEvent *>(event));
        case QEvent::KeyPress:
            if (!static_cast<QKeyEvent *>(event)->matches(QKeySequence::Paste))
                return false;
            (void)paste(field);
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            return static_cast<QMouseEvent *>(event)->button() == Qt::MiddleButton;
        case QEvent::MouseButtonRelease: {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() != Qt::MiddleButton)
                return false;
            placeCursor(field, widget, mouse->position().toPoint());
            (void)paste(field, Pasteboard::Selection::Primary);
            return true;
        }
        case QEvent::ContextMenu: {
            // A field with a menu of its own (or none) keeps it.
            const QWidget *owner = editorOfViewport(widget) ? widget->parentWidget() : widget;
            if (owner->contextMenuPolicy() != Qt::DefaultContextMenu)
                return false;
            showMenu(field, static_cast<QContextMenuEvent *>(event)->globalPos());
            return true;
        }
        default:
            return false;
        }
    }
};

} // namespace

void install(Pasteboard &reader)
{
    s_reader = &reader;
    static QPointer<Filter> s_filter;
    if (s_filter || !qApp)
        return;
    s_filter = new Filter(qApp);
    qApp->installEventFilter(s_filter);
}

QWidget *textField(QWidget *widget)
{
    if (!widget)
        return nullptr;
    if (qobject_cast<QLineEdit *>(widget) || qobject_cast<QPlainTextEdit *>(widget)
        || qobject_cast<QTextEdit *>(widget))
        return widget;
    if (QWidget *editor = editorOfViewport(widget))
        return editor;
    if (auto *combo = qobject_cast<QComboBox *>(widget))
        return combo->lineEdit();
    if (qobject_cast<QAbstractSpinBox *>(widget))
        return widget->findChild<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly);
    return nullptr;
}

bool paste(QWidget *widget, Pasteboard::Selection which)
{
    QWidget *field = textField(widget);
    if (!field || !isEditable(field) || !s_reader)
        return false;
    const QPointer<QWidget> target(field);
    if (Pending *pending = pendingOf(field))
        ++pending->readings;
    else
        pendings().push_back({field, 1, {}});
    s_reader->readText(which, field, [target](const std::optional<QString> &text, Pasteboard::Reading reading) {
        if (!target)
            return;
        if (isEditable(target)) {
            if (reading == Pasteboard::Reading::Unreadable) {
                Log::trace(QStringLiteral("paste: the copy could not be read"));
                tell(target,
                    QStringLiteral("The copy could not be read: the program it came from did not hand it over."));
            } else if (text && !text->isEmpty()) {
                insert(target, *text, reading);
            }
        }
        release(target);
    });
    return true;
}

} // namespace PasteGuard
