// The operating system's services the settings pages use, handed down by whoever shows the
// pages, so that no page looks one up itself. Each outlives the pages given it.
#pragma once

class HotKeyRegistrar;
class Pasteboard;
class ScreenSource;

struct PaneServices
{
    // The paste button of the API key field reads through it.
    Pasteboard &pasteboard;
    // The hot-key recorders try a new key on it before it is stored.
    HotKeyRegistrar &hotKeys;
    // The Widgets page's preview measures these screens.
    const ScreenSource &screens;
};
