/*
 * Stacks an optional header, the rows and an optional footer in one column, and paints the
 * gradient surface behind them. The constructor settles whether header and footer exist; rows are
 * appended later to an inner layout between the two, so they stay above the footer whenever they
 * are added. From the second row on, each row is paired with a divider that watches it through an
 * event filter and follows its visibility.
 */
#include "views/kit/SettingsCard.h"

#include "views/kit/ContinuousShape.h"
#include "views/kit/KitLabel.h"
#include "views/kit/SettingsCardGroup.h"
#include "views/kit/ShadowEffect.h"
#include "views/kit/Skin.h"
#include "views/kit/Typeface.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

class Divider : public QWidget
{
public:
    explicit Divider(QWidget *parent)
        : QWidget(parent)
    {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setObjectName(QStringLiteral("SettingsCardDivider"));
    }

protected:
    // A row hidden by its page takes its divider with it.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // These events come when the row itself is shown or hidden, not when an ancestor is, so
        // closing the whole page leaves the dividers as they were.
        if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
            setVisible(event->type() == QEvent::ShowToParent);
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(
            QRectF(SettingsCard::kDividerInset, 0, width() - SettingsCard::kDividerInset, 1), Skin::divider());
    }
};

} // namespace

SettingsCard::SettingsCard(const QString &title, const QString &subtitle, const QString &footer, QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    // A footer brings its own 14 of bottom margin, so the card adds its 4 only without one.
    layout->setContentsMargins(0, 0, 0, footer.isEmpty() ? kBottomPaddingWithoutFooter : 0);

    if (!title.isEmpty() || !subtitle.isEmpty()) {
        auto *header = new QVBoxLayout;
        header->setSpacing(3);
        header->setContentsMargins(kPaddingH, 14, kPaddingH, 6);
        if (!title.isEmpty())
            header->addWidget(new KitLabel(title, Typeface::text(13, QFont::DemiBold), Skin::label()));
        if (!subtitle.isEmpty()) {
            header->addWidget(
                new KitLabel(subtitle, Typeface::text(11.5), Skin::secondaryLabel(), KitLabel::Wrap::Yes));
        }
        layout->addLayout(header);
    }

    m_rows = new QVBoxLayout;
    m_rows->setSpacing(0);
    m_rows->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_rows);

    if (!footer.isEmpty()) {
        auto *footerLayout = new QVBoxLayout;
        footerLayout->setContentsMargins(kPaddingH, 10, kPaddingH, 14);
        m_footer = new KitLabel(footer, Typeface::text(11.5), Skin::tertiaryLabel(), KitLabel::Wrap::Yes);
        footerLayout->addWidget(m_footer);
        layout->addLayout(footerLayout);
    }

    // The shadow's outline uses the same corner radius as the painted surface; changing one
    // without the other would part them.
    setGraphicsEffect(
        new ShadowEffect([](const QRectF &bounds) { return ContinuousShape::roundedRect(bounds, kCornerRadius); },
            QColor::fromRgbF(0, 0, 0, 0.4), 10, QPointF(0, 3), this));
}

void SettingsCard::addRow(QWidget *row)
{
    if (m_rowCount > 0) {
        auto *divider = new Divider(this);
        // A row not yet in a window counts as hidden only once it was hidden on purpose.
        divider->setVisible(!(row->testAttribute(Qt::WA_WState_ExplicitShowHide) && row->isHidden()));
        // The filter only reports later changes, which is why the starting visibility is worked
        // out above.
        row->installEventFilter(divider);
        m_rows->addWidget(divider);
    }
    m_rows->addWidget(row);
    ++m_rowCount;
}

SettingsCardGroup *SettingsCard::addGroup(bool enabled)
{
    return new SettingsCardGroup(this, enabled);
}

void SettingsCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF surface = surfaceRect();
    QLinearGradient fill(surface.topLeft(), surface.bottomLeft());
    fill.setColorAt(0, QColor::fromRgbF(0.11, 0.11, 0.122));
    fill.setColorAt(1, QColor::fromRgbF(0.082, 0.082, 0.09));
    painter.fillPath(ContinuousShape::roundedRect(surface, kCornerRadius), fill);
    // The lit edge lies wholly inside the shape.
    painter.setPen(QPen(QBrush(Skin::cardEdge(surface.top(), surface.bottom())), 1));
    painter.setBrush(Qt::NoBrush);
    // A pen 1 wide reaches 0.5 to each side of its path, so insetting by 0.5 keeps the stroke
    // between 0 and 1 inside the edge; the radius drops from 12 to 11.5 to follow the same curve.
    painter.drawPath(ContinuousShape::roundedRect(surface.adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius - 0.5));
}

void SettingsCard::setFooter(const QString &footer)
{
    // Does nothing on a card built with an empty footer, as no label was made.
    if (m_footer)
        m_footer->setText(footer);
}

QString SettingsCard::footer() const
{
    return m_footer ? m_footer->text() : QString();
}
