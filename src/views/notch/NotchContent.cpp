/*
 * Keeps one table of callbacks for the whole process, which the set functions fill and the make
 * and show functions consult at the moment of each call. Registering again for the same place
 * replaces the earlier callback, and widgets already made stay as they are. The show functions
 * fall back from the most specific action to the plainest one.
 */
#include "views/notch/NotchContent.h"

#include <QHash>

namespace {

struct Registry
{
    QHash<int, NotchContent::SectionFactory> sections;
    QHash<int, NotchContent::PeekFactory> peeks;
    QHash<int, NotchContent::PanelFactory> takeovers;
    NotchContent::PanelFactory circleSearchPanel;
    NotchContent::PanelFactory trayBody;
    QHash<int, NotchContent::AccessoryFactory> accessories;
    std::function<void()> showSettings;
    std::function<void(SettingsPane)> showSettingsPane;
    std::function<void(NookSection)> showWidgetOptions;
};

Registry &registry()
{
    // Built on the first call, so a registration made during another file's static initialisation
    // still finds a constructed table.
    static Registry instance;
    return instance;
}

template<class Factory, class... Args> QWidget *make(const Factory &factory, Args &&...args)
{
    // Calling an empty std::function throws std::bad_function_call; this test turns an
    // unregistered place into nullptr instead.
    return factory ? factory(std::forward<Args>(args)...) : nullptr;
}

} // namespace

namespace NotchContent {

void setSection(NookSection section, SectionFactory factory)
{
    registry().sections.insert(int(section.value()), std::move(factory));
}

void setPeek(LiveActivity::Kind kind, PeekFactory factory)
{
    registry().peeks.insert(int(kind), std::move(factory));
}

void setTakeover(NotchViewModel::Takeover takeover, PanelFactory factory)
{
    registry().takeovers.insert(int(takeover), std::move(factory));
}

void setCircleSearchPanel(PanelFactory factory)
{
    registry().circleSearchPanel = std::move(factory);
}

void setTrayBody(PanelFactory factory)
{
    registry().trayBody = std::move(factory);
}

void setAccessory(Accessory accessory, AccessoryFactory factory)
{
    registry().accessories.insert(int(accessory), std::move(factory));
}

void setShowSettings(std::function<void()> action)
{
    registry().showSettings = std::move(action);
}

QWidget *makeSection(NotchViewModel &vm, NookSection section)
{
    // For an unknown key value() gives back an empty factory without inserting one, which make()
    // turns into nullptr.
    return make(registry().sections.value(int(section.value())), vm, section);
}

bool hasPeek(LiveActivity::Kind kind)
{
    // A kind registered with an empty factory also counts as having no peek, matching what
    // makePeek() would return.
    return bool(registry().peeks.value(int(kind)));
}

QWidget *makePeek(NotchViewModel &vm, const LiveActivity &activity)
{
    return make(registry().peeks.value(int(activity.kind)), vm, activity);
}

QWidget *makeTakeover(NotchViewModel &vm, NotchViewModel::Takeover takeover)
{
    return make(registry().takeovers.value(int(takeover)), vm);
}

QWidget *makeCircleSearchPanel(NotchViewModel &vm)
{
    return make(registry().circleSearchPanel, vm);
}

QWidget *makeTrayBody(NotchViewModel &vm)
{
    return make(registry().trayBody, vm);
}

QWidget *makeAccessory(NotchViewModel &vm, Accessory accessory, bool leading)
{
    return make(registry().accessories.value(int(accessory)), vm, leading);
}

void showSettings()
{
    if (registry().showSettings)
        registry().showSettings();
}

void setShowSettingsPane(std::function<void(SettingsPane)> action)
{
    registry().showSettingsPane = std::move(action);
}

void showSettingsPane(SettingsPane pane)
{
    if (registry().showSettingsPane)
        registry().showSettingsPane(pane);
    else
        showSettings();
}

void setShowWidgetOptions(std::function<void(NookSection)> action)
{
    registry().showWidgetOptions = std::move(action);
}

void showWidgetOptions(NookSection widget)
{
    // With only showSettings registered, a call here passes through showSettingsPane() to
    // showSettings(), losing the widget and then the page on the way.
    if (registry().showWidgetOptions)
        registry().showWidgetOptions(widget);
    else
        showSettingsPane(SettingsPane::widgets);
}

void resetForTesting()
{
    // Assigns over the one instance, so references from registry() stay valid.
    registry() = Registry {};
}

} // namespace NotchContent
