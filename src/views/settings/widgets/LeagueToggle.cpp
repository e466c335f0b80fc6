/*
 * Holds a button that flips one league in a stored list, and a grid that spreads widgets over as
 * many equal columns as fit. The button keeps no state of its own: a click writes the changed list
 * to Settings, isOn reads it from there, and the settings callback repaints. In the grid, columns
 * and rowHeight feed both heightForWidth and resizeEvent, so the height asked for matches the rows
 * that are placed.
 */
#include "views/settings/widgets/LeagueToggle.h"

#include "services/Settings.h"
#include "views/kit/Skin.h"
#include "views/kit/Symbol.h"
#include "views/kit/Typeface.h"
#include "views/settings/PaneBuilding.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

LeagueToggle::LeagueToggle(SportsLeague league, QWidget *parent)
    : QAbstractButton(parent)
    , m_league(league)
{
    setText(SportsLeagues::shortName(league));
    // Qt's checked flag would be a second copy of what the settings hold, and the two could drift
    // apart.
    setCheckable(false);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // The list is read at the time of the click, so changes made by other toggles are kept.
        Settings &settings = Settings::shared();
        settings.setSportsLeagues(toggled(settings.sportsLeagues(), SportsLeagues::rawValue(m_league)));
    });
    PaneBuilding::onSettingsChange(this, [this] {
        setAccessibleName(text() + (isOn() ? QStringLiteral(", followed") : QStringLiteral(", not followed")));
        update();
    });
}

bool LeagueToggle::isOn() const
{
    return Settings::shared().sportsLeagues().contains(SportsLeagues::rawValue(m_league));
}

QStringList LeagueToggle::toggled(QStringList leagues, const QString &rawValue)
{
    // removeOne tells whether the name was there. Toggling a in [a, b] gives [b], and toggling it
    // again gives [b, a]: a league that comes back goes to the end.
    if (!leagues.removeOne(rawValue))
        leagues << rawValue;
    return leagues;
}

QSize LeagueToggle::sizeHint() const
{
    const QFontMetricsF metrics(Typeface::text(kTitleSizePt));
    return QSize(
        int(std::ceil(Symbol::side(kTitleSizePt) + kSpacingPt + metrics.horizontalAdvance(text()))), int(kHeightPt));
}

void LeagueToggle::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool on = isOn();
    const qreal side = Symbol::side(kTitleSizePt);
    const QRectF symbol(0, (height() - side) / 2, side, side);
    Symbol::paint(p, on ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"), symbol, kTitleSizePt,
        on ? Skin::accent() : Skin::secondaryLabel());
    p.setFont(Typeface::text(kTitleSizePt));
    p.setPen(Skin::label());
    const QRectF title(side + kSpacingPt, 0, width() - side - kSpacingPt, height());
    p.drawText(title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        QFontMetricsF(p.font()).elidedText(text(), Qt::ElideRight, title.width()));
}

AdaptiveGrid::AdaptiveGrid(qreal minimumColumn, qreal spacing, QWidget *parent)
    : QWidget(parent)
    , m_minimumColumn(minimumColumn)
    , m_spacing(spacing)
{
    setAttribute(Qt::WA_TranslucentBackground);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Makes a parent layout ask heightForWidth, as fewer columns in a narrow window mean more
    // rows.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void AdaptiveGrid::add(QWidget *item)
{
    // The grid becomes the item's parent and so deletes it; updateGeometry has the layout above
    // ask for the hints again.
    item->setParent(this);
    m_items << item;
    updateGeometry();
}

int AdaptiveGrid::columns(int width) const
{
    // A column is never narrower than the widest chip needs, so no title is cut while fewer
    // columns would show it whole.
    qreal column = m_minimumColumn;
    for (const QWidget *item : m_items)
        column = std::max(column, qreal(item->sizeHint().width()));
    // n columns need n widths and n - 1 gaps, so one gap is added to both sides of the division:
    // (320 + 10) / (100 + 10) = 3. The floor of 1 also keeps the callers from dividing by zero.
    return qMax(1, int(std::floor((width + m_spacing) / (column + m_spacing))));
}

int AdaptiveGrid::rowHeight() const
{
    int height = 0;
    for (const QWidget *item : m_items)
        height = qMax(height, item->sizeHint().height());
    return height;
}

int AdaptiveGrid::heightForWidth(int width) const
{
    // Without items the gap term below would turn negative.
    if (m_items.isEmpty())
        return 0;
    // Rounds up: 7 items in 3 columns give (7 + 3 - 1) / 3 = 3 rows.
    const int rows = int((m_items.size() + columns(width) - 1) / columns(width));
    return int(std::ceil(rows * rowHeight() + (rows - 1) * m_spacing));
}

QSize AdaptiveGrid::sizeHint() const
{
    // Wide enough for three columns of the minimum width; a wider item leaves fewer, which
    // heightForWidth takes into account.
    const int width = int(std::ceil(3 * m_minimumColumn + 2 * m_spacing));
    return QSize(width, heightForWidth(width));
}

QSize AdaptiveGrid::minimumSizeHint() const
{
    return QSize(int(m_minimumColumn), heightForWidth(int(m_minimumColumn)));
}

void AdaptiveGrid::resizeEvent(QResizeEvent *)
{
    const int count = columns(width());
    // Shares out the leftover width: 350 with 3 columns and gaps of 10 gives cells of (350 - 20) /
    // 3 = 110.
    const qreal cell = (width() - (count - 1) * m_spacing) / count;
    const int row = rowHeight();
    for (int i = 0; i < m_items.size(); ++i) {
        const int column = i % count;
        const int line = i / count;
        m_items.at(i)->setGeometry(QRectF(column * (cell + m_spacing), line * (row + m_spacing), cell, row).toRect());
    }
}
