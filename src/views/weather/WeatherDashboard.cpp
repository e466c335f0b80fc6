/*
 * Shows the shared weather controller's state as a painted card with a few child widgets on top.
 * Changes in the controller or in the Fahrenheit setting arrive at refresh(), which sets what is
 * visible and enabled, refills the hour strip, lays the children out and asks for a repaint.
 * Painting then reads the controller again and picks the loaded or the unavailable card by whether
 * there is a snapshot. The painted text and the child geometry are computed separately from the
 * same fonts and gaps, so a changed distance has to be changed in both.
 */
#include "views/weather/WeatherDashboard.h"

#include "core/IcuFormat.h"
#include "model/NotchViewModel.h"
#include "services/PermissionCenter.h"
#include "services/Settings.h"
#include "services/WeatherController.h"
#include "views/kit/DashboardBackButton.h"
#include "views/kit/DashboardInk.h"
#include "views/kit/PlainPressStyle.h"
#include "views/kit/RenderableScrollView.h"
#include "views/kit/Spinner.h"
#include "views/kit/StyledButton.h"
#include "views/kit/Symbol.h"
#include "views/kit/Typeface.h"
#include "views/weather/HourlyStrip.h"
#include "views/weather/LocationRefusal.h"
#include "views/weather/WeatherSymbol.h"
#include "views/weather/WeatherText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace {

constexpr qreal kButtonSide = 26;
constexpr qreal kCardTop = 10;
constexpr qreal kPadding = 16;
constexpr qreal kSymbolFrame = 76;
const QColor kUnavailableCloud = QColor::fromRgbF(0.36f, 0.75f, 0.98f);
// The dash that stands for the temperature, sized to the 20 pt line it has.
constexpr qreal kUnknownTemperaturePt = 17;

WeatherController &weather()
{
    return WeatherController::shared();
}

bool fahrenheit()
{
    return Settings::shared().weatherUseFahrenheit();
}

// Gives the bare number in the chosen unit; callers append the unit sign themselves.
QString temp(double celsius)
{
    return WeatherText::number(WeatherText::displayTemp(celsius, fahrenheit()));
}

} // namespace

WeatherDashboard::WeatherDashboard(NotchViewModel &vm, qreal inset, QWidget *parent)
    : QWidget(parent)
    , m_vm(vm)
    , m_inset(inset)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_back = DashboardBackButton::make(this);
    connect(m_back, &QAbstractButton::clicked, this, [this] { m_vm.closeTakeover(); });

    ButtonLabel refreshLabel;
    refreshLabel.draw = [](QPainter &p, const QRectF &r) {
        WeatherSymbol::paintLine(
            p, QStringLiteral("arrow.clockwise"), r.adjusted(6, 6, -6, -6), DashboardInk::secondary());
    };
    refreshLabel.drawSize = QSizeF(kButtonSide, kButtonSide);
    m_refresh = new StyledButton(refreshLabel, std::make_unique<PlainPressStyle>(), this);
    m_refresh->setToolTip(QStringLiteral("Refresh"));
    connect(m_refresh, &QAbstractButton::clicked, this, [] { weather().refresh(); });
    m_refreshSpinner = new Spinner(DashboardInk::secondary(), this);

    ButtonLabel actionLabel;
    // The text is looked up at paint time, so a new status or error needs only a repaint of the
    // button, which refresh() asks for.
    actionLabel.draw = [this](QPainter &p, const QRectF &r) {
        const QFont font = Typeface::text(13, QFont::DemiBold);
        p.setFont(font);
        p.setPen(DashboardInk::strong());
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(font).elidedText(unavailableSubtitle(), Qt::ElideRight, r.width()));
    };
    m_action = new StyledButton(actionLabel, std::make_unique<PlainPressStyle>(), this);
    connect(m_action, &QAbstractButton::clicked, this, [this] { unavailableAction(); });
    m_progress = new Spinner(DashboardInk::secondary(), this);
    m_hours = new HourlyStrip;
    m_hoursScroll = new RenderableScrollView(Qt::Horizontal, m_hours, RenderableScrollView::Indicators::Hidden, this);

    WeatherController &controller = weather();
    // With this widget as the receiver, Qt drops the connections when it is destroyed, while the
    // shared controller goes on.
    for (auto signal : {&WeatherController::snapshotChanged, &WeatherController::lastErrorChanged,
             &WeatherController::authorizationStatusChanged, &WeatherController::isRefreshingChanged})
        connect(&controller, signal, this, &WeatherDashboard::refresh);
    connect(&Settings::shared(), &Settings::changed, this, [this](Settings::Option option) {
        if (option == Settings::Option::weatherUseFahrenheit)
            refresh();
    });
    // Has to come last, since refresh() uses all the children created above.
    refresh();
}

void WeatherDashboard::showEvent(QShowEvent *)
{
    weather().start();
}

void WeatherDashboard::resizeEvent(QResizeEvent *)
{
    layoutChildren();
}

// Status 3 is the only one that allows a refresh. The functions below send 1 and 2 to the refusal
// texts and treat 0 as access still to be turned on.
bool WeatherDashboard::canRefresh() const
{
    return weather().authorizationStatus() == 3;
}

QString WeatherDashboard::unavailableSubtitle() const
{
    const int status = weather().authorizationStatus();
    if (status == 1 || status == 2)
        return LocationRefusal::actionTitle();
    if (status == 0)
        return QStringLiteral("Turn On Location Access");
    // With access granted and no snapshot, the last error takes the place of the waiting text, and
    // clicking it tries again through unavailableAction().
    return weather().lastError().value_or(QStringLiteral("Fetching the Forecast\u2026"));
}

// Must branch on the same statuses as unavailableAction(). A refusal is clickable only if a
// settings page opens; above status 2 the button works only after an error, because without one a
// fetch is still awaited.
bool WeatherDashboard::unavailableActionDisabled() const
{
    const int status = weather().authorizationStatus();
    if (status == 1 || status == 2)
        return !LocationRefusal::pageOpens();
    return status > 2 && !weather().lastError();
}

void WeatherDashboard::unavailableAction()
{
    const int status = weather().authorizationStatus();
    if (status == 1 || status == 2) {
        // The desktop's location page; where there is none, its sentence shows here.
        const SettingsPageAnswer answer = PermissionCenter::shared().openSettings(Permission::Location);
        // A page that opens clears the sentence of an earlier failed attempt.
        m_pageMessage = answer.opened ? QString() : answer.message;
        update();
    } else if (status == 0) {
        weather().start();
    } else {
        weather().refresh();
    }
}

// The card starts below the notch band and keeps the inset on the other three sides. With an inset
// of 14, a band of 32 and a widget of 600 by 300, it starts at (14, 42) and measures 572 by 244.
QRectF WeatherDashboard::cardRect() const
{
    return QRectF(rect()).adjusted(m_inset, m_vm.geometry().notchHeight + kCardTop, -m_inset, -m_inset);
}

void WeatherDashboard::refresh()
{
    const bool loaded = weather().snapshot().has_value();
    const bool refreshing = weather().isRefreshing();
    // The button and its spinner share one place, so exactly one of them is shown, depending on
    // whether a refresh is running.
    m_refresh->setEnabled(canRefresh() && !refreshing);
    m_refresh->setVisible(!refreshing);
    m_refreshSpinner->setVisible(refreshing);
    m_action->setVisible(!loaded);
    m_action->setEnabled(!unavailableActionDisabled());
    // Spins only while a first forecast can still arrive: access granted, nothing loaded and no
    // error. paintUnavailable() reads this visibility to decide whether to draw the dash.
    m_progress->setVisible(!loaded && canRefresh() && !weather().lastError());
    const std::optional<WeatherSnapshot> &snapshot = weather().snapshot();
    // Without a snapshot both lists are empty, which also clears hours shown before. Otherwise the
    // labels, at most kMaxColumns of them, cap the hours that setHours() keeps.
    m_hours->setHours(snapshot ? snapshot->hourly : QList<HourlyForecast>(), hourLabels(), fahrenheit());
    m_hoursScroll->setVisible(snapshot && !snapshot->hourly.isEmpty());
    layoutChildren();
    m_action->update();
    update();
}

// Runs on every resize and every refresh(). The positions of the spinner and the action repeat the
// steps of paintUnavailable(): title, 10, a line of 20, 10, then the action.
void WeatherDashboard::layoutChildren()
{
    const qreal strip = m_vm.geometry().notchHeight;
    const qreal top = DashboardBackButton::topIn(strip, kButtonSide);
    m_back->setGeometry(QRectF(m_inset + 4, top, kButtonSide, kButtonSide).toAlignedRect());
    const QRectF refresh(width() - m_inset - 4 - kButtonSide, top, kButtonSide, kButtonSide);
    m_refresh->setGeometry(refresh.toAlignedRect());
    m_refreshSpinner->setGeometry(refresh.adjusted(7, 7, -7, -7).toAlignedRect());

    const QRectF content = cardRect().adjusted(kPadding, kPadding, -kPadding, -kPadding);
    const qreal x = content.left() + kSymbolFrame + 18;
    const qreal titleHeight = QFontMetricsF(Typeface::text(20, QFont::Bold)).height();
    const qreal lineY = content.top() + titleHeight + 10;
    m_progress->setGeometry(QRectF(x, lineY, 16, 16).toAlignedRect());
    const qreal actionY = lineY + 20 + 10;
    const qreal actionHeight = QFontMetricsF(Typeface::text(13, QFont::DemiBold)).height();
    // The label is copied, given its new size and set again. The width is what remains to the
    // right of the symbol, held at 0 when the card is too narrow for any text.
    ButtonLabel label = m_action->label();
    label.drawSize = QSizeF(qMax<qreal>(0, content.right() - x), actionHeight);
    m_action->setLabel(label);
    m_action->setGeometry(QRectF(QPointF(x, actionY), label.drawSize).toAlignedRect());

    // The 8 below the heading is the same gap that paintHours() leaves before its placeholder
    // line.
    const qreal stripTop = loadedHoursTop(content) + headingHeight() + 8;
    m_hoursScroll->setGeometry(
        QRectF(content.left(), stripTop, content.width(), HourlyStrip::stripHeight()).toAlignedRect());
}

// Needs the same font as the heading in paintHours(), or the strip would drift away from it.
qreal WeatherDashboard::headingHeight()
{
    QFont tracked = Typeface::text(10, QFont::Bold);
    tracked.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    return QFontMetricsF(tracked).height();
}

// Adds up the heights paintLoaded() steps through, because the scroll view has to be placed
// without painting. With a title of 24, a temperature of 38 and details of 15, the text ends at 24
// + 6 + 38 + 6 + 30 + 4 = 108 below the content's top, and the hours start at 124. The 64 is the
// symbol's height, which counts when the text is shorter.
qreal WeatherDashboard::loadedHoursTop(const QRectF &content) const
{
    // The title, the temperature and the two lines of details, as paintLoaded() sets them.
    const qreal details = QFontMetricsF(Typeface::digits(12, QFont::Medium)).height();
    const qreal bottom = content.top() + QFontMetricsF(Typeface::text(20, QFont::Bold)).height() + 6
        + QFontMetricsF(Typeface::digits(32, QFont::DemiBold)).height() + 6 + 2 * details + 4;
    return qMax(bottom, content.top() + 64) + 16;
}

QStringList WeatherDashboard::hourLabels() const
{
    QStringList labels;
    if (const std::optional<WeatherSnapshot> &s = weather().snapshot()) {
        // In ICU patterns "j" stands for the hour in the form the locale prefers, with a 12 or 24
        // hour clock.
        for (const HourlyForecast &hour : s->hourly.mid(0, kMaxColumns))
            labels << IcuFormat::localized(hour.date, QStringLiteral("j"));
    }
    return labels;
}

// The order is fixed, as paintDetails() reads the texts by index and gives the second a
// thermometer and the third the wind icon. The one Fahrenheit setting picks the wind unit too.
QStringList WeatherDashboard::detailTexts() const
{
    const bool f = fahrenheit();
    const QString unit = WeatherText::temperatureUnit(f);
    const std::optional<WeatherSnapshot> &s = weather().snapshot();
    const QString dash = QStringLiteral("\u2014");
    return {QStringLiteral("H: ") + (s ? temp(s->highToday) : dash) + unit + QStringLiteral("  L: ")
            + (s ? temp(s->lowToday) : dash) + unit,
        QStringLiteral("Feels: ") + (s ? temp(s->feelsLike) : dash) + unit,
        QStringLiteral("Wind: ") + (s ? WeatherText::number(WeatherText::displayWind(s->windSpeedKmh, f)) : dash)
            + QStringLiteral(" ") + WeatherText::windUnit(f)};
}

void WeatherDashboard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = cardRect();
    QPainterPath shape;
    shape.addRoundedRect(card, 16, 16);
    p.fillPath(shape, DashboardInk::cardFill());
    const QRectF content = card.adjusted(kPadding, kPadding, -kPadding, -kPadding);
    if (const std::optional<WeatherSnapshot> &s = weather().snapshot())
        paintLoaded(p, content, *s);
    else
        paintUnavailable(p, content);
}

// Draws texts[0] on a line of its own and the other two side by side below it, each after its
// icon, so `texts` needs three entries. `at` is the top left corner; the ascent is added because
// drawText() at a point expects the baseline. Returns the bottom of the second line, which
// paintUnavailable() builds on.
qreal WeatherDashboard::paintDetails(QPainter &p, QPointF at, const QStringList &texts) const
{
    const QFont font = Typeface::digits(12, QFont::Medium);
    const QFontMetricsF m(font);
    p.setFont(font);
    p.setPen(DashboardInk::secondary());
    p.drawText(QPointF(at.x(), at.y() + m.ascent()), texts[0]);
    qreal y = at.y() + m.height() + 4;
    qreal x = at.x();
    const qreal icon = Symbol::side(12);
    for (int i = 1; i < 3; ++i) {
        WeatherSymbol::paintLine(p, i == 1 ? QStringLiteral("thermometer.medium") : QStringLiteral("wind"),
            QRectF(x, y + (m.height() - icon) / 2, icon, icon), DashboardInk::secondary());
        x += icon + 4;
        p.setFont(font);
        p.setPen(DashboardInk::secondary());
        p.drawText(QPointF(x, y + m.ascent()), texts[i]);
        x += m.horizontalAdvance(texts[i]) + 14;
    }
    return y + m.height();
}

// Paints the heading, and the placeholder line only for an empty list; real hours are drawn by the
// child widget, so painting them here would double them.
void WeatherDashboard::paintHours(QPainter &p, QPointF at, const QList<HourlyForecast> &hours) const
{
    QFont tracked = Typeface::text(10, QFont::Bold);
    tracked.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    p.setFont(tracked);
    p.setPen(DashboardInk::muted());
    p.drawText(QPointF(at.x(), at.y() + QFontMetricsF(tracked).ascent()), QStringLiteral("HOURLY FORECAST"));
    // The hours themselves are the strip's, in its scroll view.
    if (!hours.isEmpty())
        return;
    const QFont font = Typeface::text(11);
    p.setFont(font);
    p.drawText(QPointF(at.x(), at.y() + headingHeight() + 8 + QFontMetricsF(font).ascent()),
        QStringLiteral("Not available yet."));
}

void WeatherDashboard::paintLoaded(QPainter &p, const QRectF &content, const WeatherSnapshot &s) const
{
    WeatherSymbol::paint(
        p, WeatherCondition::symbol(s.weatherCode, s.isDay), QRectF(content.left(), content.top(), kSymbolFrame, 64));
    const qreal x = content.left() + kSymbolFrame + 18;
    qreal y = content.top();
    const QFont title = Typeface::text(20, QFont::Bold);
    const QFontMetricsF tm(title);
    p.setFont(title);
    p.setPen(DashboardInk::strong());
    p.drawText(QPointF(x, y + tm.ascent()), WeatherCondition::label(s.weatherCode));
    y += tm.height() + 6;
    const QFont big = Typeface::digits(32, QFont::DemiBold);
    const QFontMetricsF bm(big);
    const QString tempText = temp(s.temperature) + WeatherText::temperatureUnit(fahrenheit());
    p.setFont(big);
    p.drawText(QPointF(x, y + bm.ascent()), tempText);
    if (s.placeName) {
        const QFont place = Typeface::text(12, QFont::Medium);
        p.setFont(place);
        p.setPen(DashboardInk::muted());
        // The place name follows the temperature on the same baseline. It is shortened to the
        // space left in the card, which is held at 0 if the temperature already reaches the edge.
        const qreal px = x + bm.horizontalAdvance(tempText) + 6;
        p.drawText(QPointF(px, y + bm.ascent()),
            QFontMetricsF(place).elidedText(*s.placeName, Qt::ElideRight, qMax<qreal>(0, content.right() - px)));
    }
    y += bm.height() + 6;
    paintDetails(p, QPointF(x, y), detailTexts());
    paintHours(p, QPointF(content.left(), loadedHoursTop(content)), s.hourly);
}

// Unlike the loaded card, this one places the hourly section from its own running y, which is
// possible because the strip is hidden without a snapshot.
void WeatherDashboard::paintUnavailable(QPainter &p, const QRectF &content) const
{
    WeatherSymbol::paintLine(
        p, QStringLiteral("cloud"), QRectF(content.left(), content.top(), kSymbolFrame, 64), kUnavailableCloud);
    const qreal x = content.left() + kSymbolFrame + 18;
    qreal y = content.top();
    const QFont title = Typeface::text(20, QFont::Bold);
    const QFontMetricsF tm(title);
    p.setFont(title);
    p.setPen(DashboardInk::strong());
    p.drawText(QPointF(x, y + tm.ascent()), QStringLiteral("Unavailable"));
    y += tm.height() + 10;
    // The spinner stands in this very line, so the dash is left out while it turns.
    if (!m_progress->isVisible()) {
        // No temperature yet: a dash with its unit, in the place and font a reading takes.
        const QFont font = Typeface::digits(kUnknownTemperaturePt, QFont::DemiBold);
        const QFontMetricsF metrics(font);
        p.setFont(font);
        p.setPen(DashboardInk::muted());
        // Centres the text in the 20 high line: with a font height of 22 it starts 1 above the
        // line.
        p.drawText(QPointF(x, y + (20 - metrics.height()) / 2 + metrics.ascent()),
            QStringLiteral("\u2014") + WeatherText::temperatureUnit(fahrenheit()));
    }
    y += 20 + 10;
    y += QFontMetricsF(Typeface::text(13, QFont::DemiBold)).height();
    // The message takes a line only when there is one, and pushes the details and the hourly
    // section down by its height.
    if (!m_pageMessage.isEmpty()) {
        const QFont font = Typeface::text(11);
        p.setFont(font);
        p.setPen(DashboardInk::muted());
        p.drawText(QPointF(x, y + QFontMetricsF(font).ascent()), m_pageMessage);
        y += QFontMetricsF(font).height();
    }
    y = paintDetails(p, QPointF(x, y + 10), detailTexts());
    paintHours(p, QPointF(content.left(), y + 16), {});
}
