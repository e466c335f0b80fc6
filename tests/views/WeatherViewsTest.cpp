// The weather views: the card loaded and in each placeholder, the dashboard with the render
// fixture and in each unavailable state, the numbers shown, and the denied action reaching
// the settings page.
#include "NotchViewsFixture.h"
#include "platform/PermissionPages.h"
#include "services/PermissionCenter.h"
#include "services/WeatherController.h"
#include "support/FakeLocationProvider.h"
#include "support/FakePermissionPages.h"
#include "views/kit/LayoutFaults.h"

#include "views/kit/RenderableScrollView.h"
#include "views/kit/StyledButton.h"
#include "views/weather/HourlyStrip.h"
#include "views/weather/WeatherDashboard.h"
#include "views/weather/WeatherSymbol.h"
#include "views/weather/WeatherText.h"
#include "views/weather/WeatherWidget.h"

#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <cmath>
#include <limits>

namespace {

// Checks the weather number texts, the card, the dashboard with its hourly strip, and the drawing
// of the symbols. The widget tests give the shared WeatherController a preview, either a snapshot
// or a status with an optional error, and read back the texts, buttons and pictures of the views
// that card() and dashboard() make. The fixture installs a fake location provider, then resets the
// controller, and resets it again at the end so that no weather passes from one test to the next.
// Tests that need an answer about the location page install fake permission pages before they
// apply a preview or make a view.
class WeatherViews : public NotchViewsFixture
{
protected:
    WeatherViews()
    {
        // The fake goes in before the reset, so a controller made after the reset finds it in
        // place.
        Platform::shared().install<LocationProvider>(std::make_unique<FakeLocationProvider>());
        WeatherController::resetSharedForTesting();
    }
    // Runs before the destructor of the base fixture, so the controller is reset while what the
    // base set up still exists.
    ~WeatherViews() override { WeatherController::resetSharedForTesting(); }

    // Asked for anew at each use, so no test holds a reference across a reset.
    WeatherController &weather() { return WeatherController::shared(); }

    // The size is set before the card is shown, so its first layout already has the final 180 ×
    // 116.
    std::unique_ptr<WeatherWidget> card()
    {
        auto view = std::make_unique<WeatherWidget>(*vm);
        view->resize(180, 116);
        showOffscreen(*view);
        return view;
    }
    // The order matters: the panel is opened, then the takeover is started, and only then is the
    // content size asked for and given to the view. The view model is left open with the weather
    // takeover, which the test of the back button relies on.
    std::unique_ptr<WeatherDashboard> dashboard()
    {
        vm->setStatus(NotchStatus::opened);
        vm->openTakeover(NotchViewModel::Takeover::weather);
        auto view = std::make_unique<WeatherDashboard>(*vm, WeatherDashboard::kInset);
        view->resize(vm->contentSize(NotchStatus::opened).toSize());
        showOffscreen(*view);
        return view;
    }
};

// Values are converted first and rounded after. 21 °C is 69.8 °F and gives 70, and 21 km/h is
// 13.05 mph and gives 13.
TEST(WeatherText, RoundingUnitsAndValuesWithoutAWholeNumber)
{
    struct Case
    {
        double value;
        // One flag switches both units, so each row checks its value once as a temperature and
        // once as a wind speed.
        bool fahrenheit;
        const char *temp;
        const char *wind;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Halves go away from zero: 21.5 gives 22 and -0.5 gives -1. A value that rounds to zero from
    // below shows 0 without a minus sign. NaN, infinity and 1e300, which is finite but far beyond
    // any integer type, show a dash.
    const Case cases[] = {
        {21, true, "70", "13"},
        {-40, true, "-40", "-25"},
        {21.5, false, "22", "22"},
        {-0.4, false, "0", "0"},
        {-0.5, false, "-1", "-1"},
        {20, true, "68", "12"},
        {-0.5, true, "31", "0"},
        {10, true, "50", "6"},
        {nan, false, "\u2014", "\u2014"},
        {1e300, false, "\u2014", "\u2014"},
        {-std::numeric_limits<double>::infinity(), true, "\u2014", "\u2014"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(WeatherText::number(WeatherText::displayTemp(c.value, c.fahrenheit)), QString::fromUtf8(c.temp));
        EXPECT_EQ(WeatherText::number(WeatherText::displayWind(c.value, c.fahrenheit)), QString::fromUtf8(c.wind));
    }
}

// One card is used throughout: it has to follow each new preview and the change of unit without
// being made again.
TEST_F(WeatherViews, TheCardLoadedAndInEachPlaceholder)
{
    ScopedRenderMode render;
    // The desktop has a location page to send a refusal to.
    auto pages = std::make_unique<FakePermissionPages>();
    // The answer is set before the fake is moved into the platform, since the local pointer is
    // empty afterwards.
    pages->setAnswer({true, {}});
    Platform::shared().install<PermissionPages>(std::move(pages));
    weather().applyPreview(WeatherController::fixtureSnapshot());
    auto view = card();
    const QImage loaded = renderToPng(*view, QStringLiteral("weather-card"), Qt::black);
    EXPECT_EQ(view->loadedTexts(), (QStringList {"21°C", "Mostly Clear", "24°C", "15°C", "Cupertino"}));
    // The sun of "cloud.sun.fill" keeps its own yellow.
    bool yellow = false;
    // Samples one pixel per point over the upper left 100 × 100 points and stops at the first hit.
    // The tolerance of 30 per channel accepts pixels that are slightly blended at the edges.
    for (int x = 0; x < 100 && !yellow; ++x)
        for (int y = 0; y < 100 && !yellow; ++y)
            yellow = near(pixelAt(loaded, QPointF(x, y)), QColor(255, 204, 0), 30);
    EXPECT_TRUE(yellow);
    // The fixture's 21 °C is 69.8 °F and shows as 70. The unit is put back afterwards so the rest
    // of the test runs in Celsius.
    settings().setWeatherUseFahrenheit(true);
    EXPECT_EQ(view->loadedTexts()[0], "70°F");
    settings().setWeatherUseFahrenheit(false);

    struct Case
    {
        const char *name;
        int status;
        std::optional<QString> error;
        const char *title;
        const char *subtitle;
    };
    // The status is weighed before the error: the denied row carries a forecast error too, yet the
    // card speaks of location access. With status 3 the same error does reach the card.
    const Case cases[] = {
        {"denied", 2, WeatherController::kForecastError, "Location access is off",
            "Enable it for Quillbeam in Settings."},
        {"not-determined", 0, std::nullopt, "Weather needs your location", "Approximate only, used for the forecast."},
        {"error", 3, WeatherController::kForecastError, "Couldn't load the forecast",
            "Couldn't reach the forecast service."},
        {"finding", 4, std::nullopt, "Finding your forecast…", "One moment."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        weather().applyPreviewUnavailable(c.status, c.error);
        EXPECT_EQ(view->placeholderTitle(), QString::fromUtf8(c.title));
        EXPECT_EQ(view->placeholderSubtitle(), QString::fromUtf8(c.subtitle));
        renderToPng(*view, QStringLiteral("weather-card-%1").arg(QLatin1String(c.name)), Qt::black);
    }

    // The card's button starts the takeover only while the panel is open, so the same click is
    // tried before and after the status changes.
    view->button()->click();
    EXPECT_EQ(vm->nookTakeover(), std::nullopt) << "not while the panel is closed";
    vm->setStatus(NotchStatus::opened);
    view->button()->click();
    EXPECT_EQ(vm->nookTakeover(), NotchViewModel::Takeover::weather);
}

TEST_F(WeatherViews, TheCardKeepsItsTextsWholeOrEndedAtEveryWidthTheNookGivesIt)
{
    // From the narrowest card of a full Nook on a small screen to a roomy one, loaded and in
    // each placeholder: no text cut without "…", none over another; loaded, the temperature
    // stays whole.
    ScopedRenderMode render;
    auto view = card();
    const struct
    {
        const char *name;
        int status;
        // The status -1 is only a mark of this table for the loaded card. It picks applyPreview()
        // below and is never given to the controller.
        std::optional<QString> error;
    } states[] = {{"loaded", -1, std::nullopt}, {"denied", 2, WeatherController::kForecastError},
        {"not-determined", 0, std::nullopt}, {"error", 3, WeatherController::kForecastError},
        {"finding", 4, std::nullopt}};
    for (const auto &state : states) {
        if (state.status < 0)
            weather().applyPreview(WeatherController::fixtureSnapshot());
        else
            weather().applyPreviewUnavailable(state.status, state.error);
        // Five states, seven widths and two heights make 70 layouts of the same card, so the trace
        // names the one that failed.
        for (const int width : {40, 51, 64, 79, 100, 140, 180}) {
            for (const int height : {90, 130}) {
                SCOPED_TRACE(
                    QStringLiteral("%1 %2×%3").arg(QLatin1String(state.name)).arg(width).arg(height).toStdString());
                view->resize(width, height);
                // The layout has to finish after the resize, or the reading would describe the
                // size before it.
                settleWidgets();
                const LayoutFaults::Reading reading = LayoutFaults::read(*view);
                EXPECT_TRUE(reading.faults.isEmpty()) << reading.faults.join(QLatin1Char('\n')).toStdString();
                // The temperature must be there as one whole entry even at a width of 40. The
                // placeholders have no temperature, so they are left out.
                if (state.status < 0) {
                    EXPECT_TRUE(reading.texts.contains(QStringLiteral("21°C")))
                        << reading.texts.join(QLatin1String(" | ")).toStdString();
                }
            }
        }
    }
}

TEST_F(WeatherViews, TheDashboardWithTheFixture)
{
    ScopedRenderMode render;
    weather().applyPreview(WeatherController::fixtureSnapshot());
    auto view = dashboard();
    renderToPng(*view, QStringLiteral("weather-dashboard"), Qt::black);
    EXPECT_EQ(view->hourLabels().size(), 12);
    EXPECT_EQ(view->detailTexts(), (QStringList {"H: 24°C  L: 15°C", "Feels: 19°C", "Wind: 14 km/h"}));
    // With weather loaded there is nothing to ask the user for, so the action button is hidden,
    // not just disabled.
    EXPECT_FALSE(view->actionButton()->isVisible());
    EXPECT_TRUE(view->refreshButton()->isEnabled());
    settings().setWeatherUseFahrenheit(true);
    // The open dashboard takes up the new unit by itself. 24 °C is 75.2 °F, 15 °C is 59 °F, 19 °C
    // is 66.2 °F, and 14 km/h is 8.7 mph, shown as 9.
    EXPECT_EQ(view->detailTexts(), (QStringList {"H: 75°F  L: 59°F", "Feels: 66°F", "Wind: 9 mph"}));
    renderToPng(*view, QStringLiteral("weather-dashboard-fahrenheit"), Qt::black);
    // Ends the takeover that dashboard() started.
    view->backButton()->click();
    EXPECT_EQ(vm->nookTakeover(), std::nullopt);
}

TEST_F(WeatherViews, TheDashboardInEachUnavailableState)
{
    ScopedRenderMode render;
    // The desktop has a location page to send a refusal to.
    auto pages = std::make_unique<FakePermissionPages>();
    pages->setAnswer({true, {}});
    Platform::shared().install<PermissionPages>(std::move(pages));
    struct Case
    {
        const char *name;
        int status;
        std::optional<QString> error;
        const char *subtitle;
        bool actionDisabled;
        bool refreshEnabled;
    };
    // Refresh is enabled only for status 3, with or without an error. Statuses 3 and 4 without an
    // error share the same text and disabled action, so refresh is what tells them apart.
    const Case cases[] = {
        {"not-determined", 0, std::nullopt, "Turn On Location Access", false, false},
        {"denied", 2, std::nullopt, "Grant Location Access in Quillbeam's Settings", false, false},
        {"fetching", 3, std::nullopt, "Fetching the Forecast…", true, true},
        {"error", 3, WeatherController::kForecastError, "Couldn't reach the forecast service.", false, true},
        {"when-in-use", 4, std::nullopt, "Fetching the Forecast…", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        weather().applyPreviewUnavailable(c.status, c.error);
        // Made anew in each round, after the preview, so each state is also checked as the first
        // thing a dashboard shows.
        auto view = dashboard();
        renderToPng(*view, QStringLiteral("weather-dashboard-%1").arg(QLatin1String(c.name)), Qt::black);
        EXPECT_EQ(view->unavailableSubtitle(), QString::fromUtf8(c.subtitle));
        EXPECT_EQ(view->unavailableActionDisabled(), c.actionDisabled);
        // The reported flag and the real button are checked separately, so the two cannot drift
        // apart.
        EXPECT_EQ(view->actionButton()->isEnabled(), !c.actionDisabled);
        EXPECT_EQ(view->refreshButton()->isEnabled(), c.refreshEnabled);
        // Without a forecast the numbers become dashes while labels and unit stay.
        EXPECT_EQ(view->detailTexts()[0], "H: —°C  L: —°C");
    }
}

TEST_F(WeatherViews, TheDeniedActionOpensTheLocationPage)
{
    auto pages = std::make_unique<FakePermissionPages>();
    // Kept before the move, because the platform owns the fake from then on. The pointer is good
    // only while that fake stays installed.
    FakePermissionPages *fake = pages.get();
    fake->setAnswer({true, {}});
    Platform::shared().install<PermissionPages>(std::move(pages));
    ScopedRenderMode render;
    weather().applyPreviewUnavailable(2, std::nullopt);
    auto view = dashboard();
    view->actionButton()->click();
    // Stops the test when the list is empty, since front() needs an entry. The count also shows
    // that one click opens one page.
    ASSERT_EQ(fake->opened().size(), 1u);
    EXPECT_EQ(fake->opened().front(), SettingsPage::Location);
}

TEST_F(WeatherViews, WithoutALocationPageCardAndDashboardSayLocationAccessIsNotAvailableAndAskNothing)
{
    auto pages = std::make_unique<FakePermissionPages>();
    FakePermissionPages *fake = pages.get();
    // The same status 2 as in the test above, but with no page to open. The answer alone must turn
    // the offer to grant access into a plain statement.
    fake->setAnswer({false, QStringLiteral("No location settings are available on this system.")});
    Platform::shared().install<PermissionPages>(std::move(pages));
    ScopedRenderMode render;
    weather().applyPreviewUnavailable(2, std::nullopt);
    auto view = dashboard();
    // Worked out apart from the views, to check that the general permission offer and the weather
    // texts agree that nothing can be done.
    const PermissionOffer offer = PermissionCenter::offerFor(Permission::Location, PermissionStatus::denied());
    ASSERT_EQ(offer.action, PermissionOffer::Action::None);
    EXPECT_TRUE(offer.sentence.startsWith("Not available on this system")) << "as the permissions list says";
    EXPECT_EQ(view->unavailableSubtitle(), "Location Access Is Not Available on This System");
    EXPECT_FALSE(view->unavailableSubtitle().contains("Grant"));
    // The card says the same, and sends no one to a settings page that is not there.
    const auto shownCard = card();
    EXPECT_EQ(shownCard->placeholderTitle(), "Location access is off");
    EXPECT_EQ(shownCard->placeholderSubtitle(), "It is not available on this system.");
    renderToPng(*shownCard, QStringLiteral("weather-card-denied-no-page"), Qt::black);
    EXPECT_TRUE(view->unavailableActionDisabled());
    EXPECT_FALSE(view->actionButton()->isEnabled());
    // The click is sent although the button is disabled, to show that no page is opened either
    // way.
    view->actionButton()->click();
    EXPECT_TRUE(fake->opened().empty());
    renderToPng(*view, QStringLiteral("weather-dashboard-denied-no-page"), Qt::black);
}

} // namespace

TEST_F(WeatherViews, TheHourlyStripHoldsSixteenHoursAndScrollsSidewaysToTheLast)
{
    WeatherSnapshot snapshot = WeatherController::fixtureSnapshot();
    // Copied before the list is cleared, because the new hours count on from its date.
    const HourlyForecast first = snapshot.hourly.first();
    snapshot.hourly.clear();
    // Builds 24 hours, one hour apart, with temperatures from 10 to 33. That is more than
    // kMaxColumns, so the checks below show that the strip cuts the list.
    for (int i = 0; i < 24; ++i)
        snapshot.hourly << HourlyForecast {first.date.addSecs(3600 * i), 10.0 + i, 2, true};
    weather().applyPreview(snapshot);
    auto view = dashboard();
    HourlyStrip *strip = view->hourlyStrip();
    ASSERT_EQ(strip->columns().size(), WeatherDashboard::kMaxColumns);
    EXPECT_EQ(view->hourLabels().size(), WeatherDashboard::kMaxColumns);
    QScrollArea *area = view->hourlyScroll()->scrollArea();
    ASSERT_TRUE(area);
    EXPECT_TRUE(view->hourlyScroll()->isVisible());
    // The scrolling checks rest on this: a strip that fitted the viewport would leave the bar with
    // no range to move in.
    EXPECT_GT(strip->width(), area->viewport()->width()) << "more hours than the card shows at once";
    // A turn of the mouse wheel moves the strip sideways; at the end the last column is in view.
    QWheelEvent wheel(QPointF(10, 10), area->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120),
        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // The event turns the wheel one notch down, with no sideways part, so the area has to
    // translate vertical turning into horizontal scrolling.
    QCoreApplication::sendEvent(area->viewport(), &wheel);
    EXPECT_GT(area->horizontalScrollBar()->value(), 0);
    area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->maximum());
    // Each column is a pair of its left edge and width. At the far end of the bar the right edge
    // of the last one, mapped to the viewport, must not lie beyond it.
    const auto [lastX, lastWidth] = strip->columns().last();
    EXPECT_LE(strip->mapTo(area->viewport(), QPointF(lastX + lastWidth, 0)).x(), area->viewport()->width());
}

TEST_F(WeatherViews, ADisabledRefreshButtonIsDrawnDimmerThanAnEnabledOne)
{
    ScopedRenderMode render;
    weather().applyPreview(WeatherController::fixtureSnapshot());
    auto view = dashboard();
    StyledButton *button = view->refreshButton();
    // The light of the whole button: its strokes overlap, so single pixels say less.
    const auto light = [&] {
        const QImage image = renderToPng(*button, QStringLiteral("weather-refresh"), Qt::black);
        // Adds up the strongest colour channel of each pixel. The black ground adds 0, so the sum
        // grows only with what the button draws.
        qint64 sum = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                sum += QColor(image.pixel(x, y)).value();
        }
        return sum;
    };
    ASSERT_TRUE(button->isEnabled());
    const qint64 enabled = light();
    button->setEnabled(false);
    const qint64 disabled = light();
    // Disabled, the button must give less than 60 percent of the light: with 100000 enabled,
    // anything from 60000 up fails.
    EXPECT_LT(disabled, enabled * 0.6) << enabled << " enabled, " << disabled << " disabled";
}

TEST(WeatherSymbolPicture, TheNightPartlyCloudySymbolShowsItsMoonBesideTheCloud)
{
    // The moon's colour, not the cloud's slightly bluer one.
    const QColor moon(242, 242, 247);
    // Counts exact matches only, without the tolerance of near(), because the colour of the cloud
    // is close to that of the moon. Blended edge pixels are not counted.
    const auto moonPixels = [&](const QString &name) {
        QImage image(80, 80, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter painter(&image);
        WeatherSymbol::paint(painter, name, QRectF(0, 0, 80, 80));
        // The painter is ended before the pixels are read, so all drawing has reached the image.
        painter.end();
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                count += image.pixelColor(x, y) == moon ? 1 : 0;
        }
        return count;
    };
    // More than 80 of the 6400 pixels must have the moon's colour. The plain cloud has none, which
    // shows that the counted pixels come from the moon.
    EXPECT_GT(moonPixels(QStringLiteral("cloud.moon.fill")), 80);
    EXPECT_EQ(moonPixels(QStringLiteral("cloud.fill")), 0);
}
