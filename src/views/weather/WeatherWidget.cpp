/*
 * Draws one clickable card from the shared weather controller's state. A single button fills the
 * widget and its label calls back to paint the whole content, so a change of data or unit only has
 * to repaint that button. Each paint reads the snapshot afresh: with one it lays out the forecast,
 * without one it shows a title and subtitle chosen by the authorization status and the last error.
 * The constructor makes the button and the connections, a resize hands the new size to the label,
 * and showing the widget starts the controller.
 */
#include "views/weather/WeatherWidget.h"

#include "model/NotchViewModel.h"
#include "services/Settings.h"
#include "services/WeatherController.h"
#include "views/kit/DashboardInk.h"
#include "views/kit/ElidedLine.h"
#include "views/kit/PlainPressStyle.h"
#include "views/kit/StyledButton.h"
#include "views/kit/Symbol.h"
#include "views/kit/Typeface.h"
#include "views/weather/LocationRefusal.h"
#include "views/weather/WeatherSymbol.h"
#include "views/weather/WeatherText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

WeatherWidget::WeatherWidget(NotchViewModel &vm, QWidget *parent)
    : QWidget(parent)
    , m_vm(vm)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    ButtonLabel label;
    // The label draws through this widget, so the pointer has to outlive the button; the button is
    // a child and is destroyed along with the widget.
    label.draw = [this](QPainter &painter, const QRectF &r) { paintCard(painter, r); };
    m_button = new StyledButton(label, std::make_unique<PlainPressStyle>(), this);
    m_button->setToolTip(QStringLiteral("Open the weather forecast"));
    connect(
        m_button, &QAbstractButton::clicked, this, [this] { m_vm.openTakeover(NotchViewModel::Takeover::weather); });
    WeatherController &weather = WeatherController::shared();
    // The button is the receiver because it carries the picture. The list deduces one type, so a
    // signal added here must have the same signature as the others; qOverload<> picks the update()
    // without arguments.
    for (auto signal : {&WeatherController::snapshotChanged, &WeatherController::lastErrorChanged,
             &WeatherController::authorizationStatusChanged})
        connect(&weather, signal, m_button, qOverload<>(&QWidget::update));
    // The numbers are converted while painting, so a change of unit needs a repaint and no new
    // forecast.
    connect(&Settings::shared(), &Settings::changed, m_button, [this](Settings::Option option) {
        if (option == Settings::Option::weatherUseFahrenheit)
            m_button->update();
    });
}

void WeatherWidget::resizeEvent(QResizeEvent *)
{
    // The drawing size is part of the label, so a changed copy goes back to the button at each
    // resize, together with the new geometry.
    ButtonLabel label = m_button->label();
    label.drawSize = size();
    m_button->setLabel(label);
    m_button->setGeometry(rect());
}

void WeatherWidget::showEvent(QShowEvent *)
{
    // Runs at every show, not just the first, so start() is called again when the card comes back.
    WeatherController::shared().start();
}

QString WeatherWidget::placeholderTitle() const
{
    const WeatherController &weather = WeatherController::shared();
    // 1 and 2 read as refused, 0 as not yet answered. With other values location is not the
    // obstacle, and the last error decides between failure and waiting. placeholderSubtitle()
    // branches in the same order; change both together, or a title gets the wrong sentence under
    // it.
    const int status = weather.authorizationStatus();
    if (status == 1 || status == 2)
        return QStringLiteral("Location access is off");
    if (status == 0)
        return QStringLiteral("Weather needs your location");
    return weather.lastError() ? QStringLiteral("Couldn't load the forecast")
                               : QStringLiteral("Finding your forecast\u2026");
}

QString WeatherWidget::placeholderSubtitle() const
{
    const WeatherController &weather = WeatherController::shared();
    const int status = weather.authorizationStatus();
    if (status == 1 || status == 2)
        return LocationRefusal::cardSentence();
    if (status == 0)
        return QStringLiteral("Approximate only, used for the forecast.");
    // The error's own text becomes the subtitle under "Couldn't load the forecast"; without an
    // error the card is still waiting.
    return weather.lastError().value_or(QStringLiteral("One moment."));
}

QStringList WeatherWidget::loadedTexts() const
{
    const std::optional<WeatherSnapshot> &s = WeatherController::shared().snapshot();
    if (!s)
        return {};
    const bool f = Settings::shared().weatherUseFahrenheit();
    const QString unit = WeatherText::temperatureUnit(f);
    // paintForecast() reads these by position, 0 to 4, so the order is fixed and a missing place
    // stays in the list as an empty string. In Fahrenheit 21.4 becomes 70.52 and shows as "71°F".
    return {WeatherText::number(WeatherText::displayTemp(s->temperature, f)) + unit,
        WeatherCondition::label(s->weatherCode), WeatherText::number(WeatherText::displayTemp(s->highToday, f)) + unit,
        WeatherText::number(WeatherText::displayTemp(s->lowToday, f)) + unit, s->placeName.value_or(QString())};
}

void WeatherWidget::paintCard(QPainter &p, const QRectF &rect) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // A narrow card gives its texts some of its side padding.
    const qreal side = qBound(kMinimumPaddingPt, rect.width() * kPaddingShare, kPaddingPt);
    // Only the side padding gives way: a card 160 wide keeps 10, one 100 wide gets 8 and one 40
    // wide stops at 4. Above and below it stays 10.
    const QRectF r = rect.adjusted(side, kPaddingPt, -side, -kPaddingPt);
    const std::optional<WeatherSnapshot> &s = WeatherController::shared().snapshot();
    if (s)
        paintForecast(p, r, *s);
    else
        paintPlaceholder(p, r);
    p.restore();
}

void WeatherWidget::paintPlaceholder(QPainter &p, const QRectF &r) const
{
    const QString title = placeholderTitle(), subtitle = placeholderSubtitle();
    const int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
    // A narrow card wraps the texts onto more lines: the symbol goes first, then the texts
    // shrink, so that they stay whole inside the card.
    QFont titleFont, subFont;
    QRectF titleBox, subBox;
    qreal symbolSide = 0, total = 0;
    // Tries full size first and stops at the first scale where both texts fit in height and width.
    // If none does, the fonts and boxes of the last pass remain and are used below.
    for (qreal scale = 1; scale >= kMinimumPlaceholderScale; scale -= 0.05) {
        titleFont = Typeface::text(12 * scale, QFont::Medium);
        subFont = Typeface::text(10.5 * scale);
        // The height of 1000 lets the text wrap freely. Wrapping breaks between words only, so a
        // box wider than the card means that a single word does not fit.
        titleBox = QFontMetricsF(titleFont).boundingRect(QRectF(0, 0, r.width(), 1000), flags, title);
        subBox = QFontMetricsF(subFont).boundingRect(QRectF(0, 0, r.width(), 1000), flags, subtitle);
        const qreal texts = titleBox.height() + 2 + subBox.height();
        // Judged anew at each scale. Where the texts fit without the symbol, leaving it out
        // already ends the loop, so they are not shrunk merely to make room for it.
        symbolSide = texts + Symbol::side(19) + 3 <= r.height() ? Symbol::side(19) : 0;
        total = (symbolSide > 0 ? symbolSide + 3 : 0) + texts;
        if (total <= r.height() && titleBox.width() <= r.width() + 0.5 && subBox.width() <= r.width() + 0.5)
            break;
    }
    // Centres the block; one taller than the card starts at the top edge instead of above it.
    qreal y = r.top() + std::max<qreal>(0, (r.height() - total) / 2);
    if (symbolSide > 0) {
        Symbol::paint(p, QStringLiteral("cloud.sun.fill"),
            QRectF(r.center().x() - symbolSide / 2, y, symbolSide, symbolSide), 19, DashboardInk::muted());
        y += symbolSide + 3;
    }
    // Still too narrow at the smallest size (a word wider than the card): each text becomes
    // one line ended with "…", and the subtitle goes where there is no room left for it.
    p.setFont(titleFont);
    p.setPen(DashboardInk::secondary());
    const QRectF titleRect(r.left(), y, r.width(), qMin(titleBox.height(), r.bottom() - y));
    drawParagraph(p, titleRect, Qt::AlignHCenter | Qt::AlignTop, title);
    // A title cut to one line takes one line's height, not that of the wrapped box measured above,
    // so the subtitle follows directly.
    y += titleBox.width() <= r.width() + 0.5 ? titleRect.height() + 2 : QFontMetricsF(titleFont).height() + 2;
    p.setFont(subFont);
    p.setPen(DashboardInk::muted());
    if (r.bottom() - y >= QFontMetricsF(subFont).height())
        drawParagraph(p, QRectF(r.left(), y, r.width(), qMin(subBox.height(), r.bottom() - y)),
            Qt::AlignHCenter | Qt::AlignTop, subtitle);
}

void WeatherWidget::paintForecast(QPainter &p, const QRectF &r, const WeatherSnapshot &s) const
{
    const QStringList texts = loadedTexts();
    // A narrow card lets the symbol go, then draws the temperature smaller, so that it stays
    // whole; the other lines are cut with "…" or left out.
    QFont tempFont = Typeface::digits(kTemperaturePt, QFont::DemiBold);
    const QFont labelFont = Typeface::text(10.5, QFont::Medium);
    const QFontMetricsF labelMetrics(labelFont);
    const qreal tempWidth = QFontMetricsF(tempFont).horizontalAdvance(texts[0]);
    // Decided with the temperature at full size, so the symbol goes before the number shrinks: a
    // number 45 wide needs 32 + 8 + 45 = 85, and in 80 it stands alone, still at 20 points.
    const bool symbol = kSymbolWidthPt + kSymbolGapPt + tempWidth <= r.width();
    const qreal x = symbol ? r.left() + kSymbolWidthPt + kSymbolGapPt : r.left();
    // Glyphs do not scale quite in proportion: smaller by half points until it fits.
    for (qreal size = kTemperaturePt;
         size > kMinimumTemperaturePt && QFontMetricsF(tempFont).horizontalAdvance(texts[0]) > r.right() - x;) {
        // Jumps to the size that proportion suggests, but goes down by at least half a point,
        // which makes the loop end. With 60 free for a width of 80 it tries 15, then 14.5 if that
        // is still too wide, and never goes below 9.
        size = qMax(kMinimumTemperaturePt, qMin(size - 0.5, kTemperaturePt * (r.right() - x) / tempWidth));
        tempFont.setPointSizeF(size);
    }
    const QFontMetricsF tempMetrics(tempFont);
    // The symbol gets the full row height, at least 30, and the two text lines are centred in it
    // as one block.
    const qreal rowHeight = qMax<qreal>(30, tempMetrics.height() + 1 + labelMetrics.height());
    if (symbol) {
        WeatherSymbol::paint(
            p, WeatherCondition::symbol(s.weatherCode, s.isDay), QRectF(r.left(), r.top(), kSymbolWidthPt, rowHeight));
    }
    qreal y = r.top() + (rowHeight - tempMetrics.height() - 1 - labelMetrics.height()) / 2;
    p.setFont(tempFont);
    p.setPen(DashboardInk::strong());
    drawElidedLine(p, QRectF(x, y, r.right() - x, tempMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, texts[0]);
    y += tempMetrics.height() + 1;
    p.setFont(labelFont);
    p.setPen(DashboardInk::secondary());
    drawElidedLine(p, QRectF(x, y, r.right() - x, labelMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, texts[1]);

    // Today's high and low, each with its arrow, and each only when it fits whole.
    y = r.top() + rowHeight + 4;
    const QFont rangeFont = Typeface::digits(10.5, QFont::Medium);
    const QFontMetricsF range(rangeFont);
    const qreal icon = Symbol::side(10.5);
    qreal rx = r.left();
    for (int i = 0; i < 2; ++i) {
        const QString text = texts[2 + i];
        const qreal textWidth = range.horizontalAdvance(text);
        // Stops instead of skipping: when the high does not fit, the low is not tried either, so a
        // low never stands alone where the high belongs.
        if (rx + icon + kArrowGapPt + textWidth > r.right() + 0.5)
            break;
        WeatherSymbol::paintLine(p, i == 0 ? QStringLiteral("arrow.up") : QStringLiteral("arrow.down"),
            QRectF(rx, y + (range.height() - icon) / 2, icon, icon), DashboardInk::muted());
        rx += icon + kArrowGapPt;
        p.setFont(rangeFont);
        p.setPen(DashboardInk::muted());
        p.drawText(QRectF(rx, y, textWidth + 1, range.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
        rx += textWidth + kRangeGapPt;
    }
    const QFont placeFont = Typeface::text(9.5);
    const QFontMetricsF place(placeFont);
    // The place sits at the bottom, in a card tall enough to keep it off the range.
    if (!texts[4].isEmpty() && r.bottom() - place.height() >= y + range.height()) {
        p.setFont(placeFont);
        p.setPen(DashboardInk::muted());
        drawElidedLine(p, QRectF(r.left(), r.bottom() - place.height(), r.width(), place.height()),
            Qt::AlignLeft | Qt::AlignVCenter, texts[4]);
    }
}
