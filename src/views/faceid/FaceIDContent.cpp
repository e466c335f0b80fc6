/*
 * Supplies the two glyphs that flank the closed notch, as a factory the notch calls with its view
 * model and a side. Each glyph takes its size and first state when it is made, then follows the
 * unlock's success beat through an observer.
 */
#include "views/faceid/FaceIDContent.h"

#include "model/NotchViewModel.h"
#include "services/UnlockCoordinator.h"
#include "views/faceid/FaceIDBadge.h"
#include "views/faceid/FaceIDLock.h"
#include "views/notch/NotchContent.h"
#include "views/notch/NotchViewing.h"

namespace {

bool recognised(const NotchViewModel &vm)
{
    return vm.unlock().successBeat() == UnlockCoordinator::SuccessBeat::recognised;
}

} // namespace

void FaceIDContent::registerViews()
{
    NotchContent::setAccessory(NotchContent::Accessory::unlockGlyphs, [](NotchViewModel &vm, bool leading) -> QWidget * {
        const qreal height = vm.geometry().notchHeight;
        if (leading) {
            auto *lock = new FaceIDLock(recognised(vm), kLockScale * height);
            // Holds the view model by reference, so the model must outlive the observer.
            NotchViewing::observe(vm, lock, [lock, &vm] { lock->setOpen(recognised(vm)); });
            return lock;
        }
        auto *badge = new FaceIDBadge(recognised(vm), kBadgeScale * height);
        NotchViewing::observe(vm, badge, [badge, &vm] { badge->setRecognised(recognised(vm)); });
        return badge;
    });
}
