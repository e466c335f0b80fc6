/*
 * Hands NotchContent the factories that build the AI tab and the answer panel; neither lambda
 * builds its view until called.
 */
#include "views/circlesearch/CircleSearchContent.h"

#include "views/circlesearch/AIWidget.h"
#include "views/circlesearch/CircleSearchPanel.h"
#include "views/notch/NotchContent.h"

void CircleSearchContent::registerViews()
{
    NotchContent::setSection(NookSection::ai, [](NotchViewModel &vm, NookSection) { return new AIWidget(vm); });
    NotchContent::setCircleSearchPanel([](NotchViewModel &vm) { return new CircleSearchPanel(vm); });
}
