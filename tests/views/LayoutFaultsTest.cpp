// What the layout check reads as broken in a laid-out view: texts over texts, texts under
// controls they are not part of, controls over controls or over another's picture, texts cut
// by their box or by the view's edge, texts cut down to their ellipsis, parts cut where no
// scroll bar brings them in; and what it lets be.
#include "views/kit/LayoutFaults.h"
#include "ViewTesting.h"
#include "views/kit/Blur.h"
#include "views/kit/ElidedLine.h"
#include "views/kit/RenderableScrollView.h"

#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A view that paints what its case asks for.
class Painted : public QWidget
{
public:
    // Takes the painting as a function, so each case is a few lines of drawing instead of a widget
    // class of its own.
    explicit Painted(std::function<void(QPainter &)> paint, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_paint(std::move(paint))
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        m_paint(painter);
    }

private:
    // Called on every paint event, possibly several times for one view, so it should draw the same
    // each time. Anything it captures by reference has to live as long as the widget.
    std::function<void(QPainter &)> m_paint;
};

// Opaque all over, so the edge of the picture is exactly the edge of the rectangle it is drawn
// into.
QImage picture()
{
    QImage image(20, 20, QImage::Format_ARGB32);
    image.fill(Qt::red);
    return image;
}

} // namespace

TEST(LayoutFaults, NamesWhatAPersonWouldSeeBrokenAndLetsTheRestBe)
{
    const struct
    {
        const char *name;
        std::function<void(QPainter &)> paint;
        // Left as {}, the rectangle is empty and no button is made.
        QRect button; // a child button there, when not empty
        // Only a part of the message is compared, so its wording can change around that part; null
        // means that no fault at all may be reported.
        const char *fault; // a part of the one fault expected, or nothing for a sound view
    } cases[] = {
        {"two texts side by side",
            [](QPainter &p) {
                p.drawText(QPointF(4, 20), QStringLiteral("Bluetooth"));
                p.drawText(QPointF(90, 20), QStringLiteral("1 connected"));
            },
            {}, nullptr},
        {"two texts on one another",
            [](QPainter &p) {
                p.drawText(QPointF(4, 20), QStringLiteral("Bluetooth"));
                // Begins 26 pixels after the first text on the same baseline, well inside the word
                // "Bluetooth". The sound case above starts at 90 instead.
                p.drawText(QPointF(30, 20), QStringLiteral("1 connected"));
            },
            {}, "overlaps"},
        {"a text cut by its box",
            [](QPainter &p) { p.drawText(QRectF(4, 4, 12, 20), Qt::AlignLeft, QStringLiteral("22°C")); }, {}, "is cut"},
        {"a text cut with an ellipsis",
            [](QPainter &p) {
                // Too long for its 40 pixels, like the boxed text above, but shortened with an
                // ellipsis: a cut the reader can see counts as intended.
                drawElidedLine(p, QRectF(4, 4, 40, 20), Qt::AlignLeft, QStringLiteral("A long device name"));
            },
            {}, nullptr},
        {"a right-to-left text cut with an ellipsis",
            [](QPainter &p) {
                drawElidedLine(p, QRectF(4, 4, 60, 20), Qt::AlignLeft,
                    QStringLiteral("\u0627\u0644\u0627\u062C\u062A\u0645\u0627\u0639 \u0645\u0639 "
                                   "\u0641\u0631\u064A\u0642 \u0627\u0644\u062A\u0635\u0645\u064A\u0645"));
            },
            {}, nullptr},
        {"a right-to-left text cut with an ellipsis in a left-to-right paragraph",
            [](QPainter &p) {
                const QString text
                    = QStringLiteral("\u0627\u0644\u0627\u062C\u062A\u0645\u0627\u0639 \u0645\u0639 "
                                     "\u0641\u0631\u064A\u0642 \u0627\u0644\u062A\u0635\u0645\u064A\u0645");
                // Elided by hand and drawn without setting a direction, so the right-to-left text
                // stands in a left-to-right paragraph. The check has to recognise the ellipsis
                // there too.
                p.drawText(
                    QRectF(4, 4, 60, 20), Qt::AlignLeft, QFontMetricsF(p.font()).elidedText(text, Qt::ElideRight, 60));
            },
            {}, nullptr},
        {"a text cut down to its ellipsis", [](QPainter &p) { p.drawText(QPointF(4, 20), QStringLiteral("\u2026")); },
            {}, "ellipsis"},
        {"a text past the view's edge", [](QPainter &p) { p.drawText(QPointF(170, 20), QStringLiteral("4:27")); }, {},
            "runs out"},
        {"a text under a button of the view",
            [](QPainter &p) { p.drawText(QPointF(4, 20), QStringLiteral("Clipboard")); }, QRect(20, 4, 24, 24),
            "lies under"},
        {"a button over the view's picture", [](QPainter &p) { p.drawImage(QRectF(0, 40, 60, 60), picture()); },
            QRect(40, 60, 24, 24), "over a picture"},
        {"a button beside the view's picture", [](QPainter &p) { p.drawImage(QRectF(0, 40, 60, 60), picture()); },
            QRect(80, 60, 24, 24), nullptr},
        {"a button in the soft shadow around the view's picture",
            [](QPainter &p) {
                // The picture ends at x = 60 and the button starts at 64, inside the blurred
                // shadow. The shadow must not be counted as part of the picture, or every control
                // near a raised tile would be reported.
                QPainterPath tile;
                tile.addRoundedRect(QRectF(0, 40, 60, 60), 8, 8);
                Blur::paintShadow(p, tile, QColor(0, 0, 0, 120), 16, QPointF(0, 4));
                p.drawImage(QRectF(0, 40, 60, 60), picture());
            },
            QRect(64, 60, 24, 24), nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Painted view(c.paint);
        view.resize(180, 120);
        // The button belongs to the view and goes with it at the end of the pass. It has to exist
        // before the view is shown, as a child added later would stay hidden.
        if (!c.button.isEmpty())
            (new QPushButton(&view))->setGeometry(c.button);
        showOffscreen(view);
        const QStringList faults = LayoutFaults::of(view);
        if (!c.fault) {
            EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
            continue;
        }
        // Exactly one fault, so the same flaw reported twice, or under a second name as well,
        // fails too.
        ASSERT_EQ(faults.size(), 1) << faults.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(faults.first().contains(QLatin1String(c.fault))) << faults.first().toStdString();
    }
}

TEST(LayoutFaults, TwoButtonsOnOneAnotherAreAFaultAButtonInsideAnotherIsNot)
{
    QWidget view;
    view.resize(200, 80);
    auto *outer = new QPushButton(&view);
    outer->setGeometry(0, 0, 120, 40);
    (new QPushButton(outer))->setGeometry(80, 4, 30, 30);
    showOffscreen(view);
    // The inner button lies wholly on its parent, which is how nested controls are built, so the
    // pair is no overlap.
    EXPECT_TRUE(LayoutFaults::of(view).isEmpty()) << LayoutFaults::of(view).join(QLatin1Char('\n')).toStdString();

    auto *over = new QPushButton(&view);
    // Covers x from 100 to 139. The outer button reaches 119 and the one inside it spans 80 to
    // 109, so it touches both and two faults are due.
    over->setGeometry(100, 10, 40, 30);
    // Needed because the view is already on show: a child added to a visible parent stays hidden
    // until it is shown itself, and the check would have nothing to find.
    over->show();
    // Over the outer button and over the one inside it.
    const QStringList faults = LayoutFaults::of(view);
    ASSERT_EQ(faults.size(), 2) << faults.join(QLatin1Char('\n')).toStdString();
    for (const QString &fault : faults)
        EXPECT_TRUE(fault.contains(QLatin1String("overlaps"))) << fault.toStdString();
}

TEST(LayoutFaults, AListExcusesARowCutAlongTheWayItScrollsButNeverOneCutSideways)
{
    const struct
    {
        const char *name;
        QSize row; // the row inside a vertical list 120 wide and 60 high
        // The start of the text's baseline. At y = 70 in a list 60 high it lies below the bottom
        // edge, which scrolling down mends; at x = 90 only 30 of the 120 pixels remain, and a
        // vertical list cannot scroll sideways.
        QPointF text; // where the row draws "Buy milk"
        bool fault;
    } cases[] = {
        {"a row as wide as the list", {120, 24}, {4, 16}, false},
        {"a row half below the list's bottom", {120, 80}, {4, 70}, false},
        {"a row wider than the list, its text cut sideways", {200, 24}, {90, 16}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget view;
        view.resize(120, 60);
        auto *content = new QWidget;
        auto *layout = new QVBoxLayout(content);
        // Without margins the row starts at the content's corner, so the numbers in the table are
        // also positions in the list.
        layout->setContentsMargins(0, 0, 0, 0);
        auto *row = new Painted([&](QPainter &p) { p.drawText(c.text, QStringLiteral("Buy milk")); });
        row->setFixedSize(c.row);
        layout->addWidget(row);
        // The bars are hidden on purpose: here the axis alone decides what is excused, whereas the
        // unreachable check below asks for a bar.
        auto *list = new RenderableScrollView(Qt::Vertical, content, RenderableScrollView::Indicators::Hidden, &view);
        list->setGeometry(0, 0, 120, 60);
        showOffscreen(view);
        const QStringList faults = LayoutFaults::of(view);
        EXPECT_EQ(!faults.isEmpty(), c.fault) << faults.join(QLatin1Char('\n')).toStdString();
    }
}

TEST(LayoutFaults, APartCutWithNoScrollBarToBringItInIsUnreachable)
{
    const struct
    {
        const char *name;
        Qt::Orientations axes; // the scroll view's, with its bars shown as needed
        // Matters as much as the axes: a button 200 high in a view 60 high passes with visible
        // bars, but is a fault when they are hidden, even though the view still scrolls that way.
        RenderableScrollView::Indicators bars;
        QSize button; // a button inside a view 120 wide and 60 high
        bool fault;
    } cases[] = {
        {"a button that fits", Qt::Vertical, RenderableScrollView::Indicators::Visible, {100, 24}, false},
        {"a button below the bottom, a bar to scroll down", Qt::Vertical, RenderableScrollView::Indicators::Visible,
            {100, 200}, false},
        {"a button past the right edge with no sideways bar", Qt::Vertical,
            RenderableScrollView::Indicators::Visible, {300, 24}, true},
        {"a button past the right edge, a sideways bar", Qt::Vertical | Qt::Horizontal,
            RenderableScrollView::Indicators::Visible, {300, 24}, false},
        {"a button below the bottom of a list that scrolls with the wheel alone", Qt::Vertical,
            RenderableScrollView::Indicators::Hidden, {100, 200}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget view;
        view.resize(120, 60);
        auto *content = new QWidget;
        auto *layout = new QVBoxLayout(content);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *button = new QPushButton(QStringLiteral("Save"));
        button->setFixedSize(c.button);
        layout->addWidget(button);
        auto *list = new RenderableScrollView(c.axes, content, c.bars, &view);
        list->setGeometry(0, 0, 120, 60);
        showOffscreen(view);
        // A separate check from LayoutFaults::of, with a stricter rule: a part that is cut off
        // needs a bar along the very axis on which it is cut.
        const QStringList faults = LayoutFaults::unreachable(view);
        EXPECT_EQ(!faults.isEmpty(), c.fault) << faults.join(QLatin1Char('\n')).toStdString();
    }
}

TEST(LayoutFaults, AStripsSelectedAndTodaysCellsAreNeverExcusedAsScrolled)
{
    using LayoutFaults::Whole;
    const struct
    {
        const char *name;
        // How much is asked of the cell: nothing, that it be whole if any of it shows, or that it
        // be whole at all times. Only the last makes a cell that is completely out of sight a
        // fault.
        Whole whole;
        // The cell covers left to left + 30 of a strip 100 wide: -15 leaves half of it showing, 85
        // runs to 115 and is cut, 120 and -40 are wholly outside.
        int left; // of a cell 30 wide in a strip 100 wide that scrolls sideways
        bool fault;
    } cases[] = {
        {"any day half out", Whole::notAsked, -15, false},
        {"today half out", Whole::whenSeen, -15, true},
        {"today at the other edge, half out", Whole::whenSeen, 85, true},
        {"today out of sight", Whole::whenSeen, 120, false},
        {"today whole", Whole::whenSeen, 40, false},
        {"the selected day half out", Whole::always, 90, true},
        {"the selected day out of sight", Whole::always, -40, true},
        {"the selected day whole", Whole::always, 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget view;
        view.resize(140, 50);
        auto *strip = new QWidget(&view);
        // Set 20 pixels in from both sides of the view, so a half-hidden cell is cut by the strip
        // and not by the view: at -15 it starts at x = 5 of the view, at 85 it ends at 135 of 140.
        strip->setGeometry(20, 0, 100, 50);
        // Marks a plain widget as scrolling sideways, which excuses cells cut at its left and
        // right. The mark on the cell below has to win over this one.
        LayoutFaults::markScrolling(*strip, Qt::Horizontal);
        auto *cell = new Painted([](QPainter &p) { p.drawText(QPointF(6, 30), QStringLiteral("17")); }, strip);
        cell->setGeometry(c.left, 5, 30, 40);
        LayoutFaults::markWhole(*cell, c.whole);
        showOffscreen(view);
        const QStringList faults = LayoutFaults::of(view);
        EXPECT_EQ(!faults.isEmpty(), c.fault) << faults.join(QLatin1Char('\n')).toStdString();
    }
}
