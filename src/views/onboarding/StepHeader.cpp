/*
 * Stacks two labels in a padded column, both given their ink once at construction.
 */
#include "views/onboarding/StepHeader.h"

#include "views/kit/KitLabel.h"
#include "views/kit/PeekInk.h"
#include "views/kit/Typeface.h"

#include <QVBoxLayout>

StepHeader::StepHeader(const QString &title, const QString &detail, QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 10, 18, 10);
    layout->setSpacing(2);
    layout->addWidget(new KitLabel(title, Typeface::text(13.5, QFont::DemiBold), PeekInk::strongText()));
    // The explanation may wrap, so its height depends on the width the header gets; the title is
    // created without wrapping.
    layout->addWidget(new KitLabel(detail, Typeface::text(10.5), PeekInk::faintText(), KitLabel::Wrap::Yes));
}
