/*
 * Fills the shortcuts tab with a scrolling column of pills, or with an invitation and a button
 * when no names are pinned. A change of the pinned names rebuilds the pills; a change in the
 * service only pushes new states into the existing ones. Both paths end in layoutParts(), because
 * a pill's height depends on its state. Clicks go straight to the service, and its signals bring
 * the outcome back to the pills.
 */
#include "views/shortcuts/ShortcutsWidget.h"

#include "model/NotchViewModel.h"
#include "services/Settings.h"
#include "services/ShortcutsService.h"
#include "views/kit/ElidedLine.h"
#include "views/kit/Ink.h"
#include "views/kit/RenderableScrollView.h"
#include "views/kit/SurfaceButtonStyle.h"
#include "views/kit/Symbol.h"
#include "views/kit/Typeface.h"
#include "views/notch/NotchContent.h"
#include "views/shortcuts/ShortcutPill.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

namespace {

constexpr auto kInvitation = "Choose your shortcuts\nin settings.";
constexpr qreal kLineSpacingPt = 1;
constexpr qreal kButtonTopInsetPt = 2;

QColor secondaryText()
{
    return Ink::glass ? Ink::primary(0.6) : Ink::secondary();
}

} // namespace

ShortcutsWidget::ShortcutsWidget(NotchViewModel &vm, QWidget *parent)
    : QWidget(parent)
    , m_settings(vm.settings())
    , m_shortcuts(ShortcutsService::shared())
{
    m_choose = new StyledButton(
        ButtonLabel::ofText(QStringLiteral("Choose Shortcuts")), std::make_unique<SurfaceButtonStyle>(), this);
    connect(m_choose, &QAbstractButton::clicked, this, [] { NotchContent::showSettings(); });
    m_column = new QWidget;
    m_scroll = new RenderableScrollView(Qt::Vertical, m_column, RenderableScrollView::Indicators::Hidden, this);
    connect(&m_settings, &Settings::changed, this, [this](Settings::Option option) {
        if (option == Settings::Option::shortcutNames)
            rebuild();
    });
    connect(&m_shortcuts, &ShortcutsService::statesChanged, this, [this] { refreshStates(); });
    connect(&m_shortcuts, &ShortcutsService::availableChanged, this, [this] { refreshStates(); });
    connect(&m_shortcuts, &ShortcutsService::hasLoadedChanged, this, [this] { refreshStates(); });
    // Runs last, as it needs the button, the column and the scroll view.
    rebuild();
}

bool ShortcutsWidget::showsEmptyState() const
{
    return m_settings.shortcutNames().isEmpty();
}

void ShortcutsWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The library is read once, so that missing pins can be marked.
    m_shortcuts.loadIfNeeded();
}

void ShortcutsWidget::rebuild()
{
    // Hiding takes the old pills off the column at once, while deletion waits for the event loop,
    // so a pill still handling an event is not destroyed under it.
    for (ShortcutPill *pill : std::as_const(m_pills)) {
        pill->hide();
        pill->deleteLater();
    }
    m_pills.clear();
    ShortcutsService &service = m_shortcuts;
    for (const QString &name : m_settings.shortcutNames()) {
        // The callbacks hold the service and their own copy of the name, not this widget or the
        // loop's variable.
        auto *pill = new ShortcutPill(
            name, service.state(name), service.isMissing(name), [&service, name] { service.run(name); },
            [&service, name] { service.stop(name, QStringLiteral("Stopped.")); }, m_column);
        // A child added to a parent that is already visible stays hidden until it is shown.
        pill->show();
        m_pills << pill;
    }
    const bool empty = showsEmptyState();
    m_choose->setVisible(empty);
    m_scroll->setVisible(!empty);
    layoutParts();
    update();
}

void ShortcutsWidget::refreshStates()
{
    // States go in before the layout, since a subtitle that comes or goes changes heightFor().
    for (ShortcutPill *pill : std::as_const(m_pills))
        pill->setState(m_shortcuts.state(pill->name()), m_shortcuts.isMissing(pill->name()));
    layoutParts();
}

void ShortcutsWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutParts();
}

qreal ShortcutsWidget::emptyTextHeight()
{
    // Counts exactly two lines, as many as kInvitation has; the two have to change together.
    return 2 * QFontMetricsF(Typeface::text(kEmptyTextPt)).height() + kLineSpacingPt;
}

bool ShortcutsWidget::showsEmptySymbol() const
{
    // The text and the button always show whole; a tab too low for the symbol as well (the
    // shortest Nook) leaves the symbol out.
    const qreal button = m_choose->sizeHint().height() + kButtonTopInsetPt;
    return Symbol::side(kEmptySymbolPt) + kEmptySpacingPt + emptyTextHeight() + kEmptySpacingPt + button <= height();
}

QRectF ShortcutsWidget::emptyTextRect() const
{
    const qreal textHeight = emptyTextHeight();
    const qreal symbol = showsEmptySymbol() ? Symbol::side(kEmptySymbolPt) + kEmptySpacingPt : 0;
    const qreal button = m_choose->sizeHint().height() + kButtonTopInsetPt;
    const qreal total = symbol + textHeight + kEmptySpacingPt + button;
    // The block of symbol, text and button is centred as a whole, and the text starts below the
    // symbol's share. In a tab 151 high, with 32 for symbol and gap, 31 for text and 30 for the
    // button, the total is 101 and the text starts at 25 + 32 = 57.
    const qreal top = (height() - total) / 2 + symbol;
    return QRectF(0, top, width(), textHeight);
}

void ShortcutsWidget::layoutParts()
{
    if (showsEmptyState()) {
        const QRectF text = emptyTextRect();
        // Never wider than the tab: a narrow tab's button shrinks its text instead of losing its ends.
        QSize button = m_choose->sizeHint();
        button.setWidth(std::min(button.width(), width()));
        m_choose->setGeometry(int((width() - button.width()) / 2),
            int(text.bottom() + kEmptySpacingPt + kButtonTopInsetPt), button.width(), button.height());
        return;
    }
    // Back to the full tab first, so that a column that has grown gets its room again; a short one
    // is narrowed below.
    m_scroll->setGeometry(rect());
    int y = int(kColumnInsetPt);
    for (ShortcutPill *pill : std::as_const(m_pills)) {
        const int h = pill->heightFor(width());
        pill->setGeometry(0, y, width(), h);
        y += h + int(kPillSpacingPt);
    }
    // The gap after the last pill is taken off and the bottom inset added. Two pills 34 high move
    // y from 2 to 43 to 84, which gives 84 - 7 + 2 = 79.
    const int columnHeight = m_pills.isEmpty() ? 0 : y - int(kPillSpacingPt) + int(kColumnInsetPt);
    m_column->setFixedSize(width(), columnHeight);
    // A short column sits in the middle of the tab.
    if (columnHeight < height())
        m_scroll->setGeometry(0, (height() - columnHeight) / 2, width(), columnHeight);
}

void ShortcutsWidget::paintEvent(QPaintEvent *)
{
    // Pills and button are child widgets that paint themselves; only the invitation's symbol and
    // text are drawn here.
    if (!showsEmptyState())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF text = emptyTextRect();
    if (showsEmptySymbol()) {
        const qreal symbol = Symbol::side(kEmptySymbolPt);
        Symbol::paint(painter, QStringLiteral("sparkles"),
            QRectF((width() - symbol) / 2, text.top() - kEmptySpacingPt - symbol, symbol, symbol), kEmptySymbolPt,
            secondaryText());
    }
    const QFont font = Typeface::text(kEmptyTextPt);
    const qreal line = QFontMetricsF(font).height();
    painter.setFont(font);
    painter.setPen(secondaryText());
    const QStringList lines = QString::fromUtf8(kInvitation).split(u'\n');
    // The step of one line height plus the spacing matches emptyTextHeight(), so the second line
    // ends at the bottom of the text's rectangle.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        drawElidedLine(
            painter, QRectF(0, text.top() + i * (line + kLineSpacingPt), width(), line), Qt::AlignHCenter, lines.at(i));
    }
}
