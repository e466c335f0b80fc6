/*
 * Adapts NotchWindows to the interface the application shell uses. Each call is forwarded to the
 * window collection or to one of its controllers, and the adapter keeps nothing else. An index
 * counts from 0 to count() - 1 and refers to the current list, so it should be taken again after a
 * rebuild.
 */
#include "app/NotchWindowSet.h"

#include "platform/PanelWindowing.h"
#include "platform/Platform.h"
#include "window/NotchWindows.h"

#include <QWindow>
#include <algorithm>

namespace {

// The notch panels of this build: one window controller per target screen.
class PanelWindowSet final : public NotchWindowSet
{
public:
    void rebuild() override { m_windows.rebuildWindows(); }
    void followScreenChanges() override { m_windows.followScreenChanges(); }
    void applySharing() override { m_windows.applyWindowSharing(); }
    void applyNotchSizes() override
    {
        for (const auto &controller : m_windows.controllers())
            controller->reposition(); // does nothing for a screen that is gone
    }
    int count() const override { return int(m_windows.controllers().size()); }
    NotchViewModel &viewModel(int index) const override { return m_windows.controllers().at(index)->viewModel(); }
    std::optional<QRectF> screenFrame(int index) const override
    {
        // The controller may outlive its screen, so the result is tested before its geometry is
        // read.
        const std::optional<NotchScreen> screen = m_windows.controllers().at(index)->screen();
        if (!screen)
            return std::nullopt;
        return QRectF(screen->geometry);
    }
    bool screenHasHousing(int index) const override
    {
        const std::optional<NotchScreen> screen = m_windows.controllers().at(index)->screen();
        // A screen that is gone counts as having no housing, as does one with an inset of 0.
        return screen && screen->safeAreaTopInset > 0;
    }
    void beginSnapFromHotkey(int index) override { m_windows.controllers().at(index)->beginSnapFromHotkey(); }
    bool showsNotch() const override
    {
        // One visible notch is enough, and an empty set gives false.
        return std::any_of(
            m_windows.controllers().cbegin(), m_windows.controllers().cend(), [](const auto &controller) {
                // Seen on screen by the window system itself, not only as Qt last heard it.
                QWindow *window = controller->panel().windowHandle();
                // The order matters: windowHandle() can be null until the native window exists, so
                // it is tested before isExposed() and before it is dereferenced for the window
                // system's check.
                return controller->panel().isVisible() && window && window->isExposed()
                    && Platform::shared().get<PanelWindowing>().isNativeWindowViewable(*window);
            });
    }
    QString placementReport(int index) const override { return m_windows.controllers().at(index)->placementReport(); }
    QString layoutReport(int index) const override { return m_windows.controllers().at(index)->layoutReport(); }
    QString viewTree(int index) const override { return m_windows.controllers().at(index)->dumpViewTree(); }

private:
    NotchWindows m_windows;
};

} // namespace

// Callers get the abstract type and own the set; PanelWindowSet stays private to this source.
std::unique_ptr<NotchWindowSet> createNotchWindowSet()
{
    return std::make_unique<PanelWindowSet>();
}
