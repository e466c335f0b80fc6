// The notes tab: the editor bound to the note, the placeholder, the hover buttons, storing
// when hidden, and pictures of the empty and the hovered tab.
#include "WidgetTabsFixture.h"

#include "core/Defaults.h"
#include "views/kit/KitLabel.h"
#include "views/kit/LayoutFaults.h"
#include "views/kit/PaintCapture.h"
#include "views/kit/StyledButton.h"
#include "views/widgets/NotesWidget.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

namespace {

constexpr QSize kTab {184, 117}; // four cells of the default Nook

class NotesTabTest : public WidgetTabsFixture
{
protected:
    NotesController &notes() { return NotesController::shared(); }
    static QJsonValue stored() { return Defaults::standard().storedValue(QLatin1String(NotesController::kKey)); }
};

} // namespace

TEST_F(NotesTabTest, TheEditorAndTheNoteFollowEachOther)
{
    auto tab = make<NotesWidget>(kTab);
    ASSERT_TRUE(tab->editor());
    tab->editor()->setPlainText(QStringLiteral("two words"));
    EXPECT_EQ(notes().text(), "two words");
    EXPECT_EQ(tab->summary()->text(), QStringLiteral("2 words · 9 characters"));
    notes().setText(QStringLiteral("x"));
    EXPECT_EQ(tab->editor()->toPlainText(), "x");
    EXPECT_EQ(tab->summary()->text(), "1 character");
    // The editor's text lines up with the placeholder's.
    EXPECT_EQ(tab->editor()->geometry().topLeft() + QPoint(4, 4),
        QPoint(int(NotesWidget::kPlaceholderX), int(NotesWidget::kPlaceholderY)));
}

TEST_F(NotesTabTest, ButtonsShowOnlyWhileHoveringANonEmptyNote)
{
    auto tab = make<NotesWidget>(kTab);
    hover(*tab, true);
    EXPECT_FALSE(tab->showsButtons());
    EXPECT_FALSE(tab->copyButton()->isVisible());
    EXPECT_EQ(tab->summary()->text(), "Empty");

    notes().setText(QStringLiteral("remember the milk"));
    EXPECT_TRUE(tab->showsButtons());
    clock().advance(NotesWidget::kHoverFadeMs + Animator::kFrameMs);
    EXPECT_TRUE(tab->copyButton()->isVisible());
    EXPECT_TRUE(tab->clearButton()->isVisible());
    EXPECT_EQ(tab->copyButton()->toolTip(), "Copy the whole note");
    EXPECT_EQ(tab->clearButton()->toolTip(), "Clear the note");
    hover(*tab, false);
    clock().advance(NotesWidget::kHoverFadeMs + Animator::kFrameMs);
    EXPECT_FALSE(tab->copyButton()->isVisible());

    // The trash empties the note at once and the buttons go with it.
    hover(*tab, true);
    clock().advance(NotesWidget::kHoverFadeMs + Animator::kFrameMs);
    click(*tab->clearButton());
    EXPECT_EQ(notes().text(), QString());
    EXPECT_EQ(stored(), QJsonValue(QString()));
    EXPECT_FALSE(tab->showsButtons());
    EXPECT_FALSE(tab->copyButton()->isVisible());
    EXPECT_EQ(tab->editor()->toPlainText(), QString());
}

TEST_F(NotesTabTest, HidingTheTabStoresTheNoteAtOnceAndAClickBelowTheTextFocusesTheEditor)
{
    auto tab = make<NotesWidget>(kTab);
    tab->editor()->setPlainText(QStringLiteral("typed just now"));
    EXPECT_TRUE(notes().isSavePending());
    tab->hide();
    EXPECT_EQ(stored(), QJsonValue(QStringLiteral("typed just now")));
    EXPECT_FALSE(notes().isSavePending());

    tab->show();
    click(*tab, QPointF(kTab.width() / 2.0, tab->noteRect().bottom() - 3));
    EXPECT_EQ(tab->window()->focusWidget(), tab->editor());
}

TEST_F(NotesTabTest, AFreshTabOverANonEmptyNoteShowsItsButtonsOnlyOnceHovered)
{
    notes().setText(QStringLiteral("remember the milk"));
    auto tab = make<NotesWidget>(kTab);
    EXPECT_FALSE(tab->copyButton()->isVisible());
    EXPECT_FALSE(tab->clearButton()->isVisible());
    hover(*tab, true);
    clock().advance(NotesWidget::kHoverFadeMs + Animator::kFrameMs);
    EXPECT_TRUE(tab->copyButton()->isVisible());
}

TEST_F(NotesTabTest, ASqueezedFooterElidesItsCountBeforeTheButtons)
{
    // A narrow column (several widgets side by side) leaves the footer less room than the count.
    notes().setText(QStringLiteral("Ring the framer back about the print"));
    const QString full = QStringLiteral("7 words · 36 characters");
    for (const int width : {184, 130, 110, 90}) {
        auto tab = make<NotesWidget>(QSize(width, kTab.height()));
        hover(*tab, true);
        clock().advance(NotesWidget::kHoverFadeMs + Animator::kFrameMs);
        const KitLabel *summary = tab->summary();
        const QFontMetricsF metrics(summary->font());
        // Checked with the buttons shown, and halfway through their fade as the pointer leaves.
        for (const bool leaving : {false, true}) {
            if (leaving) {
                hover(*tab, false);
                clock().advance(NotesWidget::kHoverFadeMs / 2);
            }
            ASSERT_TRUE(tab->copyButton()->isVisible()) << width;
            EXPECT_LT(summary->geometry().right(), tab->copyButton()->geometry().left()) << width << " " << leaving;
            EXPECT_LE(metrics.horizontalAdvance(summary->text()), summary->width() + 0.5)
                << width << ": the text drawn is cut, not elided";
            if (summary->text() != full) {
                EXPECT_TRUE(summary->text().endsWith(QChar(0x2026))) << summary->text().toStdString();
            }
        }
        if (width == 184) {
            EXPECT_EQ(summary->text(), full) << "room enough: the whole count";
        }
        if (width == 90) {
            renderToPng(*tab, QStringLiteral("notes-tab-narrow"), Qt::black);
        }
    }
}

TEST_F(NotesTabTest, PicturesOfTheEmptyAndTheHoveredTab)
{
    {
        auto empty = make<NotesWidget>(kTab);
        hover(*empty, true);
        const QImage picture = renderToPng(*empty, QStringLiteral("notes-tab-empty"), Qt::black);
        EXPECT_TRUE(near(pixelAt(picture, {kTab.width() - 6.0, 50}), QColor::fromRgbF(0.06, 0.06, 0.06), 3));
        // The placeholder at its place, the summary below the field, no buttons.
        EXPECT_TRUE(holds(picture, QRectF(10, 8, 100, 16), Ink::faint(), 40));
        EXPECT_TRUE(holds(picture, empty->summary()->geometry(), Ink::faint(), 40));
        EXPECT_FALSE(empty->copyButton()->isVisible());
    }
    notes().setText(QStringLiteral("Pick up the parcel before six.\nAsk about the spare key."));
    auto hovered = make<NotesWidget>(kTab);
    hover(*hovered, true);
    clock().advance(NotesWidget::kHoverFadeMs + Animator::kFrameMs);
    const QImage picture = renderToPng(*hovered, QStringLiteral("notes-tab-hovered"), Qt::black);
    EXPECT_TRUE(holds(picture, QRectF(10, 8, 100, 16), Qt::white, 30));
    EXPECT_TRUE(holds(picture, hovered->copyButton()->geometry(), Ink::faint(), 40));
    EXPECT_TRUE(holds(picture, hovered->clearButton()->geometry(), Ink::faint(), 40));
    EXPECT_EQ(hovered->summary()->text(), QStringLiteral("11 words · 55 characters"));

    // The render form: the note as static text in the placeholder's grey, no editor.
    const ScopedRenderMode render;
    auto still = make<NotesWidget>(kTab);
    EXPECT_FALSE(still->editor());
    const QImage form = renderToPng(*still, QStringLiteral("notes-tab-render"), Qt::black);
    EXPECT_TRUE(holds(form, QRectF(10, 8, 100, 16), Ink::faint(), 40));
    EXPECT_FALSE(holds(form, QRectF(10, 8, 100, 16), Qt::white, 30));
}

TEST_F(NotesTabTest, ANoteWithAWordWiderThanItsLineIsNeverBrokenInsideAWord)
{
    const QString note = QStringLiteral("Einkaufsliste: Hafermilch, Brot, Äpfel");
    notes().setText(note);
    // Roomy: the editor shows the note, breaking lines between words only.
    auto roomy = make<NotesWidget>(kTab);
    EXPECT_TRUE(roomy->wordsFit());
    EXPECT_TRUE(roomy->editor()->isVisible());
    EXPECT_EQ(roomy->editor()->wordWrapMode(), QTextOption::WordWrap);

    // The narrowest tab of a full Nook: "Einkaufsliste:" does not fit a line. At rest the note
    // is drawn wrapped between words, that word's line cut with "…"; every line shown is the
    // start of a word of the note.
    auto narrow = make<NotesWidget>(QSize(52, kTab.height()));
    EXPECT_FALSE(narrow->wordsFit());
    EXPECT_FALSE(narrow->editor()->isVisible());
    const LayoutFaults::Reading reading = LayoutFaults::read(*narrow);
    EXPECT_TRUE(reading.faults.isEmpty()) << reading.faults.join(QLatin1Char('\n')).toStdString();
    const QStringList words = note.split(QLatin1Char(' '));
    int lines = 0;
    for (const QString &shown : reading.texts) {
        if (shown == narrow->summary()->text() || shown.trimmed().isEmpty())
            continue;
        QString start = shown;
        if (start.endsWith(QChar(0x2026)))
            start.chop(1);
        ++lines;
        EXPECT_TRUE(std::any_of(words.cbegin(), words.cend(), [&](const QString &word) {
            return word.startsWith(start);
        })) << shown.toStdString();
    }
    EXPECT_GE(lines, 2);

    // A click gives the editor back, with the keyboard.
    click(*narrow, QPointF(20, 20));
    EXPECT_TRUE(narrow->editor()->isVisible());
}

TEST_F(NotesTabTest, ANoteAtItsLimitIsDrawnAtRestAsItsStartIsAndTheEditorGetsItOnlyWhenShown)
{
    // A word wider than a line keeps the note drawn at rest; what is drawn is what the first
    // few thousand characters alone give, and the hidden editor has not laid the note out.
    QString note = QString(300, u'w');
    while (note.size() < NotesController::kMaxLength)
        note += QStringLiteral(" more words");
    note.truncate(NotesController::kMaxLength);
    const auto atRest = [&](const QString &text) {
        notes().setText(text);
        auto tab = make<NotesWidget>(kTab);
        EXPECT_FALSE(tab->wordsFit());
        EXPECT_FALSE(tab->editor()->isVisible());
        EXPECT_TRUE(tab->editor()->toPlainText().isEmpty());
        QStringList texts = LayoutFaults::read(*tab).texts;
        texts.removeAll(tab->summary()->text());
        return texts;
    };
    const QStringList whole = atRest(note);
    EXPECT_EQ(whole, atRest(note.left(4000)));
    ASSERT_FALSE(whole.isEmpty());
    EXPECT_TRUE(whole.first().startsWith(QStringLiteral("www")));
    EXPECT_TRUE(whole.first().endsWith(QChar(0x2026)));

    // A click gives the editor the whole note.
    notes().setText(note);
    auto tab = make<NotesWidget>(kTab);
    click(*tab, QPointF(20, 20));
    EXPECT_TRUE(tab->editor()->isVisible());
    EXPECT_EQ(tab->editor()->toPlainText(), note);
}

TEST_F(NotesTabTest, ANoteStartsAtTheSideItsWritingStartsFrom)
{
    const struct
    {
        const char *name;
        QString note;
        bool fromTheRight;
    } cases[] = {
        {"english", QStringLiteral("Ring the framer back about the print"), false},
        {"arabic", QStringLiteral("ثم استلام الطرد من مكتب البريد قبل السادسة"), true},
        {"german with an arabic word", QStringLiteral("Paket abholen, Kennwort سلام"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        notes().setText(c.note);
        // At rest and too narrow for a word, the note is painted: each line at its side.
        auto narrow = make<NotesWidget>(QSize(44, kTab.height()));
        ASSERT_FALSE(narrow->editor()->isVisible());
        const QRectF note = narrow->noteRect().adjusted(NotesWidget::kPlaceholderX, 0, -NotesWidget::kPlaceholderX, 0);
        // The runs of each line (a right-to-left line cut with "…" may paint it as a run of its own).
        QList<QRectF> lines;
        for (const PaintCapture::Text &run : PaintCapture::of(*narrow, false).texts) {
            if (run.box.bottom() > note.bottom() || run.text.trimmed().isEmpty())
                continue;
            const auto same = std::find_if(lines.begin(), lines.end(),
                [&](const QRectF &line) { return qAbs(line.center().y() - run.box.center().y()) < 1; });
            if (same == lines.end())
                lines << run.box;
            else
                *same = same->united(run.box);
        }
        for (const QRectF &line : std::as_const(lines)) {
            if (c.fromTheRight) {
                EXPECT_NEAR(line.right(), note.right(), 1.5);
            } else {
                EXPECT_NEAR(line.left(), note.left(), 1.5);
            }
        }
        EXPECT_GE(lines.size(), 1);
        // In the editor, the note's first letter sits at the same side.
        auto roomy = make<NotesWidget>(kTab);
        ASSERT_TRUE(roomy->editor()->isVisible());
        QTextCursor start(roomy->editor()->document());
        const int x = roomy->editor()->cursorRect(start).center().x();
        EXPECT_EQ(x > roomy->editor()->width() / 2, c.fromTheRight) << x;
    }
}

TEST_F(NotesTabTest, AKeyIntoAFullNoteIsRefusedBeforeTheEditorTakesItWhileDeletingAndReplacingStillWork)
{
    const QString full(int(NotesController::kMaxLength), u'a');
    notes().setText(full);
    auto tab = make<NotesWidget>(kTab);
    click(*tab, QPointF(20, 20));
    QPlainTextEdit *editor = tab->editor();
    ASSERT_TRUE(editor->isVisible());
    ASSERT_EQ(editor->toPlainText(), full);
    int changes = 0;
    QObject::connect(editor->document(), &QTextDocument::contentsChange, editor, [&] { ++changes; });
    const auto press = [&](int key, const QString &text, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(editor, &event);
        return event.isAccepted();
    };

    // Nothing of the refused key reaches the document, which would lay the note out again.
    const struct
    {
        const char *name;
        int key;
        QString text;
        Qt::KeyboardModifiers modifiers;
    } refused[] = {
        {"a letter", Qt::Key_B, QStringLiteral("b"), Qt::NoModifier},
        {"a capital", Qt::Key_B, QStringLiteral("B"), Qt::ShiftModifier},
        {"a line break", Qt::Key_Return, QStringLiteral("\r"), Qt::NoModifier},
        {"an emoji", 0, QStringLiteral("\U0001F600"), Qt::NoModifier},
    };
    for (const auto &key : refused) {
        SCOPED_TRACE(key.name);
        EXPECT_TRUE(press(key.key, key.text, key.modifiers));
        EXPECT_EQ(changes, 0);
        EXPECT_EQ(notes().text(), full);
    }

    // A deletion at the end frees a place, which a letter then takes.
    editor->moveCursor(QTextCursor::End);
    EXPECT_TRUE(press(Qt::Key_Backspace, QString()));
    EXPECT_EQ(notes().text().size(), full.size() - 1);
    EXPECT_TRUE(press(Qt::Key_B, QStringLiteral("b")));
    EXPECT_EQ(notes().text(), full.left(full.size() - 1) + u'b');

    // Typed over a selection, a letter replaces it.
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(0);
    cursor.setPosition(1, QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
    EXPECT_TRUE(press(Qt::Key_C, QStringLiteral("c")));
    EXPECT_EQ(notes().text(), u'c' + full.mid(1, full.size() - 2) + u'b');
}
