#include "views/widgets/NotesWidget.h"

#include "core/RenderMode.h"
#include "services/NotesController.h"
#include "views/kit/ContinuousShape.h"
#include "views/kit/ElidedLine.h"
#include "views/kit/Ink.h"
#include "views/kit/KitLabel.h"
#include "views/kit/PlainPressStyle.h"
#include "views/kit/StyledButton.h"
#include "views/kit/Typeface.h"
#include "views/widgets/NookTextField.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>

namespace {

QFont textFont()
{
    return Typeface::text(NotesWidget::kTextPt);
}

// A key that types into a plain-text editor: a line break, or text without control characters.
bool typesText(const QKeyEvent &key)
{
    if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter)
        return !(key.modifiers() & Qt::ControlModifier);
    const QString text = key.text();
    return !text.isEmpty()
        && std::none_of(text.cbegin(), text.cend(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

} // namespace

const QString &NotesWidget::placeholder()
{
    static const QString text = QStringLiteral("Jot something down…");
    return text;
}

NotesWidget::NotesWidget(NotchViewModel &, QWidget *parent)
    : QWidget(parent)
    , m_notes(NotesController::shared())
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    if (!RenderMode::isActive) {
        m_editor = NookTextField::textEdit(textFont(), Ink::primary(), this);
        // Lines break between words only, never inside one; each paragraph starts at the side
        // its own writing starts from (a right-to-left note at the right).
        m_editor->setWordWrapMode(QTextOption::WordWrap);
        QTextOption option = m_editor->document()->defaultTextOption();
        option.setTextDirection(Qt::LayoutDirectionAuto);
        m_editor->document()->setDefaultTextOption(option);
        // A paste takes no more than fits (the kit's paste reads this); typing stops at it too.
        m_editor->setProperty("maxLength", int(NotesController::kMaxLength));
        m_editor->hide(); // until refresh() shows it, filled
        m_editor->installEventFilter(this);
        connect(m_editor->document(), &QTextDocument::contentsChange, this, [this](int position, int, int added) {
            m_lastEntry = {position, added};
            keepGlyphs(position, added);
        });
        connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
            keepWithinLimit();
            m_inEditor = m_editor->toPlainText();
            if (m_inEditor != m_notes.text())
                m_notes.setText(m_inEditor);
        });
    }
    m_summary
        = new KitLabel(QString(), Typeface::digits(kFooterPt, QFont::Medium), Ink::faint(), KitLabel::Wrap::No, this);
    m_copy = new StyledButton(ButtonLabel::ofSymbol(QStringLiteral("doc.on.doc"), kFooterPt, Ink::faint()),
        std::make_unique<PlainPressStyle>(), this);
    m_copy->setToolTip(QStringLiteral("Copy the whole note"));
    connect(m_copy, &QAbstractButton::clicked, this, [this] { m_notes.copyAll(); });
    m_clear = new StyledButton(ButtonLabel::ofSymbol(QStringLiteral("trash"), kFooterPt, Ink::faint()),
        std::make_unique<PlainPressStyle>(), this);
    m_clear->setToolTip(QStringLiteral("Clear the note"));
    connect(m_clear, &QAbstractButton::clicked, this, [this] { m_notes.clear(); });
    m_buttons.setOnFrame([this] { applyButtonOpacity(); });
    // Hidden until hovered: left alone they would show with the widget over a non-empty note.
    applyButtonOpacity();

    connect(&m_notes, &NotesController::textChanged, this, &NotesWidget::refresh);
    connect(&m_notes, &NotesController::noticeChanged, this, &NotesWidget::refresh);
    refresh();
}

NotesWidget::~NotesWidget() = default;

QRectF NotesWidget::noteRect() const
{
    return QRectF(0, 0, width(), qMax<qreal>(0, height() - kSpacing - kFooterHeight));
}

bool NotesWidget::showsButtons() const
{
    return m_buttons.target() > 0;
}

bool NotesWidget::wordsFit() const
{
    const qreal line = noteRect().width() - 2 * kPlaceholderX;
    const QString &text = m_notes.text();
    // The answer for the note and line width last asked about, kept across the tabs made at
    // each opening of the Nook.
    static std::optional<std::tuple<QString, qreal, bool>> s_last;
    if (s_last && std::get<0>(*s_last).isSharedWith(text) && std::get<1>(*s_last) == line)
        return std::get<2>(*s_last);
    const QFontMetricsF metrics(textFont());
    // Words so short that even of the widest letters they fit are not measured; a word of more
    // code units than the line has pixels never fits.
    const qsizetype surelyFits = qsizetype(line / qMax<qreal>(1, metrics.maxWidth()));
    bool fits = true;
    for (qsizetype at = 0; at < text.size() && fits;) {
        if (text.at(at).isSpace()) {
            ++at;
            continue;
        }
        qsizetype end = at;
        while (end < text.size() && !text.at(end).isSpace())
            ++end;
        const qsizetype length = end - at;
        if (length > surelyFits)
            fits = length <= line && metrics.horizontalAdvance(text.mid(at, length)) <= line;
        at = end;
    }
    s_last = std::make_tuple(text, line, fits);
    return fits;
}

void NotesWidget::fillEditor()
{
    if (m_editorFilled)
        return;
    m_editorFilled = true;
    m_inEditor = m_notes.text();
    m_editor->setPlainText(m_inEditor);
}

void NotesWidget::showEditor(bool shown)
{
    if (!m_editor || m_editor->isVisibleTo(this) == shown)
        return;
    if (shown)
        fillEditor();
    m_editor->setVisible(shown);
    update();
}

bool NotesWidget::eventFilter(QObject *watched, QEvent *event)
{
    // A key into a full note is refused before the editor takes it: taking it and cutting it
    // again lays the note's paragraph out twice, which for one long word is a visible stall.
    if (watched == m_editor && event->type() == QEvent::KeyPress && typesText(*static_cast<QKeyEvent *>(event))
        && !m_editor->textCursor().hasSelection()
        && m_editor->document()->characterCount() - 1 >= int(NotesController::kMaxLength)) {
        event->accept();
        return true;
    }
    if (watched == m_editor && event->type() == QEvent::FocusOut)
        QMetaObject::invokeMethod(
            this, [this] { showEditor(wordsFit() || (m_editor && m_editor->hasFocus())); }, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

void NotesWidget::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    refresh();
}

void NotesWidget::refresh()
{
    // Another panel's editor, or clear(), changed the note: show it here too.
    if (m_editor && m_editorFilled && m_inEditor != m_notes.text()) {
        m_inEditor = m_notes.text();
        m_editor->setPlainText(m_inEditor);
    }
    const double shown = m_hovering && !m_notes.text().isEmpty() ? 1 : 0;
    if (shown == 0 && m_notes.text().isEmpty()) {
        // An emptied note takes the buttons away at once.
        m_buttons.jumpTo(0);
        applyButtonOpacity();
    } else if (shown != m_buttons.target()) {
        m_buttons.easeTo(shown, Animator::easeOut(), kHoverFadeMs);
        applyButtonOpacity();
    }
    layoutChildren();
    if (m_editor)
        showEditor(m_editor->hasFocus() || wordsFit());
    update();
}

void NotesWidget::keepGlyphs(int position, int added)
{
    // Qt drops a paragraph's shaped glyphs once it is laid out, and shapes its line again for
    // the cursor's place and for each repaint: for a long word, that is the whole note two or
    // three times a key. Kept, a key shapes it once. Only the paragraphs the change touched,
    // before the layout that follows.
    const QTextDocument *document = m_editor->document();
    const QTextBlock last = document->findBlock(position + added);
    for (QTextBlock block = document->findBlock(position); block.isValid(); block = block.next()) {
        block.layout()->setCacheEnabled(true);
        if (block == last)
            break;
    }
}

void NotesWidget::keepWithinLimit()
{
    QTextDocument *document = m_editor->document();
    const int excess = document->characterCount() - 1 - int(NotesController::kMaxLength);
    if (excess <= 0)
        return;
    // What was just entered gives way, never the note that was there.
    const int end = std::min(m_lastEntry.first + m_lastEntry.second, document->characterCount() - 1);
    int from = std::max(m_lastEntry.first, end - excess);
    if (from > 0 && document->characterAt(from).isLowSurrogate())
        --from;
    QTextCursor cursor(document);
    cursor.setPosition(from);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

void NotesWidget::applyButtonOpacity()
{
    // The fade is in the symbols' colour: an opacity effect would not survive offscreen renders.
    const qreal opacity = m_buttons.value();
    QColor colour = Ink::faint();
    colour.setAlphaF(opacity);
    const std::pair<StyledButton *, const char *> buttons[] = {{m_copy, "doc.on.doc"}, {m_clear, "trash"}};
    const bool wasShown = !m_copy->isHidden();
    for (const auto &[button, symbol] : buttons) {
        button->setLabel(ButtonLabel::ofSymbol(QString::fromLatin1(symbol), kFooterPt, colour));
        button->setVisible(opacity > 0 || m_buttons.target() > 0);
    }
    // The count gets its room back only once the buttons are gone, not as their fade starts.
    if (wasShown != !m_copy->isHidden())
        layoutChildren();
}

void NotesWidget::resizeEvent(QResizeEvent *)
{
    layoutChildren();
    if (m_editor)
        showEditor(m_editor->hasFocus() || wordsFit());
}

void NotesWidget::layoutChildren()
{
    const QRectF note = noteRect();
    if (m_editor)
        m_editor->setGeometry(note.adjusted(kEditorX, kEditorY, -kEditorX, -kEditorY).toAlignedRect());
    const QRectF footer(kFooterPaddingX, note.bottom() + kSpacing, width() - 2 * kFooterPaddingX, kFooterHeight);
    qreal right = footer.right();
    for (StyledButton *button : {m_clear, m_copy}) {
        const QSize size = button->sizeHint();
        button->setGeometry(
            QRectF(right - size.width(), footer.center().y() - size.height() / 2.0, size.width(), size.height())
                .toAlignedRect());
        right -= size.width() + kFooterSpacing;
    }
    // `right` is now the buttons' left edge less the spacing; the flexible space keeps its minimum.
    const qreal summaryRight = m_copy->isHidden() ? footer.right() : right - kFooterMinGap;
    const qreal room = qMax<qreal>(0, summaryRight - footer.left());
    const QFontMetricsF metrics(m_summary->font());
    // What the note has to say (full, shortened, not saved) goes where its size is shown.
    const QString notice = m_notes.notice();
    const QString line = notice.isEmpty() ? m_notes.summary() : notice;
    m_summary->setToolTip(notice);
    m_summary->setText(metrics.elidedText(line, Qt::ElideRight, room));
    const qreal height = m_summary->sizeHint().height();
    m_summary->setGeometry(QRectF(footer.left(), footer.center().y() - height / 2.0,
        qMin(std::ceil(metrics.horizontalAdvance(m_summary->text())), std::floor(room)), height)
                               .toAlignedRect());
}

void NotesWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF note = noteRect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(kFieldFill, kFieldFill, kFieldFill));
    painter.drawPath(ContinuousShape::roundedRect(note, kCornerRadius));
    // The placeholder; under the render flag also the note itself, in the same style.
    const bool empty = m_notes.text().isEmpty();
    const bool editorShows = m_editor && m_editor->isVisibleTo(this);
    if (!empty && editorShows)
        return;
    painter.setFont(textFont());
    // The note itself, drawn at rest, in the editor's colour; the placeholder, and the note
    // under the render flag, in the dimmed one.
    painter.setPen(!empty && m_editor ? Ink::primary() : Ink::faint());
    const QRectF text = note.adjusted(kPlaceholderX, kPlaceholderY, -kPlaceholderX, -kPlaceholderY);
    // A note starts at the side its own writing starts from, as it does in the editor.
    const QString &shown = empty ? placeholder() : m_notes.text();
    drawWordWrapped(painter, text, (shown.isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop, shown);
}

void NotesWidget::mousePressEvent(QMouseEvent *event)
{
    // A click anywhere in the note, also below its text, gives the editor the keyboard.
    if (m_editor && noteRect().contains(event->position())) {
        showEditor(true);
        m_editor->setFocus(Qt::MouseFocusReason);
    }
    QWidget::mousePressEvent(event);
}

void NotesWidget::hideEvent(QHideEvent *event)
{
    // The notch closing hides the tab: what was typed is stored now, not 0.4 s later.
    m_notes.flush();
    QWidget::hideEvent(event);
}

bool NotesWidget::event(QEvent *event)
{
    if (event->type() == QEvent::HoverEnter)
        setHovering(true);
    else if (event->type() == QEvent::HoverLeave)
        setHovering(false);
    return QWidget::event(event);
}
