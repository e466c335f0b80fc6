/*
 * Picks the one accessory that suits the view model's state and shows it in a CutoutRow, a view on
 * either side of the housing. A change reported through NotchViewing::observe runs refresh(),
 * which builds new views when the kind of accessory changes and otherwise writes fresh values into
 * those already there. The kind is kept in m_accessory, and updateValues() goes by it to know
 * which types the two sides hold, so a new kind has to pass through rebuild() before values are
 * written. The timer and battery views are built blank and get their contents in that last step.
 */
#include "views/notch/ClosedView.h"

#include "services/BatteryMonitor.h"
#include "services/MediaController.h"
#include "services/Settings.h"
#include "services/SportsController.h"
#include "services/StocksController.h"
#include "services/TimerController.h"
#include "services/UnlockCoordinator.h"
#include "views/kit/KitLabel.h"
#include "views/kit/SymbolView.h"
#include "views/kit/Typeface.h"
#include "views/kit/Visualizer.h"
#include "views/notch/CutoutRow.h"
#include "views/notch/NotchContent.h"
#include "views/notch/NotchViewing.h"

#include <QEvent>
#include <cmath>

namespace {

constexpr qreal kTimerSymbolPt = 12;
constexpr qreal kBatterySymbolPt = 13;
constexpr qreal kPillTextPt = 11;

// Zero is tested first, so a finished timer shows the bell whether or not it still counts as
// running.
QString timerSymbol(const TimerController &timer)
{
    if (timer.remaining() == 0)
        return QStringLiteral("bell.fill");
    return timer.isRunning() ? QStringLiteral("timer") : QStringLiteral("pause.fill");
}

// Shares the zero test of timerSymbol(), so the word and the bell come together.
QString timerText(const TimerController &timer)
{
    return timer.remaining() == 0 ? QStringLiteral("done") : TimerController::clock(timer.remaining());
}

QString percentText(int percentage)
{
    return QStringLiteral("%1%").arg(percentage);
}

// The label has no parent yet; the row takes it over in setTrailing().
KitLabel *pillText(const QString &text, const QColor &color)
{
    auto *label = new KitLabel(text, Typeface::digits(kPillTextPt, QFont::DemiBold), color);
    label->adjustSize();
    return label;
}

// The square the closed notch frames the artwork in; resting the pointer on it previews the
// track in a music peek.
class ArtworkSpot : public QWidget
{
public:
    // The side is rounded to whole pixels: a housing 32.5 high less the inset of 13 gives 19.5, so
    // a square of 20. Without an artwork view the square stays, empty, and still reacts to the
    // pointer.
    ArtworkSpot(NotchViewModel &vm, qreal side)
        : m_vm(vm)
        , m_side(int(std::round(side)))
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setFixedSize(m_side, m_side);
        if (QWidget *artwork = NotchContent::makeAccessory(vm, NotchContent::Accessory::artwork, true)) {
            artwork->setParent(this);
            artwork->setGeometry(rect());
        }
    }

    QSize sizeHint() const override { return {m_side, m_side}; }

protected:
    void enterEvent(QEnterEvent *) override { m_vm.beginArtworkPreview(); }

private:
    NotchViewModel &m_vm;
    int m_side;
};

} // namespace

ClosedView::ClosedView(NotchViewModel &vm, QWidget *parent)
    : QWidget(parent)
    , m_vm(vm)
    , m_row(new CutoutRow(vm.geometry().notchWidth, this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    NotchViewing::observe(vm, this, [this] { refresh(); });
    // The first accessory comes in with the closed content itself.
    m_accessory = accessoryFor(vm);
    // m_accessory is already set, so the refresh() that follows finds no change: it fills in the
    // values and does not rebuild with the spring.
    rebuild(false);
    refresh();
}

QSize ClosedView::sizeHint() const
{
    return {int(std::ceil(m_vm.contentSize(NotchStatus::closed).width())), int(std::ceil(m_vm.geometry().notchHeight))};
}

// The first match wins. The score and the ticker also need a game or a quote to show; without one
// the search goes on, so a score that is switched on but has no game leaves room for media or the
// battery.
ClosedView::Accessory ClosedView::accessoryFor(const NotchViewModel &vm)
{
    if (vm.unlock().phase() == UnlockCoordinator::Phase::success)
        return Accessory::unlockGlyphs;
    if (vm.showsTimerPill())
        return Accessory::timer;
    if (vm.showsSportsScore() && vm.sports().closedNotchGame())
        return Accessory::sportsScore;
    if (vm.showsCompactAccessories())
        return Accessory::media;
    if (vm.showsBatteryPill())
        return Accessory::battery;
    if (vm.showsStockTicker() && vm.stocks().tickerQuote())
        return Accessory::stockTicker;
    return Accessory::none;
}

// Must not read the event, since refresh() passes nullptr. At a width of 200 the row spans 7 to
// 193; under 14 its width stops at zero.
void ClosedView::resizeEvent(QResizeEvent *)
{
    const qreal height = m_vm.geometry().notchHeight;
    m_row->setGeometry(QRectF(kPadding, 0, qMax<qreal>(0, width() - 2 * kPadding), height).toRect());
}

void ClosedView::refresh()
{
    m_row->setNotchWidth(m_vm.geometry().notchWidth);
    const Accessory accessory = accessoryFor(m_vm);
    if (accessory != m_accessory) {
        m_accessory = accessory;
        rebuild(true);
    }
    updateValues();
    // The housing's height can change without a resize of this view, so the row is placed again
    // here.
    resizeEvent(nullptr);
}

void ClosedView::rebuild(bool animated)
{
    using Registered = NotchContent::Accessory;
    QWidget *leading = nullptr;
    QWidget *trailing = nullptr;
    auto registered = [&](Registered which) {
        leading = NotchContent::makeAccessory(m_vm, which, true);
        trailing = NotchContent::makeAccessory(m_vm, which, false);
    };
    switch (m_accessory) {
    case Accessory::none:
        break;
    case Accessory::unlockGlyphs:
        registered(Registered::unlockGlyphs);
        break;
    case Accessory::sportsScore:
        registered(Registered::sportsScore);
        break;
    case Accessory::stockTicker:
        registered(Registered::stockTicker);
        break;
    case Accessory::timer: {
        auto *symbol = new SymbolView(QString(), kTimerSymbolPt, Qt::white);
        // Running, paused and done swap their glyphs in place.
        symbol->setReplaceTransition(true);
        leading = symbol;
        trailing = pillText(QString(), Qt::white);
        break;
    }
    case Accessory::media:
        leading = new ArtworkSpot(m_vm, m_vm.geometry().notchHeight - kArtworkInset);
        trailing = new Visualizer(false, m_vm.media().accent(), kVisualizerBars, kVisualizerHeight);
        break;
    case Accessory::battery: {
        auto *symbol = new SymbolView(QString(), kBatterySymbolPt, Qt::white);
        // A new battery symbol (charging, a lower level) replaces the old one in place.
        symbol->setReplaceTransition(true);
        leading = symbol;
        if (m_vm.settings().showBatteryPercentage())
            trailing = pillText(QString(), Qt::white);
        break;
    }
    }
    // A side left null empties that half of the row, which is how `none` clears the previous
    // accessory.
    m_row->setLeading(leading, animated);
    m_row->setTrailing(trailing, animated);
}

// The timer case uses both casts unchecked, relying on rebuild() having made a SymbolView and a
// KitLabel for it. The battery's label is optional and is tested.
void ClosedView::updateValues()
{
    auto *symbol = qobject_cast<SymbolView *>(m_row->leading());
    auto *text = qobject_cast<KitLabel *>(m_row->trailing());
    switch (m_accessory) {
    case Accessory::timer: {
        const QColor color = NotchViewing::color(m_vm.timerPillTint());
        symbol->setSymbol(timerSymbol(m_vm.timer()), color);
        text->setText(timerText(m_vm.timer()));
        text->setColor(color);
        text->adjustSize();
        break;
    }
    case Accessory::battery: {
        const QColor color = NotchViewing::color(m_vm.batteryTint());
        const BatteryMonitor &battery = m_vm.battery();
        symbol->setSymbol(BatteryMonitor::symbol(battery.percentage(), battery.isCharging()), color);
        const bool wantsText = m_vm.settings().showBatteryPercentage();
        // The percentage setting can change while the accessory stays `battery`, and then
        // rebuild() does not run, so the label is added or removed here. `text` is updated along
        // with it for the lines below.
        if (wantsText != bool(text))
            m_row->setTrailing(wantsText ? (text = pillText(QString(), color)) : (text = nullptr), true);
        if (text) {
            text->setText(percentText(battery.percentage()));
            text->setColor(color);
            text->adjustSize();
        }
        break;
    }
    case Accessory::media:
        if (auto *visualizer = qobject_cast<Visualizer *>(m_row->trailing())) {
            visualizer->setActive(m_vm.media().isPlaying() && m_vm.settings().animateClosedVisualiser());
            visualizer->setColor(m_vm.media().accent());
        }
        break;
    default:
        break;
    }
}
