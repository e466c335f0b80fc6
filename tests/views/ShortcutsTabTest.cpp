// The shortcuts tab: the empty state and its button, pills in every state with their glyphs,
// subtitles and help, pictures, and runs and stops of fixture shortcuts through the real tool.
#include "model/NotchViewModelFixture.h"
#include "services/ShortcutsService.h"
#include "support/FixtureShortcuts.h"
#include "support/Wait.h"
#include "views/ViewTesting.h"
#include "views/kit/Spinner.h"
#include "views/kit/StyledButton.h"
#include "views/kit/Typeface.h"
#include "views/notch/NotchContent.h"
#include "views/shortcuts/ShortcutPill.h"
#include "views/shortcuts/ShortcutsWidget.h"

#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <gtest/gtest.h>

namespace {

// Drives a real ShortcutsWidget over the fixture's view model in two ways. The appearance tests
// hand the shared service a library and run states through setForRendering, while the run tests
// write a small shell script and click its pill, so that a process really starts. Either way the
// names pinned in the settings decide which pills exist, and the service's state for a name
// decides what its pill shows. The service, its program and the settings callback outlive a single
// test, so the fixture sets them up in its constructor and puts them back in its destructor.
class ShortcutsTab : public NotchViewModelFixture
{
protected:
    ShortcutsTab()
    {
        // The program is set before the shared service is reset, so a service made from here on
        // finds the fixture tool already in place.
        ShortcutsService::setProgram(QStringLiteral(QB_BIN_DIR "/quillbeam-shortcuts"));
        ShortcutsService::resetSharedForTesting();
    }
    ~ShortcutsTab() override
    {
        // The service goes first, while its program is still set; then the program and the
        // callbacks are cleared for the next test.
        ShortcutsService::resetSharedForTesting();
        ShortcutsService::setProgram({});
        NotchContent::resetForTesting();
    }

    static ShortcutsService &service() { return ShortcutsService::shared(); }
    std::unique_ptr<ShortcutsWidget> tab(QSize size = {230, 300})
    {
        auto widget = std::make_unique<ShortcutsWidget>(*vm);
        widget->resize(size);
        return widget;
    }
    // The assertion sits in a void helper, so a failed write ends this function but not the test
    // that called it.
    static void shortcut(const char *name, const QByteArray &body) { ASSERT_TRUE(writeFixtureShortcut(name, body)); }
};

} // namespace

TEST_F(ShortcutsTab, NothingPinnedShowsTheInvitationWhoseButtonOpensSettings)
{
    ScopedRenderMode render;
    service().setForRendering({QStringLiteral("Daily")}, {});
    int opened = 0;
    // The callback refers to a local of this test, so it must not be called once the body has
    // ended; the fixture's destructor resets NotchContent.
    NotchContent::setShowSettings([&] { ++opened; });
    auto widget = tab();
    renderToPng(*widget, "shortcuts-empty", Qt::black);
    EXPECT_TRUE(widget->showsEmptyState());
    EXPECT_TRUE(widget->pills().isEmpty());
    ASSERT_TRUE(widget->chooseButton()->isVisible());
    EXPECT_EQ(widget->chooseButton()->label().text, "Choose Shortcuts");
    click(*widget->chooseButton());
    EXPECT_EQ(opened, 1);

    // The widget already exists here: pinning a name has to swap the invitation for a pill without
    // the tab being built again.
    settings().setShortcutNames({QStringLiteral("Daily")});
    EXPECT_FALSE(widget->showsEmptyState());
    EXPECT_EQ(widget->pills().size(), 1);
}

TEST_F(ShortcutsTab, TheInvitationKeepsItsButtonWholeInTheShortestNookByLeavingOutTheSymbol)
{
    ScopedRenderMode render;
    // 90 is the row of the shortest Nook, 117 of the usual one.
    const struct
    {
        int height;
        bool symbol;
    } cases[] = {{90, false}, {117, true}};
    for (const auto &c : cases) {
        auto widget = tab({230, c.height});
        renderToPng(*widget, QStringLiteral("shortcuts-empty-230x%1").arg(c.height), Qt::black);
        EXPECT_EQ(widget->showsEmptySymbol(), c.symbol) << c.height;
        // A widget's geometry is in its parent's coordinates, so this comparison with the tab's
        // own rectangle needs the button to be a direct child of the tab.
        EXPECT_TRUE(widget->rect().contains(widget->chooseButton()->geometry())) << c.height << ": the button is cut";
    }
}

TEST_F(ShortcutsTab, EachStateHasItsGlyphSubtitleAndHelp)
{
    ScopedRenderMode render;
    const QString longFailure = QStringLiteral(
        "The server could not be reached because the network went away in the middle of the request, so nothing "
        "was sent at all this time");
    service().setForRendering(
        {QStringLiteral("Daily"), QStringLiteral("Focus"), QStringLiteral("Done"), QStringLiteral("Boom")},
        {{QStringLiteral("Focus"), ShortcutRunState::running()},
            {QStringLiteral("Done"), ShortcutRunState::succeeded()},
            {QStringLiteral("Boom"), ShortcutRunState::failed(longFailure)}});
    // The last two names are missing from the library given above, so both pills carry the "Not in
    // your library" line. That makes them equal in height and lets the long name be measured
    // against "Gone".
    settings().setShortcutNames({QStringLiteral("Daily"), QStringLiteral("Focus"), QStringLiteral("Done"),
        QStringLiteral("Boom"), QStringLiteral("Gone"), QStringLiteral("A name far too long to fit on one line")});
    auto widget = tab(QSize(230, 340));
    const QImage picture = renderToPng(*widget, "shortcuts-states", Qt::black);

    // Five rows for six pills: the long-named one is checked by its height alone. The failure text
    // is expected whole in the subtitle and the help, even though the pill shows no more than two
    // lines of it.
    const struct
    {
        const char *glyph;
        QString subtitle;
        QString help;
    } expected[] = {
        {"sparkles", {}, QStringLiteral("Run Daily")},
        {"arrow.triangle.2.circlepath", {}, QStringLiteral("Running Focus\u2026 click to stop")},
        {"checkmark.circle.fill", {}, QStringLiteral("Run Done")},
        {"exclamationmark.triangle.fill", longFailure, longFailure},
        {"questionmark.circle", QStringLiteral("Not in your library"),
            QStringLiteral("Gone is no longer in your Shortcuts library. Re-pin it in Settings.")},
    };
    const QList<ShortcutPill *> pills = widget->pills();
    ASSERT_EQ(pills.size(), 6);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(pills.at(i)->name().toStdString());
        EXPECT_EQ(pills.at(i)->glyph(), QString::fromLatin1(expected[i].glyph));
        EXPECT_EQ(pills.at(i)->subtitle(), expected[i].subtitle);
        EXPECT_EQ(pills.at(i)->toolTip(), expected[i].help);
    }
    // A failure's message takes at most two lines; pills stay 7 points apart in the setting's order.
    const qreal subtitleLine = QFontMetricsF(Typeface::text(ShortcutPill::kSubtitleSizePt)).lineSpacing();
    // Pill 3 has two subtitle lines and pill 4 has one, so they differ by one line spacing; the
    // 1.5 leaves room for rounding to whole pixels.
    EXPECT_NEAR(pills.at(3)->height() - pills.at(4)->height(), subtitleLine, 1.5);
    EXPECT_EQ(pills.at(5)->height(), pills.at(4)->height()); // a long name stays on one line
    // QRect::bottom() is top + height - 1, hence the extra 1. A pill at 0 that is 40 high has its
    // bottom at 39; with the next one at 47, the gap is 47 - 39 - 1 = 7.
    for (int i = 1; i < pills.size(); ++i)
        EXPECT_EQ(pills.at(i)->geometry().top() - pills.at(i - 1)->geometry().bottom() - 1,
            int(ShortcutsWidget::kPillSpacingPt));
    // The idle glyph is warm yellow.
    const QPointF glyph = QPointF(pills.at(0)->mapTo(widget.get(), QPoint(0, 0)))
        + QPointF(ShortcutPill::kPaddingHPt + ShortcutPill::kGlyphWidthPt / 2, pills.at(0)->height() / 2.0);
    // The exact centre may fall on a gap or a soft edge of the glyph, so up to 49 points around it
    // are tried and one warm yellow pixel is enough.
    bool yellow = false;
    for (int dx = -3; dx <= 3 && !yellow; ++dx) {
        for (int dy = -3; dy <= 3 && !yellow; ++dy) {
            const QColor c = pixelAt(picture, glyph + QPointF(dx, dy));
            yellow = c.red() > 200 && c.green() > 150 && c.blue() < 120;
        }
    }
    EXPECT_TRUE(yellow);
}

TEST_F(ShortcutsTab, AFailingShortcutShowsItsReasonForEightSeconds)
{
    // The bytes \xe2\x80\x99 are the curly apostrophe in UTF-8. The script writes a general
    // sentence followed by the reason, and the pill is expected to show just the reason, "Boom".
    shortcut("Boom", "echo 'Error: The operation couldn\xe2\x80\x99t be completed. Boom' >&2\nexit 1\n");
    settings().setShortcutNames({QStringLiteral("Boom")});
    auto widget = tab();
    widget->show();
    // The same pointer is used until the end, so the tab must update a pill in place when its
    // state changes rather than replace it.
    ShortcutPill *pill = widget->pills().first();
    click(*pill);
    // The script runs as a real process, so its end is awaited in real time; how long the message
    // stays up is measured on the test's clock, which is moved by hand below.
    ASSERT_TRUE(waitUntil([&] { return pill->runState().kind == ShortcutRunState::Kind::failed; }, 10'000));
    EXPECT_EQ(pill->subtitle(), "Boom");
    renderToPng(*widget, "shortcuts-failed-boom", Qt::black);
    // Both sides of the limit are checked: one millisecond before it the reason is still there,
    // and at the limit the pill is idle again.
    m_clock->advance(ShortcutsService::kFailedShownMs - 1);
    EXPECT_EQ(pill->subtitle(), "Boom");
    m_clock->advance(1);
    EXPECT_EQ(pill->runState(), ShortcutRunState::idle());
    EXPECT_EQ(pill->glyph(), "sparkles");
}

TEST_F(ShortcutsTab, ClickingARunningPillStopsIt)
{
    // The sleep far outlasts the test, so the shortcut cannot end by itself before the second
    // click.
    shortcut("Sleepy", "sleep 300\n");
    settings().setShortcutNames({QStringLiteral("Sleepy")});
    auto widget = tab();
    widget->show();
    ShortcutPill *pill = widget->pills().first();
    click(*pill);
    // No waiting here: the click itself has to put the pill in the running state, before the
    // process reports anything.
    ASSERT_EQ(pill->runState(), ShortcutRunState::running());
    ASSERT_NE(pill->spinner(), nullptr);
    EXPECT_TRUE(pill->spinner()->isVisible());
    renderToPng(*widget, "shortcuts-running", Qt::black);
    // A positive id shows that a process was really started, and not just the state changed.
    const qint64 group = service().runningProcessId(QStringLiteral("Sleepy"));
    ASSERT_GT(group, 0);

    click(*pill);
    // The stop is also seen at once. It is stored as a failure with its own text, so it gets the
    // warning glyph, but it is shown for kStoppedShownMs instead of the time of a real failure.
    EXPECT_EQ(pill->runState(), ShortcutRunState::failed(QStringLiteral("Stopped.")));
    EXPECT_EQ(pill->subtitle(), "Stopped.");
    EXPECT_EQ(pill->glyph(), "exclamationmark.triangle.fill");
    m_clock->advance(ShortcutsService::kStoppedShownMs);
    EXPECT_EQ(pill->runState(), ShortcutRunState::idle());
}
