// The clipboard tab: its header, empty state and rows, hover, tooltips, clicks, pictures.
#include "core/WallClock.h"
#include "model/NotchViewModelFixture.h"
#include "services/ClipboardController.h"
#include "support/FakePasteboard.h"
#include "support/FakeWallClock.h"
#include "views/ViewTesting.h"
#include "views/clipboard/ClipboardRow.h"
#include "views/clipboard/ClipboardWidget.h"
#include "views/kit/LayoutFaults.h"
#include "views/kit/RenderableScrollView.h"
#include "views/kit/StyledButton.h"

#include <QScrollArea>
#include <QScrollBar>

#include <functional>
#include <gtest/gtest.h>

namespace {

class ClipboardTab : public NotchViewModelFixture
{
protected:
    ClipboardTab()
    {
        auto fake = std::make_unique<FakePasteboard>();
        board = fake.get();
        Platform::shared().install<Pasteboard>(std::move(fake));
        ClipboardController::resetSharedForTesting();
    }
    ~ClipboardTab() override { ClipboardController::resetSharedForTesting(); }

    static ClipboardController &history() { return ClipboardController::shared(); }
    std::unique_ptr<ClipboardWidget> tab(QSize size = {240, 150})
    {
        auto widget = std::make_unique<ClipboardWidget>(*vm);
        widget->resize(size);
        return widget;
    }
    // Records the texts a minute apart, the first oldest.
    void recordEach(const QStringList &texts)
    {
        for (const QString &text : texts) {
            history().record(text);
            m_clock->advance(60'000);
        }
    }
    static QStringList rowTexts(const ClipboardWidget &widget)
    {
        QStringList texts;
        for (const ClipboardRow *row : widget.rows())
            texts << row->entry().text;
        return texts;
    }

    ScopedWallClock clock {QDateTime(QDate(2026, 12, 14), QTime(10, 30), Qt::UTC), &*m_clock};
    FakePasteboard *board = nullptr;
};

} // namespace

TEST_F(ClipboardTab, ALongHistoryMakesItsRowsAsTheyAreScrolledTo)
{
    Settings::shared().setClipboardHistoryLimit(1000);
    QStringList texts;
    for (int i = 0; i < 1000; ++i)
        texts << QStringLiteral("copied %1").arg(i);
    Settings::setPersistenceSuspended(true); // a thousand writes of the history would be slow
    recordEach(texts);
    Settings::setPersistenceSuspended(false);
    auto widget = tab();
    showOffscreen(*widget);
    const auto *scroll = widget->findChild<RenderableScrollView *>();
    ASSERT_TRUE(scroll && scroll->scrollArea());
    EXPECT_LT(widget->rows().size(), 100) << "only the rows near the view are made";
    for (int turn = 0; turn < 50 && widget->rows().size() < 1000; ++turn) {
        QScrollBar *bar = scroll->scrollArea()->verticalScrollBar();
        bar->setValue(bar->maximum());
        settleWidgets();
    }
    ASSERT_EQ(widget->rows().size(), 1000);
    EXPECT_EQ(rowTexts(*widget).first(), "copied 999");
    EXPECT_EQ(rowTexts(*widget).last(), "copied 0");
}

TEST_F(ClipboardTab, AnEmptyHistoryShowsTheEmptyStateAndTheTitleAlone)
{
    ScopedRenderMode render;
    auto widget = tab();
    const QImage picture = renderToPng(*widget, "clipboard-empty", Qt::black);
    EXPECT_TRUE(widget->showsEmptyState());
    EXPECT_FALSE(widget->showsPinBadge());
    EXPECT_FALSE(widget->clearButton()->isVisible());
    // The symbol sits in the middle of the body.
    bool drawn = false;
    for (int dy = -20; dy <= 0 && !drawn; ++dy)
        drawn = pixelAt(picture, QPointF(120, 75 + dy)).value() > 60;
    EXPECT_TRUE(drawn);
}

TEST_F(ClipboardTab, PinnedRowsComeFirstWithTheBadgeAndTheClearButtonsHelp)
{
    ScopedRenderMode render;
    recordEach({QStringLiteral("oldest"), QStringLiteral("pinned  text\nwith lines"), QStringLiteral("newest")});
    history().togglePin(history().entries().at(1));
    auto widget = tab();
    const QImage picture = renderToPng(*widget, "clipboard-rows", Qt::black);

    EXPECT_EQ(rowTexts(*widget),
        (QStringList {QStringLiteral("pinned  text\nwith lines"), QStringLiteral("newest"), QStringLiteral("oldest")}));
    EXPECT_TRUE(widget->showsPinBadge());
    EXPECT_TRUE(widget->clearButton()->isVisible());
    EXPECT_EQ(widget->clearButton()->toolTip(), "Clear history (pinned items stay)");
    EXPECT_EQ(widget->rows().first()->pinButton()->toolTip(), "Unpin");
    EXPECT_EQ(widget->rows().last()->pinButton()->toolTip(), "Pin so it is never dropped");
    // Rows are 3 points apart, the pinned one on top.
    const QRect first = widget->rows().at(0)->geometry();
    const QRect second = widget->rows().at(1)->geometry();
    EXPECT_EQ(second.top() - first.bottom() - 1, int(ClipboardWidget::kRowSpacingPt));
    EXPECT_FALSE(widget->rows().first()->removeButton()->isVisible());

    history().clear();
    EXPECT_EQ(rowTexts(*widget), QStringList {QStringLiteral("pinned  text\nwith lines")});
    EXPECT_FALSE(widget->clearButton()->isVisible());
    history().togglePin(history().entries().first());
    history().record(QStringLiteral("x"));
    EXPECT_EQ(widget->clearButton()->toolTip(), "Clear history");
    Q_UNUSED(picture);
}

TEST_F(ClipboardTab, AHoveredRowShowsItsFillAndTheRemoveButton)
{
    ScopedRenderMode render;
    recordEach({QStringLiteral("first"), QStringLiteral("second")});
    auto widget = tab();
    renderToPng(*widget, "clipboard-before-hover", Qt::black);
    ClipboardRow *row = widget->rows().first();
    hover(*row, true);
    EXPECT_TRUE(row->removeButton()->isVisible());
    const QImage picture = renderToPng(*widget, "clipboard-hovered-row", Qt::black);
    // The fill shows between the text and the remove button.
    const QPointF inside = QPointF(row->mapTo(widget.get(), QPoint(row->width() - 40, 3)));
    EXPECT_GT(pixelAt(picture, inside).value(), 0);
    EXPECT_EQ(pixelAt(picture, QPointF(row->mapTo(widget.get(), QPoint(row->width() - 40, -2)))).value(), 0);

    click(*row->removeButton());
    EXPECT_EQ(rowTexts(*widget), QStringList {QStringLiteral("first")});
}

// Whatever a row's text and however narrow the tab, down to a full Nook's on a small screen,
// the hovered row shows its remove button: the text gives way first.
TEST_F(ClipboardTab, EveryHoveredRowShowsItsRemoveButton)
{
    recordEach({QStringLiteral("ok"), QStringLiteral("a rather long line of copied text that never fits one row"),
        QString(8000, u'W'), QStringLiteral("https://example.org/a/rather/long/link/to/a/page")});
    for (const int width : {79, 100, 140, 240}) {
        SCOPED_TRACE(width);
        auto widget = tab(QSize(width, 200));
        showOffscreen(*widget);
        for (ClipboardRow *row : widget->rows()) {
            SCOPED_TRACE(row->entry().text.left(20).toStdString());
            hover(*row, true);
            EXPECT_TRUE(row->removeButton()->isVisible());
            EXPECT_TRUE(row->rect().contains(row->removeButton()->geometry()));
            hover(*row, false);
        }
    }
}

// One copy makes one row: the rows of the entries it did not change stay as they were.
TEST_F(ClipboardTab, ACopyMakesOneRowAndKeepsTheOthers)
{
    // Fewer than the history's limit, so the copy adds a row rather than trimming one.
    QStringList texts;
    for (int i = 0; i < 20; ++i)
        texts << QStringLiteral("copied %1 ").arg(i) + QString(8000 - 10, u'\u00E9');
    recordEach(texts);
    auto widget = tab(QSize(240, 400));
    showOffscreen(*widget);
    const QList<ClipboardRow *> before = widget->rows();
    history().record(QStringLiteral("one short copy"));
    QCoreApplication::processEvents();
    const QList<ClipboardRow *> after = widget->rows();
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_EQ(after.first()->entry().text, "one short copy");
    EXPECT_FALSE(before.contains(after.first()));
    EXPECT_EQ(after.mid(1), before);

    // A copy of a text already there moves its row: a new entry, so a new row, and only it.
    history().record(texts.first());
    QCoreApplication::processEvents();
    const QList<ClipboardRow *> moved = widget->rows();
    ASSERT_EQ(moved.size(), after.size());
    EXPECT_EQ(moved.first()->entry().text, texts.first());
    EXPECT_FALSE(after.contains(moved.first()));
    EXPECT_EQ(moved.mid(1), after.mid(0, after.size() - 1));
}

// A history stored with an id twice (a hand-edited file) still shows a row per entry after a
// change, and leaves none behind.
TEST_F(ClipboardTab, AHistoryRepeatingAnIdLeavesNoStrayRow)
{
    const ClipboardEntry first {QUuid::createUuid(), QStringLiteral("first"), WallClock::current(), false};
    ClipboardEntry twin = first;
    twin.text = QStringLiteral("twin");
    history().setEntries({first, twin});
    auto widget = tab(QSize(240, 400));
    showOffscreen(*widget);
    ASSERT_EQ(widget->rows().size(), 2);
    history().record(QStringLiteral("new"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(
        rowTexts(*widget), (QStringList {QStringLiteral("new"), QStringLiteral("first"), QStringLiteral("twin")}));
    EXPECT_EQ(widget->findChildren<ClipboardRow *>().size(), widget->rows().size());
}

TEST_F(ClipboardTab, TheHoverFillFadesInAndOut)
{
    history().record(QStringLiteral("text"));
    auto widget = tab();
    ClipboardRow *row = widget->rows().first();
    hover(*row, true);
    EXPECT_FALSE(row->removeButton()->isHidden());
    m_clock->advance(ClipboardRow::kHoverFadeMs / 2);
    EXPECT_GT(row->hoverProgress(), 0.2);
    EXPECT_LT(row->hoverProgress(), 1);
    m_clock->advance(ClipboardRow::kHoverFadeMs);
    EXPECT_EQ(row->hoverProgress(), 1);
    hover(*row, false);
    EXPECT_TRUE(row->removeButton()->isHidden());
    m_clock->advance(2 * ClipboardRow::kHoverFadeMs);
    EXPECT_EQ(row->hoverProgress(), 0);
}

TEST_F(ClipboardTab, TheTooltipCutsAt400CharactersAndKeepsLineBreaks)
{
    const QString long401 = QStringLiteral("e\u0301").repeated(401);
    history().record(long401);
    m_clock->advance(5 * 60'000);
    history().record(QStringLiteral("two\nlines"));
    m_clock->advance(60'000);
    auto widget = tab();
    const QList<ClipboardRow *> rows = widget->rows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(0)->tooltip(), QStringLiteral("two\nlines\n\n2 lines \u00B7 1 minute ago"));
    EXPECT_EQ(rows.at(1)->tooltip(),
        QStringLiteral("e\u0301").repeated(400) + QStringLiteral("\u2026\n\n401 characters \u00B7 6 minutes ago"));
}

TEST_F(ClipboardTab, ClickingARowCopiesItBackAndClickingAPinMovesItUp)
{
    recordEach(
        {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e")});
    auto widget = tab(QSize(240, 400));
    widget->show();
    click(*widget->rows().at(2));
    EXPECT_EQ(board->string(), QStringLiteral("c"));
    EXPECT_EQ(history().entries().size(), 5);
    EXPECT_EQ(rowTexts(*widget).first(), "c");

    click(*widget->rows().at(4)->pinButton());
    EXPECT_EQ(rowTexts(*widget).first(), "a");
    EXPECT_TRUE(widget->rows().first()->entry().pinned);
    EXPECT_EQ(history().entries().size(), 5);
}

TEST_F(ClipboardTab, AShownTabShowsEveryRowAfterEachChangeOfTheHistory)
{
    recordEach({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    auto widget = tab(QSize(240, 400));
    widget->show();
    const std::vector<std::pair<const char *, std::function<void()>>> changes {
        {"a click on a row", [&] { click(*widget->rows().at(2)); }},
        {"a copy elsewhere", [&] { history().record(QStringLiteral("d")); }},
        {"a pin", [&] { click(*widget->rows().at(3)->pinButton()); }},
    };
    for (const auto &[change, apply] : changes) {
        apply();
        QCoreApplication::processEvents();
        ASSERT_FALSE(widget->rows().isEmpty()) << change;
        for (const ClipboardRow *row : widget->rows()) {
            EXPECT_TRUE(row->isVisible()) << change;
            EXPECT_GT(row->height(), 0) << change;
            // Inside the scrolled column, which is as tall as its rows.
            EXPECT_LE(row->geometry().bottom(), row->parentWidget()->height()) << change;
        }
    }
}

TEST_F(ClipboardTab, ASqueezedTabKeepsItsTitleClearOfItsButtonsAndBadge)
{
    // From the narrowest tab of a full Nook on a small screen to a roomy one, with a pinned clip:
    // no text cut without "…" or over another or under the trash or a pin button; the title
    // keeps its first letters at every width, and is whole at the width the tab asks for and
    // wider, the badge and the trash button giving way before it.
    recordEach({QStringLiteral("https://example.org/a/rather/long/link/to/a/page"),
        QStringLiteral("Meeting notes for Thursday, second draft")});
    history().togglePin(history().sorted().first());
    for (const int width : {51, 64, 79, 100, 140, 240}) {
        SCOPED_TRACE(width);
        auto widget = tab(QSize(width, 130));
        showOffscreen(*widget);
        const LayoutFaults::Reading reading = LayoutFaults::read(*widget);
        EXPECT_TRUE(reading.faults.isEmpty()) << reading.faults.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(reading.texts.join(QLatin1String(" | ")).contains(QLatin1String("Clip")))
            << reading.texts.join(QLatin1String(" | ")).toStdString();
        if (width >= widget->minimumSizeHint().width()) {
            EXPECT_TRUE(reading.texts.contains(QLatin1String("Clipboard")))
                << reading.texts.join(QLatin1String(" | ")).toStdString();
        }
        if (width >= 100) {
            EXPECT_TRUE(widget->clearButton()->isVisible());
        }
    }
}
