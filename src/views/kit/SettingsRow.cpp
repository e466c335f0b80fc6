#include "views/kit/SettingsRow.h"

#include "views/kit/KitLabel.h"
#include "views/kit/PaneIcon.h"
#include "views/kit/Skin.h"
#include "views/kit/Typeface.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

SettingsRow::SettingsRow(const QString &icon, const QColor &tint, const QString &title, const QString &subtitle,
    QWidget *trailing, QWidget *parent)
    : QWidget(parent)
    , m_trailing(trailing)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setMinimumHeight(kMinimumHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    auto *layout = new QHBoxLayout(this);
    layout->setSpacing(12);
    layout->setContentsMargins(kPaddingH, kPaddingV, kPaddingH, kPaddingV);
    if (!icon.isEmpty())
        layout->addWidget(new PaneIcon(icon, tint, kIconSize), 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->addWidget(new KitLabel(title, Typeface::text(13), Skin::label()), 0, Qt::AlignLeft);
    if (!subtitle.isEmpty())
        texts->addWidget(new KitLabel(subtitle, Typeface::text(11.5), Skin::secondaryLabel(), KitLabel::Wrap::Yes));
    // The texts take the free width, so the trailing control sits at the far end.
    layout->addLayout(texts, 1);
    layout->addSpacing(12);
    if (trailing)
        layout->addWidget(trailing, 0, Qt::AlignVCenter);
}
