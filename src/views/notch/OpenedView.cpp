/*
 * Builds the opened panel's content as one page widget, which is replaced whole with a cross-fade
 * when the mode changes, while a tab change within the standard mode swaps only the body. The
 * header creates and deletes its chips, battery indicator and settings button to match the view
 * model, then places them by hand in two columns beside the notch width. Both views refresh on the
 * same announced changes and hold these children through QPointer, so a deleted child reads as
 * null. Layout is worked out in fractional points and rounded when it becomes widget geometry.
 */
#include "views/notch/OpenedView.h"

#include "model/NotchViewModel.h"
#include "services/BatteryMonitor.h"
#include "services/Haptics.h"
#include "services/Settings.h"
#include "views/kit/ContinuousShape.h"
#include "views/kit/Ink.h"
#include "views/kit/NotchIconButtonStyle.h"
#include "views/kit/PaintBands.h"
#include "views/kit/PlainPressStyle.h"
#include "views/kit/Symbol.h"
#include "views/kit/Typeface.h"
#include "views/notch/NookBody.h"
#include "views/notch/NotchContent.h"
#include "views/notch/NotchViewing.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace {

// Measuring and drawing share this font; with different ones the title would no longer fit the
// size chipSize() gives it.
QFont chipTitleFont()
{
    return Typeface::text(TabChip::kTitlePt, QFont::Bold);
}

// For example, a symbol side of 14 and a title 32 wide and 16 high give 14 + 5 + 32 + 18 = 69 by
// 16 + 8 = 24. drawLabel() divides the rectangle by the same constants, so the two must change
// together.
QSizeF chipSize(NotchTab tab)
{
    const qreal symbol = Symbol::side(TabChip::kSymbolPt);
    const QFontMetricsF metrics(chipTitleFont());
    const qreal title = metrics.horizontalAdvance(TabChip::titleFor(tab));
    return {symbol + TabChip::kSpacing + title + 2 * TabChip::kPaddingH,
        qMax(symbol, metrics.height()) + 2 * TabChip::kPaddingV};
}

// The header's battery indicator: the percentage (when wanted) and the battery symbol.
class BatteryIndicator : public QWidget
{
public:
    static constexpr qreal kSpacing = 4;
    static constexpr qreal kTextPt = 11;
    static constexpr qreal kSymbolPt = 13;

    explicit BatteryIndicator(NotchViewModel &vm)
        : m_vm(vm)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        // Mouse events pass through to the widget beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // Without a reading (the power source left) it says so instead of showing the last one.
    static constexpr auto kUnavailableText = "No reading";

    // An empty result means the symbol stands alone. The missing-reading text ignores the
    // percentage setting, because availability is tested first.
    QString text() const
    {
        if (!m_vm.battery().isAvailable())
            return QString::fromLatin1(kUnavailableText);
        return m_vm.settings().showBatteryPercentage() ? QStringLiteral("%1%").arg(m_vm.battery().percentage())
                                                       : QString();
    }

    QSize sizeHint() const override
    {
        const QString label = text();
        const qreal symbol = Symbol::side(kSymbolPt);
        // The text keeps its natural width; it is never cut.
        const qreal textWidth = label.isEmpty()
            ? 0
            : QFontMetricsF(Typeface::digits(kTextPt, QFont::DemiBold)).horizontalAdvance(label) + kSpacing;
        // Rounded up so that a fraction of a point never costs the text its edge: text of 30.4
        // with its spacing of 4, a symbol of 16 and the inset of 2 make 52.4, hence 53.
        return {int(std::ceil(textWidth + symbol + NotchHeader::kBatteryTrailingInset)), int(std::ceil(symbol))};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const bool known = m_vm.battery().isAvailable();
        const QColor color = known ? NotchViewing::color(m_vm.batteryTint()) : QColor::fromRgbF(1, 1, 1, 0.45);
        const qreal symbol = Symbol::side(kSymbolPt);
        // Laid out from the right edge: the inset, the symbol, the spacing, then the text aligned
        // right against it. The symbol therefore keeps its distance from the edge whatever the
        // length of the text.
        const qreal right = width() - NotchHeader::kBatteryTrailingInset;
        const QRectF symbolRect(right - symbol, (height() - symbol) / 2, symbol, symbol);
        Symbol::paint(painter,
            known ? BatteryMonitor::symbol(m_vm.battery().percentage(), m_vm.battery().isCharging())
                  : QStringLiteral("battery.0percent"),
            symbolRect, kSymbolPt, color);
        const QString label = text();
        if (!label.isEmpty()) {
            painter.setFont(Typeface::digits(kTextPt, QFont::DemiBold));
            painter.setPen(color);
            painter.drawText(QRectF(0, 0, symbolRect.left() - kSpacing, height()),
                Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, label);
        }
    }

private:
    NotchViewModel &m_vm;
};

} // namespace

// Tab chip --------------------------------------------------------------------------------

TabChip::TabChip(NotchTab tab, bool selected, std::function<void()> action, QWidget *parent)
    : StyledButton(ButtonLabel {}, std::make_unique<PlainPressStyle>(), parent)
    , m_tab(tab)
    , m_selected(selected)
    , m_selection(std::make_unique<Animator>(selected ? 1 : 0))
    , m_hover(std::make_unique<Animator>(0))
{
    // The base class starts with an empty label because the real one needs `this` for its draw
    // callback.
    ButtonLabel label;
    label.text = titleFor(tab);
    label.drawSize = chipSize(tab);
    label.draw = [this](QPainter &painter, const QRectF &rect) { drawLabel(painter, rect); };
    setLabel(label);
    m_selection->setOnFrame([this] { update(); });
    m_hover->setOnFrame([this] { update(); });
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

QString TabChip::symbolFor(NotchTab tab)
{
    return tab == NotchTab::nook ? QStringLiteral("lamp.desk.fill") : QStringLiteral("tray.fill");
}

QString TabChip::titleFor(NotchTab tab)
{
    return tab == NotchTab::nook ? QStringLiteral("Desk") : QStringLiteral("Tray");
}

void TabChip::setSelected(bool selected)
{
    // The header calls this on every refresh; without the early return each call would start the
    // fade again.
    if (selected == m_selected)
        return;
    m_selected = selected;
    m_selection->easeTo(selected ? 1 : 0, Animator::easeOut(), kFadeMs);
}

bool TabChip::event(QEvent *event)
{
    // The base class handles the event first, so the hover state read below is already the new
    // one. Comparing it with the last one seen starts a fade only when it flips.
    const bool handled = StyledButton::event(event);
    if (state().hovering != m_hoverSeen) {
        m_hoverSeen = state().hovering;
        m_hover->easeTo(m_hoverSeen ? 1 : 0, Animator::easeOut(), kFadeMs);
    }
    return handled;
}

QColor TabChip::capsuleColor() const
{
    const qreal selected = m_selection->value();
    const QColor hovered = Ink::glass ? Ink::primary(0.06) : QColor::fromRgbF(1, 1, 1, 0.05);
    const QColor chosen = Ink::glass ? Ink::primary(0.10) : QColor::fromRgbF(1, 1, 1, 0.11);
    // Hover scales only the resting fill's alpha: without glass, a hover value of 0.5 gives 0.05 ×
    // 0.5 = 0.025. As the selection value nears 1 the chosen fill replaces it, so a fully selected
    // chip looks the same hovered or not.
    QColor rest = hovered;
    rest.setAlphaF(hovered.alphaF() * m_hover->value());
    return Animator::mix(rest, chosen, selected);
}

QColor TabChip::labelColor() const
{
    return Animator::mix(Ink::secondary(), Ink::primary(), m_selection->value());
}

void TabChip::drawLabel(QPainter &painter, const QRectF &rect) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Drawn again on every frame of the Nook's content growing in.
    PaintBands::fillPath(painter, ContinuousShape::capsule(rect), capsuleColor());
    const QColor ink = labelColor();
    const qreal symbol = Symbol::side(kSymbolPt);
    const QRectF symbolRect(rect.left() + kPaddingH, rect.center().y() - symbol / 2, symbol, symbol);
    Symbol::paint(painter, symbolFor(m_tab), symbolRect, kSymbolPt, ink);
    painter.setFont(chipTitleFont());
    painter.setPen(ink);
    // The title gets what the symbol and paddings leave. In a chip 69 wide with a symbol of 14,
    // the symbol spans 9 to 23, and the title starts at 28 and is 69 - 9 - 23 - 5 = 32 wide.
    const QRectF titleRect(symbolRect.right() + kSpacing, rect.top(),
        rect.right() - kPaddingH - symbolRect.right() - kSpacing, rect.height());
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, titleFor(m_tab));
    painter.restore();
}

// Header ----------------------------------------------------------------------------------

NotchHeader::NotchHeader(NotchViewModel &vm, QWidget *parent)
    : QWidget(parent)
    , m_vm(vm)
    , m_left(new QWidget(this))
    , m_right(new QWidget(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Each column clips what does not fit in it.
    m_left->setAttribute(Qt::WA_TranslucentBackground);
    m_right->setAttribute(Qt::WA_TranslucentBackground);
    NotchViewing::observe(vm, this, [this] { refresh(); });
    // Observing only connects the signals, so the first set of children has to be made here.
    refresh();
}

QSize NotchHeader::sizeHint() const
{
    return {int(std::ceil(m_vm.geometry().notchWidth)), int(std::ceil(m_vm.geometry().notchHeight))};
}

// Half of what the notch leaves free: a header 640 wide around a notch of 200 gives 220 a side. A
// header narrower than the notch gives 0, not a negative width.
qreal NotchHeader::sideWidth() const
{
    return qMax<qreal>(0, (width() - m_vm.geometry().notchWidth) * 0.5);
}

QList<TabChip *> NotchHeader::chips() const
{
    QList<TabChip *> chips;
    for (const QPointer<TabChip> &chip : m_chips) {
        if (chip)
            chips << chip;
    }
    return chips;
}

void NotchHeader::choose(NotchTab tab)
{
    // Also for the chip already selected: the tab is set again and the tap still plays.
    m_vm.setTab(tab);
    Haptics::alignment();
}

void NotchHeader::refresh()
{
    const Settings &settings = m_vm.settings();
    const bool showChips = settings.alwaysShowTabs() || m_vm.isHovering();
    if (showChips && m_chips.isEmpty()) {
        // Shown anew, so their hover starts false.
        for (NotchTab tab : {NotchTab::nook, NotchTab::tray}) {
            auto *chip = new TabChip(
                tab, tab == m_vm.tab(), [this, tab] { choose(tab); }, m_left);
            // A child added to a parent that is already visible stays hidden until it is shown
            // explicitly.
            chip->show();
            m_chips << chip;
        }
    } else if (!showChips && !m_chips.isEmpty()) {
        for (const QPointer<TabChip> &chip : std::as_const(m_chips))
            delete chip.data();
        // Deleting a chip only nulls its pointer and leaves the entry in the list. The list must
        // be emptied too, or the isEmpty() test above would keep new chips from being made.
        m_chips.clear();
    }
    for (TabChip *chip : chips())
        chip->setSelected(chip->tab() == m_vm.tab());

    // Presence decides whether the indicator exists, availability only what it says, so a present
    // battery without a reading keeps its place in the header.
    const bool showBattery = settings.showBatteryIndicator() && m_vm.battery().isPresent();
    if (showBattery && !m_battery) {
        m_battery = new BatteryIndicator(m_vm);
        m_battery->setParent(m_right);
        m_battery->show();
    } else if (!showBattery && m_battery) {
        // The delete also nulls m_battery, which lets a later refresh create the indicator again.
        delete m_battery.data();
    }
    if (m_battery) {
        // The text, and with it the size hint, may have changed, as from 99% to 100%. The repaint
        // is asked for here and the new width is applied by place() below.
        m_battery->updateGeometry();
        m_battery->update();
    }

    const bool showSettings = settings.showSettingsIconInNotch();
    if (showSettings && !m_settings) {
        const QColor ink = Ink::glass ? Ink::secondary() : QColor::fromRgbF(0.72, 0.72, 0.72);
        m_settings = new StyledButton(ButtonLabel::ofSymbol(QStringLiteral("gearshape.fill"), kSettingsSymbolPt, ink),
            std::make_unique<NotchIconButtonStyle>(kSettingsButtonSize, kSettingsButtonPressedScale), m_right);
        m_settings->setToolTip(QStringLiteral("Quillbeam settings"));
        connect(m_settings, &QAbstractButton::clicked, this, [] { NotchContent::showSettings(); });
        m_settings->show();
    } else if (!showSettings && m_settings) {
        delete m_settings.data();
    }
    // Has to come last, since any step above may have added, removed or resized an item.
    place();
}

void NotchHeader::resizeEvent(QResizeEvent *)
{
    place();
}

void NotchHeader::place()
{
    const qreal side = sideWidth();
    const int h = height();
    // The left column rounds down and the right one starts at a rounded-up x, so neither reaches
    // into the notch. With a width of 641 and a notch of 200 a side is 220.5: the left column ends
    // at 220 and the right one starts at 421.
    m_left->setGeometry(0, 0, int(std::floor(side)), h);
    const int rightX = int(std::ceil(width() - side));
    m_right->setGeometry(rightX, 0, width() - rightX, h);

    // Positions add up unrounded and are rounded only when set. Chips too wide for the column are
    // not shrunk; they are clipped.
    qreal x = kColumnInset;
    for (TabChip *chip : chips()) {
        const QSize size = chip->sizeHint();
        chip->setGeometry(int(std::round(x)), int(std::round((h - size.height()) / 2.0)), size.width(), size.height());
        x += size.width() + kChipSpacing;
    }

    // Runs from the right edge inwards, so the settings button is outermost and a missing item
    // takes no space. In a column 220 wide, a button 24 wide spans 188 to 212 and the battery then
    // ends at 182.
    qreal right = m_right->width() - kColumnInset;
    for (QWidget *item : {static_cast<QWidget *>(m_settings.data()), m_battery.data()}) {
        if (!item)
            continue;
        const QSize size = item->sizeHint();
        right -= size.width();
        item->setGeometry(
            int(std::round(right)), int(std::round((h - size.height()) / 2.0)), size.width(), size.height());
        right -= kTrailingSpacing;
    }
}

// Opened view -----------------------------------------------------------------------------

OpenedView::OpenedView(NotchViewModel &vm, QWidget *parent)
    : QWidget(parent)
    , m_vm(vm)
    , m_mode(modeFor(vm))
    , m_tab(vm.tab())
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // Reads m_mode and m_tab, both set in the initialiser list, and comes before observing so that
    // a refresh always finds a page.
    build();
    NotchViewing::observe(vm, this, [this] { refresh(); });
}

QSize OpenedView::sizeHint() const
{
    const QSizeF size = m_vm.contentSize(NotchStatus::opened);
    return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
}

// The order sets the precedence: the tray tab beats everything, then circle search, then a
// takeover. Leaving the tray tab can therefore bring back a takeover that is still active.
OpenedView::Mode OpenedView::modeFor(const NotchViewModel &vm)
{
    // On the tray tab the standard layout always shows.
    if (vm.tab() != NotchTab::nook)
        return Mode::standard;
    if (vm.isCircleSearchActive())
        return Mode::circleSearch;
    if (const auto &takeover = vm.nookTakeover()) {
        switch (*takeover) {
        case NotchViewModel::Takeover::sports:
            return Mode::sports;
        case NotchViewModel::Takeover::stocks:
            return Mode::stocks;
        case NotchViewModel::Takeover::music:
            return Mode::music;
        case NotchViewModel::Takeover::weather:
            return Mode::weather;
        }
    }
    return Mode::standard;
}

void OpenedView::refresh()
{
    const Mode mode = modeFor(m_vm);
    const bool tabChanged = m_vm.tab() != m_tab;
    // Updated before any rebuilding, because build() chooses the body by m_tab.
    m_tab = m_vm.tab();
    if (mode != m_mode) {
        m_mode = mode;
        // The old page must start leaving before build() points m_page at the new one. From then
        // on the transition alone owns its end and deletes it with its children.
        fade(m_page, false);
        build();
        fade(m_page, true);
    } else if (tabChanged && m_mode == Mode::standard) {
        // The header stays; only the body changes with the tab.
        delete m_body.data();
        m_body = m_tab == NotchTab::nook ? new NookBody(m_vm) : NotchContent::makeTrayBody(m_vm);
        // The tray body may be null; then the area below the header stays empty and place() skips
        // it.
        if (m_body) {
            m_body->setParent(m_page);
            m_body->show();
        }
        place();
    }
}

void OpenedView::build()
{
    m_page = new QWidget(this);
    m_page->setAttribute(Qt::WA_TranslucentBackground);
    // Reset by hand because the previous page's children may still be alive while it fades out.
    // Their pointers would not be null yet, and place() would go on laying them out.
    m_header = nullptr;
    m_body = nullptr;
    m_takeover = nullptr;
    using Takeover = NotchViewModel::Takeover;
    switch (m_mode) {
    case Mode::circleSearch:
        m_takeover = NotchContent::makeCircleSearchPanel(m_vm);
        break;
    case Mode::sports:
        m_takeover = NotchContent::makeTakeover(m_vm, Takeover::sports);
        break;
    case Mode::stocks:
        m_takeover = NotchContent::makeTakeover(m_vm, Takeover::stocks);
        break;
    case Mode::music:
        m_takeover = NotchContent::makeTakeover(m_vm, Takeover::music);
        break;
    case Mode::weather:
        m_takeover = NotchContent::makeTakeover(m_vm, Takeover::weather);
        break;
    case Mode::standard:
        m_header = new NotchHeader(m_vm, m_page);
        m_body = m_tab == NotchTab::nook ? new NookBody(m_vm) : NotchContent::makeTrayBody(m_vm);
        break;
    }
    // Takeovers and bodies are created without a parent, so the page adopts them here and they are
    // deleted with it. The header got the page as its parent when constructed.
    for (QWidget *child : {m_takeover.data(), m_body.data()}) {
        if (child)
            child->setParent(m_page);
    }
    place();
    m_page->show();
}

void OpenedView::resizeEvent(QResizeEvent *)
{
    place();
}

void OpenedView::place()
{
    if (!m_page)
        return;
    // Only the current page follows a resize; one that is fading out keeps its last geometry.
    m_page->setGeometry(rect());
    if (m_takeover)
        m_takeover->setGeometry(rect());
    const int headerHeight = int(std::round(m_vm.geometry().notchHeight));
    if (m_header)
        m_header->setGeometry(0, 0, width(), headerHeight);
    if (m_body) {
        // With a header 32 high in a view of 640 by 200, the body starts at (14, 42) and measures
        // 612 by 200 - 32 - 20 = 148.
        const QRectF area(kBodyInsetH, headerHeight + kBodyInsetV, width() - 2 * kBodyInsetH,
            height() - headerHeight - 2 * kBodyInsetV);
        m_body->setGeometry(area.toRect());
        m_body->show();
    }
}

void OpenedView::fade(QWidget *widget, bool in)
{
    // Puts the leaving page beneath its siblings, so the entering one is drawn over it while both
    // fade.
    if (widget && !in)
        widget->lower();
    NotchViewing::transition(widget, in, SlotPhase {1, 0, 0}, SlotPhaseEffect::Anchor::topCentre,
        [](Animator &animator, double target) { animator.easeTo(target, Animator::easeInOut(), kFadeMs); });
}
