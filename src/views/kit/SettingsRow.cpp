#include "views/kit/SettingsRow.h"

#include "views/kit/KitLabel.h"
#include "views/kit/PaneIcon.h"
#include "views/kit/RowDimming.h"
#include "views/kit/Skin.h"
#include "views/kit/Typeface.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <cmath>

namespace {

constexpr int kSpacing = 12;

} // namespace

SettingsRow::SettingsRow(const QString &icon, const QColor &tint, const QString &title, const QString &subtitle,
    QWidget *trailing, QWidget *parent)
    : QWidget(parent)
    , m_trailing(trailing)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setMinimumHeight(kMinimumHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    RowDimming::follow(*this);
    auto *outer = new QVBoxLayout(this);
    outer->setSpacing(kFootnoteSpacing);
    outer->setContentsMargins(kPaddingH, kPaddingV, kPaddingH, kPaddingV);
    auto *layout = new QHBoxLayout;
    layout->setSpacing(kSpacing);
    layout->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(layout, 1);
    if (!icon.isEmpty())
        layout->addWidget(new PaneIcon(icon, tint, kIconSize), 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->setContentsMargins(0, 0, 0, 0);
    // A long title takes a second line in a narrow window rather than push the control off it.
    m_title = new KitLabel(title, Typeface::text(13), Skin::label(), KitLabel::Wrap::Yes);
    texts->addWidget(m_title);
    // Hidden while empty: it takes no room then.
    m_subtitle = new KitLabel(subtitle, Typeface::text(11.5), Skin::secondaryLabel(), KitLabel::Wrap::Yes);
    m_subtitle->setVisible(!subtitle.isEmpty());
    texts->addWidget(m_subtitle);
    // The texts take the free width, so the trailing control sits at the far end.
    layout->addLayout(texts, 1);
    layout->addSpacing(kSpacing);
    if (!trailing)
        return;
    layout->addWidget(trailing, 0, Qt::AlignVCenter);

    m_footnote = trailing->findChild<QWidget *>(kFootnoteName, Qt::FindDirectChildrenOnly);
    if (m_footnote) {
        // Under the title, whether shown or not: a hidden footnote takes no room.
        const bool visible = m_footnote->isVisibleTo(trailing);
        auto *line = new QHBoxLayout;
        line->setContentsMargins(icon.isEmpty() ? 0 : int(std::ceil(kIconSize)) + kSpacing, 0, 0, 0);
        line->addWidget(m_footnote);
        outer->addLayout(line);
        m_footnote->setVisible(visible);
    }
}

QString SettingsRow::title() const
{
    return m_title->text();
}

void SettingsRow::setTitle(const QString &title)
{
    m_title->setText(title);
}

QString SettingsRow::subtitle() const
{
    return m_subtitle->text();
}

void SettingsRow::setSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}
