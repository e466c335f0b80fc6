// Asks the desktop widgets to read their files again. Linux has no widget host, so the
// program announces it on the session bus and quillbeam-widgets, when running, listens.
#pragma once

#include <QString>
#include <memory>

class WidgetCenter
{
public:
    static constexpr auto kNowPlayingKind = "NowPlayingWidget";
    static constexpr auto kTodoKind = "TodoWidget";

    virtual ~WidgetCenter() = default;
    static std::unique_ptr<WidgetCenter> createSystem();

    // Fire and forget: nobody may be listening.
    virtual void reloadTimelines(const QString &kind) = 0;
};
