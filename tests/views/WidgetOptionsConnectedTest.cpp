// The Widgets page's option sections of the connected widgets (sports, stocks, weather,
// calendar, Shortcuts, timer): the pure rules behind their fields and switches as tables, each
// section over the real settings store and its controller, and a picture of each.
#include "WidgetOptionsFixture.h"
#include "core/IcuFormat.h"
#include "services/CalendarController.h"
#include "services/ShortcutsService.h"
#include "services/StocksClient.h"
#include "support/FakeCalendarStore.h"
#include "support/FixtureShortcuts.h"
#include "support/Wait.h"
#include "views/kit/KitLabel.h"
#include "views/kit/PillSwitch.h"
#include "views/kit/RowValue.h"
#include "views/kit/Skin.h"
#include "views/kit/Spinner.h"
#include "views/kit/StyledButton.h"
#include "views/kit/ValueStepper.h"
#include "views/settings/widgets/LeagueToggle.h"

#include <QComboBox>
#include <QLineEdit>
#include <limits>

namespace {

using S = NookSection;
using Minutes = QList<qint64>;

// Typed as a person would (so the field counts as edited), then Return.
void typeAndReturn(QLineEdit &field, const QString &text)
{
    // Selecting everything first lets one Backspace empty the field, so an empty text still
    // arrives as an edit of whatever stood there. Key events are used because QLineEdit does not
    // treat setText() as an edit by the user.
    field.setFocus();
    field.selectAll();
    sendKey(field, Qt::Key_Backspace, {}, 22);
    // The character travels as the event's text with no key code, so any character can be typed
    // without a key table.
    for (const QChar c : text)
        sendKey(field, 0, {}, 0, QString(c));
    sendKey(field, Qt::Key_Return, {}, 36);
}

// Finds a field by its placeholder, which stays the same whatever text the field holds.
// isVisibleTo() asks whether the field would show if the card did, so this works before the window
// is up and passes over fields in hidden rows. The result is null when nothing matches.
QLineEdit *field(const QWidget &card, const QString &placeholder)
{
    for (QLineEdit *candidate : card.findChildren<QLineEdit *>()) {
        if (candidate->placeholderText() == placeholder && candidate->isVisibleTo(&card))
            return candidate;
    }
    return nullptr;
}

// Accepts a null row, so it can be wrapped straight around row(). The result is null for a missing
// row and for a row without a switch.
PillSwitch *rowSwitch(SettingsRow *row)
{
    return row ? row->findChild<PillSwitch *>() : nullptr;
}

} // namespace

// The draft is split at commas and the pieces that are no whole number of at least one are
// dropped. If none is left the result is nullopt rather than an empty list, which lets the caller
// keep the stored presets.
TEST(ConnectedOptionsRules, TimerPresetsKeepTheWholeNumbersOfAtLeastOne)
{
    // In the first case "word" is no number, 0 and -3 are below one, and "+7" reads as 7. The rule
    // has no upper limit and keeps duplicates: 2000 survives here, although the timer section's
    // test further down shows that it does not reach the store.
    const std::pair<QString, std::optional<Minutes>> cases[] = {
        {"5, 10, word, 0, -3, 2000, +7", Minutes {5, 10, 2000, 7}},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"0, -1", std::nullopt},
        {"9223372036854775808", std::nullopt}, // one past the 64-bit range
        {"9223372036854775807", Minutes {std::numeric_limits<qint64>::max()}},
        {"+-5, ++5, 5-, 1.5, 1 5, +, \u0663", std::nullopt}, // one sign, then ASCII digits only
        {"007, 5, 5", Minutes {7, 5, 5}},
    };
    for (const auto &[draft, expected] : cases)
        EXPECT_EQ(WidgetOptions::commitTimerPresets(draft), expected) << draft.toStdString();
    // wholeNumber() itself accepts negative values down to the 64-bit minimum; the limit of at
    // least one belongs to commitTimerPresets().
    EXPECT_EQ(WidgetOptions::wholeNumber("-9223372036854775808"), std::numeric_limits<qint64>::min());
    EXPECT_EQ(WidgetOptions::wholeNumber("-9223372036854775809"), std::nullopt);
    EXPECT_EQ(WidgetOptions::presetsText({1, 5, 60}), "1, 5, 60");
}

TEST(ConnectedOptionsRules, PinsKeepSixAndDropTheOldest)
{
    const QStringList six {"a", "b", "c", "d", "e", "f"};
    // The new pin goes to the end and the front one gives way, so the list runs from oldest to
    // newest.
    EXPECT_EQ(WidgetOptions::pinned(six, "g", true), QStringList({"b", "c", "d", "e", "f", "g"}));
    EXPECT_EQ(WidgetOptions::pinned(six, "c", true), six) << "already pinned: nothing changes";
    // Unpinning takes out both copies of a repeated name, so turning a switch off once is enough.
    EXPECT_EQ(WidgetOptions::pinned({"a", "b", "a"}, "a", false), QStringList {"b"});
    EXPECT_EQ(WidgetOptions::pinned({}, "a", true), QStringList {"a"});
    // A list stored longer than the limit is cut from the front by the next pin.
    EXPECT_EQ(WidgetOptions::pinned({"1", "2", "3", "4", "5", "6", "7"}, "8", true),
        QStringList({"3", "4", "5", "6", "7", "8"}));
}

TEST(ConnectedOptionsRules, MissingPinsCountOnlyAgainstALoadedNonEmptyLibrary)
{
    // The last two names differ only in case. Names are compared exactly, so a library holding
    // "Here" still leaves "here" missing in the final check.
    const QStringList pins {"Gone", "Here", "here"};
    EXPECT_EQ(WidgetOptions::missingPinned(pins, {}, false), QStringList());
    EXPECT_EQ(WidgetOptions::missingPinned(pins, {"Here"}, false), QStringList()) << "before the load";
    EXPECT_EQ(WidgetOptions::missingPinned(pins, {}, true), QStringList()) << "an empty library";
    EXPECT_EQ(WidgetOptions::missingPinned(pins, {"Here"}, true), QStringList({"Gone", "here"}));
}

TEST(ConnectedOptionsRules, ShortcutsSummaryAndFooter)
{
    // The arguments are whether a read is running, whether one has finished, the number available
    // and the number pinned.
    EXPECT_EQ(WidgetOptions::shortcutsSummary(true, false, 0, 2), "Reading your shortcuts folder\u2026");
    EXPECT_TRUE(WidgetOptions::shortcutsSummary(true, false, 0, 0).endsWith(QChar(0x2026)));
    // Until the first load has finished the counts are ignored, even when they are not zero as
    // here.
    EXPECT_EQ(WidgetOptions::shortcutsSummary(false, false, 3, 2), "From your shortcuts folder.");
    EXPECT_EQ(WidgetOptions::shortcutsSummary(false, true, 0, 2),
        "None found. Put a program in your shortcuts folder, then refresh.");
    EXPECT_EQ(WidgetOptions::shortcutsSummary(false, true, 5, 2), "5 available \u00b7 2 pinned");
    EXPECT_EQ(WidgetOptions::shortcutsSummary(true, true, 5, 7), "5 available \u00b7 7 pinned")
        << "a reload after the first load keeps the counts";
    // The six in this text is the limit that pinned() keeps in the test above, so the two have to
    // change together.
    EXPECT_EQ(WidgetOptions::shortcutsFooter(),
        "Pin up to 6 shortcuts to the Nook. Turning on one more replaces the oldest. Click a pinned shortcut in the "
        "panel to run it. It shows a tick when it finishes, or the reason it stopped.");
}

TEST(ConnectedOptionsRules, CalendarLeagueAndHoldingBindings)
{
    EXPECT_EQ(WidgetOptions::calendarBinding({}, "w", true), QStringList {"w"});
    EXPECT_EQ(WidgetOptions::calendarBinding({"w"}, "w", true), QStringList {"w"}) << "stored once";
    // Turning a calendar off removes both stored copies, and turning off one that is not selected
    // leaves the list as it was.
    EXPECT_EQ(WidgetOptions::calendarBinding({"w", "h", "w"}, "w", false), QStringList {"h"});
    EXPECT_EQ(WidgetOptions::calendarBinding({"h"}, "w", false), QStringList {"h"});

    const QStringList factory {"nba", "nfl", "mlb", "nhl"};
    // Turning a league off and on again does not restore its place: "nfl" leaves the second
    // position and is appended at the end.
    EXPECT_EQ(
        LeagueToggle::toggled(LeagueToggle::toggled(factory, "nfl"), "nfl"), QStringList({"nba", "mlb", "nhl", "nfl"}));
    EXPECT_EQ(LeagueToggle::toggled(LeagueToggle::toggled(factory, "epl"), "epl"), factory);
    // Here one call removes one copy, unlike calendarBinding() above, which removes them all.
    EXPECT_EQ(LeagueToggle::toggled({"nba", "nba"}, "nba"), QStringList {"nba"}) << "the first occurrence goes";

    const QMap<QString, double> held {{"AAPL", 3}, {"MSFT", 1}};
    // Zero or less deletes the symbol's entry instead of storing the number, and the other symbols
    // are left alone.
    const std::tuple<double, QMap<QString, double>> cases[] = {
        {0, {{"MSFT", 1}}},
        {-1, {{"MSFT", 1}}},
        {2.5, {{"AAPL", 2.5}, {"MSFT", 1}}},
    };
    for (const auto &[value, expected] : cases)
        EXPECT_EQ(WidgetOptions::holdingBinding(held, "AAPL", value), expected) << value;
    // A symbol without an entry reads as 0, so a deleted holding and one never entered look the
    // same to the field.
    EXPECT_EQ(WidgetOptions::holding(held, "NVDA"), 0);
    // Pieces are trimmed and upper-cased and the blank one is dropped, but the repeated symbol
    // stays. The order is that of the text.
    EXPECT_EQ(WidgetOptions::stockSymbols("aapl, msft , ,aapl"), QStringList({"AAPL", "MSFT", "AAPL"}));
}

TEST(ConnectedOptionsRules, AManualLocationIsAPairInRangeOrNothing)
{
    using Location = QMap<QString, double>;
    // The inputs are written in the current locale because manualLocation() reads them that way. A
    // literal "52.52" would fail to mean that number where the comma is the decimal sign.
    const auto local = [](double value) { return IcuFormat::decimal(value, 0, 6); };
    // Two results without a location mean different things. Two blank fields give an empty map,
    // which clears the stored location; half a pair, a value out of range or a word gives nullopt,
    // which stores nothing. The limits themselves are allowed: -90 and 180 pass, 90.5 and -180.1
    // do not.
    const std::tuple<QString, QString, std::optional<Location>> cases[] = {
        {local(52.52), local(13.405), Location {{"latitude", 52.52}, {"longitude", 13.405}}},
        {local(-90), local(180), Location {{"latitude", -90}, {"longitude", 180}}},
        {"", " ", Location {}},
        {local(52.52), "", std::nullopt},
        {local(90.5), local(0), std::nullopt},
        {local(0), local(-180.1), std::nullopt},
        {"north", local(0), std::nullopt},
    };
    for (const auto &[latitude, longitude, expected] : cases)
        EXPECT_EQ(WidgetOptions::manualLocation(latitude, longitude), expected)
            << latitude.toStdString() << " " << longitude.toStdString();
}

TEST(ConnectedOptionsRules, NumbersReadInTheLocalesOwnStyle)
{
    // The locale is passed in, so these results do not depend on the machine. Point and comma swap
    // roles between the two locales, and both texts read as 1234.5.
    EXPECT_EQ(IcuFormat::parseDecimal("1,234.5", "en_US"), 1234.5);
    EXPECT_EQ(IcuFormat::parseDecimal("1.234,5", "de_DE"), 1234.5);
    EXPECT_EQ(IcuFormat::parseDecimal(" 2,5 ", "de_DE"), 2.5);
    EXPECT_EQ(IcuFormat::parseDecimal("-1", "en_US"), -1);
    // The whole text has to be a number, so "12abc" is not cut down to 12. "1e999" is larger than
    // a double can hold and gives no value instead of infinity.
    for (const char *text : {"", "abc", "12abc", "1e999"})
        EXPECT_EQ(IcuFormat::parseDecimal(text, "en_US"), std::nullopt) << text;
}

// Symbols are stored as typed; the client builds no address from one that could leave its
// path segment.
TEST(ConnectedOptionsRules, AStockSymbolStaysInItsPathSegment)
{
    Settings::resetSharedForTesting();
    // A hyphen or a dot within a symbol is ordinary, so share classes such as these must keep
    // working.
    EXPECT_TRUE(StocksClient::chartURL("BRK-B", "1d", "5m", false).isValid());
    EXPECT_EQ(StocksClient::chartURL("BRK.B", "1d", "5m", false).path(), "/v8/finance/chart/BRK.B");
    // A slash, a question mark or a hash would end the path segment, "%2F" is an encoded slash,
    // and "." and ".." alone are steps in a path. A space, a letter outside ASCII and an empty
    // symbol are refused as well.
    for (const char *symbol : {"A/B", "A?X=1", "A#B", "..", ".", "A%2F", "A B", "\u00c4PPLE", ""})
        EXPECT_FALSE(StocksClient::chartURL(QString::fromUtf8(symbol), "1d", "5m", false).isValid()) << symbol;
}

// Puts a fake calendar store and the built shortcuts program under the shared services before a
// test first asks for them. The order matters: install the replacement, then reset the service, so
// that the next shared() call starts from the replacement. The destructor undoes this so that
// later tests do not inherit it.
class ConnectedOptionsTest : public WidgetOptionsTest
{
protected:
    ConnectedOptionsTest()
    {
        // The page's controllers over fakes: the view model's own are not needed here.
        vm.reset();
        auto store = std::make_unique<FakeCalendarStore>();
        // The plain pointer is taken before the move, because the platform owns the store from
        // then on. It is good only while the store stays installed.
        calendarStore = store.get();
        Platform::shared().install<CalendarStore>(std::move(store));
        CalendarController::resetSharedForTesting();
        ShortcutsService::setProgram(QStringLiteral(QB_BIN_DIR "/quillbeam-shortcuts"));
        ShortcutsService::resetSharedForTesting();
    }
    ~ConnectedOptionsTest() override
    {
        // This goes through the plain pointer, so it has to run while the platform still holds the
        // store.
        calendarStore->release();
        CalendarController::resetSharedForTesting();
        ShortcutsService::resetSharedForTesting();
        ShortcutsService::setProgram({});
    }

    FakeCalendarStore *calendarStore = nullptr;
};

TEST_F(ConnectedOptionsTest, TimerPresetsCommitOnReturnAndTheFieldShowsWhatWasKept)
{
    ScopedRenderMode render;
    auto card = section(S::timer);
    QLineEdit *presets = field(*card, "1, 5, 10, 25, 30, 60");
    ASSERT_NE(presets, nullptr);
    EXPECT_EQ(presets->width(), WidgetOptions::kPresetsFieldWidthPt);
    EXPECT_EQ(presets->text(), "1, 5, 10, 25, 30, 60");
    ASSERT_NE(row(*card, "Play a sound when it finishes"), nullptr);
    ASSERT_NE(row(*card, "Countdown on the closed notch"), nullptr);

    // Each case is a draft, the presets stored after it and the text then shown. The cases share
    // one field and run in order, so the empty draft and "abc" expect the 5, 10, 7 left by the
    // first case. The store narrows the list further than the parsing rule: 2000 is dropped and
    // ten numbers are cut to the first eight.
    const std::tuple<QString, Minutes, QString> cases[] = {
        {"5, 10, word, 0, -3, 2000, +7", {5, 10, 7}, "5, 10, 7"},
        {"", {5, 10, 7}, "5, 10, 7"},
        {"abc", {5, 10, 7}, "5, 10, 7"},
        {"1,2,3,4,5,6,7,8,9,10", {1, 2, 3, 4, 5, 6, 7, 8}, "1, 2, 3, 4, 5, 6, 7, 8"},
        {"9223372036854775808, 3", {3}, "3"},
    };
    for (const auto &[draft, stored, shown] : cases) {
        typeAndReturn(*presets, draft);
        EXPECT_EQ(settings().timerPresets(), stored) << draft.toStdString();
        // The field is rewritten from what was stored, so a dropped piece disappears from view
        // too.
        EXPECT_EQ(presets->text(), shown) << draft.toStdString();
    }
    renderToPng(*card->window(), "settings-widgets-options-timer", Skin::ground());

    // A draft not submitted is replaced by "Reset" with the factory presets.
    presets->setText(QStringLiteral("42"));
    click(*button(*card, "Reset"));
    EXPECT_EQ(settings().timerPresets(), Minutes({1, 5, 10, 25, 30, 60}));
    EXPECT_EQ(presets->text(), "1, 5, 10, 25, 30, 60");
    // Shown again, the field is refilled from the store.
    settings().setTimerPresets({15});
    // A new section is built here. The temporary card lives to the end of the statement, so the
    // field inside it can still be read.
    EXPECT_EQ(field(*section(S::timer), "1, 5, 10, 25, 30, 60")->text(), "15");
}

TEST_F(ConnectedOptionsTest, LeagueChipsFollowTheStoreAndTeamsKeepTheirTypedCase)
{
    ScopedRenderMode render;
    auto card = section(S::sports);
    const QList<LeagueToggle *> chips = card->findChildren<LeagueToggle *>();
    ASSERT_EQ(chips.size(), 13);
    QStringList on;
    for (LeagueToggle *chip : chips) {
        if (chip->isOn())
            on << chip->text();
    }
    // The names come in the order of the chips on the card, not in the order of the stored list.
    EXPECT_EQ(on, QStringList({"NBA", "NFL", "MLB", "NHL"}));
    EXPECT_EQ(chips.first()->league(), SportsLeague::nba);
    // The distance between two left edges is the column's width with any gap, so it may exceed the
    // minimum.
    EXPECT_GE(chips.at(1)->geometry().left() - chips.at(0)->geometry().left(), WidgetOptions::kLeagueColumnPt)
        << "columns at least 120 pt";
    renderToPng(*card->window(), "settings-widgets-options-sports", Skin::ground());

    // The first click removes the league and the second appends it, which is why "nfl" ends up
    // last in the store.
    click(*chips.at(2)); // NFL, on
    click(*chips.at(2));
    EXPECT_EQ(settings().sportsLeagues(), QStringList({"nba", "mlb", "nhl", "nfl"}));
    // Turning off the last league leaves an empty list in the store; the factory leagues do not
    // come back by themselves.
    for (LeagueToggle *chip : chips) {
        if (chip->isOn())
            click(*chip);
    }
    EXPECT_EQ(settings().sportsLeagues(), QStringList());

    QLineEdit *teams = field(*card, "LAL, BOS");
    ASSERT_NE(teams, nullptr);
    // Spaces around the names and blank pieces go, but the case stays as typed, unlike the stock
    // symbols, which are upper-cased.
    typeAndReturn(*teams, " lal, Bos ,, ");
    EXPECT_EQ(settings().sportsFavouriteTeams(), QStringList({"lal", "Bos"}));
    EXPECT_EQ(teams->text(), " lal, Bos ,, ") << "the draft stays as typed";
    // An empty field clears the teams, whereas an empty draft of timer presets keeps the old ones.
    typeAndReturn(*teams, "");
    EXPECT_EQ(settings().sportsFavouriteTeams(), QStringList());
    settings().setSportsFavouriteTeams({"LAL", "BOS"});
    EXPECT_EQ(field(*section(S::sports), "LAL, BOS")->text(), "LAL, BOS");
}

TEST_F(ConnectedOptionsTest, SymbolsStoreUpperCasedAndEachWatchedSymbolHasOneHoldingsRow)
{
    ScopedRenderMode render;
    auto card = section(S::stocks);
    QLineEdit *symbols = field(*card, "AAPL, MSFT, NVDA");
    ASSERT_NE(symbols, nullptr);
    EXPECT_EQ(symbols->text(), "AAPL, MSFT, NVDA");
    // One field for the symbols and two, shares and invested, for each of the three symbols: 1 + 3
    // * 2 = 7.
    EXPECT_EQ(card->findChildren<QLineEdit *>(QString(), Qt::FindChildrenRecursively).size(), 7);

    typeAndReturn(*symbols, "aapl, msft , ,aapl");
    EXPECT_EQ(settings().stockSymbols(), QStringList({"AAPL", "MSFT", "AAPL"}));
    EXPECT_EQ(symbols->text(), "aapl, msft , ,aapl");
    // The rows are rebuilt after the commit, so the widgets have to settle before rows are looked
    // up or counted.
    settleWidgets();
    ASSERT_NE(row(*card, "AAPL"), nullptr);
    ASSERT_NE(row(*card, "MSFT"), nullptr);
    EXPECT_EQ(row(*card, "NVDA"), nullptr);
    // Counts rows by their subtitle and skips hidden ones. Three symbols are stored but AAPL is
    // there twice, and a repeated symbol gets one row, hence two.
    int holdingRows = 0;
    for (SettingsRow *candidate : card->findChildren<SettingsRow *>())
        holdingRows += candidate->isVisibleTo(card.get())
            && candidate->subtitle() == "Shares held, and what they cost in total";
    EXPECT_EQ(holdingRows, 2);

    QLineEdit *shares = field(*row(*card, "AAPL"), "Shares");
    QLineEdit *invested = field(*row(*card, "AAPL"), "Invested $");
    ASSERT_TRUE(shares && invested);
    // Each field is named beside it: the stored "0" hides its placeholder.
    QStringList captions;
    for (const KitLabel *label : row(*card, "AAPL")->findChildren<KitLabel *>())
        captions << label->text();
    EXPECT_TRUE(captions.contains("Shares") && captions.contains("Invested $")) << captions.join(", ").toStdString();
    EXPECT_EQ(shares->width(), WidgetOptions::kSharesFieldWidthPt);
    EXPECT_EQ(invested->width(), WidgetOptions::kInvestedFieldWidthPt);
    EXPECT_EQ(shares->text(), "0");
    typeAndReturn(*shares, IcuFormat::decimal(2.5, 1, 1));
    // Comparing the whole map also shows that committing one symbol made no entry for the others.
    EXPECT_EQ(settings().stockShares(), (QMap<QString, double> {{"AAPL", 2.5}}));
    typeAndReturn(*invested, IcuFormat::decimal(1234.5, 1, 1));
    EXPECT_EQ(settings().stockCostBasis().value("AAPL"), 1234.5);
    // After a commit the number is shown again in the locale's style with up to six decimals,
    // whatever form it was typed in.
    EXPECT_EQ(invested->text(), IcuFormat::decimal(1234.5, 0, 6));
    typeAndReturn(*invested, "lots");
    EXPECT_EQ(settings().stockCostBasis().value("AAPL"), 1234.5) << "text that is no number changes nothing";
    EXPECT_EQ(invested->text(), IcuFormat::decimal(1234.5, 0, 6));
    fit(*card);
    renderToPng(*card->window(), "settings-widgets-options-stocks", Skin::ground());
    for (const QString &remove : {QStringLiteral("0"), QStringLiteral("-1")}) {
        // Shares are entered again in each round, so that there is a holding for the 0 or the -1
        // to remove.
        typeAndReturn(*shares, IcuFormat::decimal(2.5, 1, 1));
        typeAndReturn(*shares, remove);
        EXPECT_FALSE(settings().stockShares().contains("AAPL")) << remove.toStdString();
        // Even after -1 the field shows 0, because a symbol without an entry reads as 0.
        EXPECT_EQ(shares->text(), "0");
    }
    // Leaving the field commits as well.
    shares->setFocus();
    shares->selectAll();
    sendKey(*shares, 0, {}, 0, QStringLiteral("3"));
    // No Return is sent here. The focus event is delivered straight to the field, so the check
    // does not depend on the window system moving the focus.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(shares, &out);
    EXPECT_EQ(settings().stockShares().value("AAPL"), 3);

    // Unwatched symbols keep their holdings.
    typeAndReturn(*symbols, "msft");
    settleWidgets();
    EXPECT_EQ(row(*card, "AAPL"), nullptr);
    EXPECT_EQ(settings().stockShares().value("AAPL"), 3);
}

// Fifty symbols make their holdings rows a few at a time, on turns of their own, in the
// watchlist's order: all at once they held the settings window and the notch for a second.
TEST_F(ConnectedOptionsTest, ManySymbolsMakeTheirHoldingsRowsAFewAtATimeInWatchlistOrder)
{
    auto card = section(S::stocks);
    QLineEdit *symbols = field(*card, "AAPL, MSFT, NVDA");
    ASSERT_NE(symbols, nullptr);
    // Titles are gathered in the order of the card's children and hidden rows are included, so a
    // row left over from an earlier list would show up in the comparison.
    const auto holdings = [&] {
        QStringList titles;
        for (SettingsRow *candidate : card->findChildren<SettingsRow *>()) {
            if (candidate->subtitle() == "Shares held, and what they cost in total")
                titles << candidate->title();
        }
        return titles;
    };
    // Finishes the work already due, so that the three starting rows are complete before the long
    // list is typed.
    clock().runDue();
    EXPECT_EQ(holdings(), QStringList({"AAPL", "MSFT", "NVDA"}));

    QStringList typed;
    for (int i = 0; i < 50; ++i)
        typed << QStringLiteral("S%1").arg(i);
    typeAndReturn(*symbols, typed.join(QStringLiteral(", ")));
    // Read straight after Return, before the clock runs, so this holds the first batch alone. It
    // has to be a beginning of the typed list, neither empty nor complete, with more work waiting.
    const QStringList first = holdings();
    EXPECT_FALSE(first.isEmpty());
    EXPECT_LT(first.size(), 10);
    EXPECT_EQ(first, typed.mid(0, first.size()));
    EXPECT_TRUE(clock().hasPending());

    clock().runDue();
    EXPECT_EQ(holdings(), typed);
    // Every row's fields are bound to their own symbol.
    QLineEdit *shares = field(*row(*card, "S49"), "Shares");
    ASSERT_NE(shares, nullptr);
    typeAndReturn(*shares, QStringLiteral("7"));
    EXPECT_EQ(settings().stockShares(), (QMap<QString, double> {{"S49", 7}}));

    // A shorter list set while rows are still being made: only its own rows, in order.
    typeAndReturn(*symbols, typed.join(QStringLiteral(", ")) + QStringLiteral(", EXTRA"));
    // Typed before the clock has run, while the batches of the longer list are still waiting.
    // Those must not add rows to the new list. The result B, A also shows that rows follow the
    // typed order and are not sorted.
    typeAndReturn(*symbols, QStringLiteral("b, a"));
    clock().runDue();
    settleWidgets();
    EXPECT_EQ(holdings(), QStringList({"B", "A"}));
}

TEST_F(ConnectedOptionsTest, WeatherUnitsPickerStoresFahrenheit)
{
    ScopedRenderMode render;
    auto card = section(S::weather);
    auto *units = card->findChild<QComboBox *>();
    ASSERT_NE(units, nullptr);
    ASSERT_EQ(units->count(), 2);
    EXPECT_EQ(units->currentText(), "Celsius");
    // Emits the signal that a user's choice would send. The box itself is not moved by this, so
    // the store is what gets checked next.
    units->activated(1);
    EXPECT_TRUE(settings().weatherUseFahrenheit());
    settings().setWeatherUseFahrenheit(false);
    // The picker follows a change made directly in the store, without the section being built
    // again.
    EXPECT_EQ(units->currentText(), "Celsius");
    EXPECT_TRUE(helpText(*card).startsWith("Uses your computer's location"));

    // The manual location, in the user's locale; half a pair is not stored.
    QLineEdit *place = field(*card, "Place");
    QLineEdit *latitude = field(*card, "Latitude");
    QLineEdit *longitude = field(*card, "Longitude");
    ASSERT_TRUE(place && latitude && longitude);
    EXPECT_EQ(latitude->text(), QString());
    // With the longitude still blank this is half a pair, for which manualLocation() gives
    // nullopt, so the store stays empty until the second field is committed.
    typeAndReturn(*latitude, IcuFormat::decimal(52.52, 2, 2));
    EXPECT_TRUE(settings().weatherManualLocation().isEmpty());
    typeAndReturn(*longitude, IcuFormat::decimal(13.405, 3, 3));
    EXPECT_EQ(settings().weatherManualLocation(), (QMap<QString, double> {{"latitude", 52.52}, {"longitude", 13.405}}));
    typeAndReturn(*place, QStringLiteral(" Berlin "));
    EXPECT_EQ(settings().weatherManualPlaceName(), "Berlin");
    // 95 is above the limit of 90, so the pair is refused as a whole and the earlier location
    // remains.
    typeAndReturn(*latitude, QStringLiteral("95"));
    EXPECT_EQ(settings().weatherManualLocation().value("latitude"), 52.52) << "out of range: kept";
    // Clearing the latitude alone again leaves half a pair and changes nothing. Clearing the
    // longitude as well makes both blank, and that removes the location.
    typeAndReturn(*latitude, QString());
    typeAndReturn(*longitude, QString());
    EXPECT_TRUE(settings().weatherManualLocation().isEmpty()) << "both empty: the computer's location";
    settings().setWeatherManualLocation({{"latitude", 48.1}, {"longitude", 11.6}});
    // Fields already on show are refilled when the store changes, in the locale's style.
    EXPECT_EQ(latitude->text(), IcuFormat::decimal(48.1, 0, 6));
    settings().setWeatherManualPlaceName(QStringLiteral("Munich"));
    renderToPng(*card->window(), "settings-widgets-options-weather", Skin::ground());
}

TEST_F(ConnectedOptionsTest, CalendarChoicesSelectAllDeselectAllAndTheNote)
{
    ScopedRenderMode render;
    // No calendars: the three first rows only.
    CalendarController &calendars = CalendarController::shared();
    QCoreApplication::processEvents();
    // Waits for any fetch already running, so that the absence of calendars below is a finished
    // result and not a moment before the answer.
    ASSERT_TRUE(waitUntil([&] { return !calendars.isFetching(); }));
    auto card = section(S::calendar);
    EXPECT_FALSE(row(*card, "Calendars")->isVisibleTo(card.get()));
    EXPECT_FALSE(card->findChild<QWidget *>("noneSelected")->isVisibleTo(card.get()));
    // Both switches belong to the fixed rows, so no calendar has a switch yet.
    EXPECT_TRUE(card->findChildren<PillSwitch *>().size() == 2);

    auto *stepper = card->findChild<ValueStepper *>();
    ASSERT_NE(stepper, nullptr);
    // 21 is the upper end of the range, where the plus button is disabled. At 3, the lower end, a
    // click on minus leaves the value alone.
    settings().setCalendarDaysShown(21);
    EXPECT_FALSE(stepper->plusButton()->isEnabled());
    settings().setCalendarDaysShown(3);
    click(*stepper->minusButton());
    EXPECT_EQ(settings().calendarDaysShown(), 3);

    // Two calendars arrive while the section is shown; a title is shown as plain text.
    calendarStore->setCalendars(
        {{"work.ics", "<b>Work</b>", QColor(255, 59, 48)}, {"home.ics", "Home", QColor(52, 199, 89)}});
    calendars.reload();
    // The reload delivers its result later, so the test waits for the list itself before it looks
    // at the rows.
    ASSERT_TRUE(waitUntil([&] { return calendars.available().size() == 2; }));
    settleWidgets();
    fit(*card);
    EXPECT_TRUE(row(*card, "Calendars")->isVisibleTo(card.get()));
    auto *note = card->findChild<QWidget *>("noneSelected");
    // The note needs calendars to exist and none to be selected. It was hidden above when there
    // were no calendars at all.
    EXPECT_TRUE(note->isVisibleTo(card.get()));
    EXPECT_TRUE(texts(*card).contains("<b>Work</b>"));
    renderToPng(*card->window(), "settings-widgets-options-calendar", Skin::ground());

    click(*button(*card, "Select All"));
    EXPECT_EQ(settings().selectedCalendars(), QStringList({"work.ics", "home.ics"}));
    EXPECT_FALSE(note->isVisibleTo(card.get()));
    // Searching inside the "calendars" widget leaves out the two switches of the fixed rows. The
    // list is fetched once, and the same switches are used through the clicks below.
    QList<PillSwitch *> switches = card->findChild<QWidget *>("calendars")->findChildren<PillSwitch *>();
    ASSERT_EQ(switches.size(), 2);
    EXPECT_TRUE(switches.at(0)->isChecked() && switches.at(1)->isChecked());
    click(*switches.at(0));
    EXPECT_EQ(settings().selectedCalendars(), QStringList {"home.ics"});
    // Turning the calendar on again appends it, so the stored order becomes home, work while the
    // switches keep their places.
    click(*switches.at(0));
    EXPECT_EQ(settings().selectedCalendars(), QStringList({"home.ics", "work.ics"}));
    click(*button(*card, "Deselect All"));
    EXPECT_EQ(settings().selectedCalendars(), QStringList());
    EXPECT_TRUE(note->isVisibleTo(card.get()));
    EXPECT_FALSE(switches.at(0)->isChecked());
}

TEST_F(ConnectedOptionsTest, ShortcutsLoadWhenShownAndPinsFollowTheLibrary)
{
    ScopedRenderMode render;
    ASSERT_TRUE(writeFixtureShortcut("Morning", "exit 0\n"));
    ASSERT_TRUE(writeFixtureShortcut("<b>Evening", "exit 0\n"));
    // "Gone" is pinned without a program of that name, which makes it the missing pin once the
    // library has been read.
    settings().setShortcutNames({"Gone", "Morning"});
    ShortcutsService &shortcuts = ShortcutsService::shared();
    ASSERT_FALSE(shortcuts.hasLoaded());

    // Showing the section starts the first read; meanwhile the button spins and is disabled
    // (looked at before the events that would let the read finish).
    auto card = framed(options.rows(S::shortcuts));
    SettingsRow *library = row(*card, "Your Shortcuts");
    ASSERT_NE(library, nullptr);
    auto *refresh = card->findChild<QPushButton *>("refreshShortcuts");
    // Makes sure that the checks up to the next wait really see the first read in progress.
    ASSERT_TRUE(shortcuts.isLoading());
    EXPECT_EQ(library->subtitle(), "Reading your shortcuts folder\u2026");
    EXPECT_FALSE(refresh->isEnabled());
    EXPECT_TRUE(refresh->findChild<Spinner *>()->isVisibleTo(refresh));
    EXPECT_EQ(refresh->text(), QString());
    EXPECT_EQ(row(*card, "Gone"), nullptr) << "nothing counts as missing before the load";
    fit(*card);
    showOffscreen(*card->window());

    // Both flags are needed: the first says that a result has arrived, the second that no read is
    // still running, which is when the button comes back.
    ASSERT_TRUE(waitUntil([&] { return shortcuts.hasLoaded() && !shortcuts.isLoading(); }, 10'000));
    settleWidgets();
    fit(*card);
    // Available are Morning and the one with markup in its name; pinned are Gone and Morning. A
    // missing pin still counts as pinned.
    EXPECT_EQ(library->subtitle(), "2 available \u00b7 2 pinned");
    EXPECT_TRUE(refresh->isEnabled());
    EXPECT_EQ(refresh->text(), "Refresh");
    ASSERT_NE(row(*card, "Gone"), nullptr);
    EXPECT_EQ(row(*card, "Gone")->subtitle(), "Not in your library any more");
    ASSERT_NE(row(*card, "<b>Evening"), nullptr) << "a name is plain text";
    EXPECT_TRUE(rowSwitch(row(*card, "Morning"))->isChecked());
    EXPECT_FALSE(rowSwitch(row(*card, "<b>Evening"))->isChecked());
    EXPECT_EQ(helpText(*card), WidgetOptions::shortcutsFooter());
    renderToPng(*card->window(), "settings-widgets-options-shortcuts", Skin::ground());

    click(*rowSwitch(row(*card, "<b>Evening")));
    EXPECT_EQ(settings().shortcutNames(), QStringList({"Gone", "Morning", "<b>Evening"}));
    // A missing shortcut can be turned off but has nothing in the library to keep its row, so
    // unpinning it removes both the name and the row.
    click(*rowSwitch(row(*card, "Gone")));
    settleWidgets();
    EXPECT_EQ(settings().shortcutNames(), QStringList({"Morning", "<b>Evening"}));
    EXPECT_EQ(row(*card, "Gone"), nullptr) << "the missing row goes";

    // "Refresh" reads the library again.
    ASSERT_TRUE(writeFixtureShortcut("Noon", "exit 0\n"));
    click(*refresh);
    EXPECT_FALSE(refresh->isEnabled());
    // The service has loaded once already, so the summary stays with the old counts; the "Reading"
    // text is for the first load.
    EXPECT_EQ(library->subtitle(), "2 available \u00b7 2 pinned") << "the counts stay while it reloads";
    // Waiting for the third shortcut shows that the folder was read again, and waiting for the end
    // of the read is what lets the button be checked as enabled.
    ASSERT_TRUE(waitUntil([&] { return shortcuts.available().size() == 3 && !shortcuts.isLoading(); }, 10'000));
    settleWidgets();
    EXPECT_NE(row(*card, "Noon"), nullptr);
    EXPECT_TRUE(refresh->isEnabled());
}
