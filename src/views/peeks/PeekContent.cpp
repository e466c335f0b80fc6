/*
 * Fills the notch's content registry with one factory per kind of live activity. Volume, battery
 * and file-drop peeks are built from values in the activity, while the music peek reads the view
 * model and the call and update peeks use shared objects. A factory runs when a peek is wanted, so
 * it sees the state of that moment and not of registration.
 */
#include "views/peeks/PeekContent.h"

#include "services/CallController.h"
#include "views/notch/NotchContent.h"
#include "views/peeks/BatteryPeek.h"
#include "views/peeks/CallPeek.h"
#include "views/peeks/FileDropPeek.h"
#include "views/peeks/LevelPeek.h"
#include "views/peeks/MusicPeek.h"
#include "views/peeks/UpdatePeek.h"

void PeekContent::registerPeeks()
{
    using Kind = LiveActivity::Kind;
    NotchContent::setPeek(Kind::music, [](NotchViewModel &vm, const LiveActivity &) { return new MusicPeek(vm); });
    NotchContent::setPeek(Kind::volume, [](NotchViewModel &vm, const LiveActivity &activity) {
        return new LevelPeek(vm, activity.volumeLevel, activity.muted);
    });
    NotchContent::setPeek(Kind::battery, [](NotchViewModel &vm, const LiveActivity &activity) {
        return new BatteryPeek(vm, activity.batteryLevel, activity.charging);
    });
    // The call that rings now; none once it has stopped.
    NotchContent::setPeek(Kind::call, [](NotchViewModel &vm, const LiveActivity &) -> QWidget * {
        // The activity does not carry the call, so this factory can return null and its caller has
        // to allow for that.
        const std::optional<IncomingCall> call = CallController::shared().incoming();
        return call ? new CallPeek(vm, *call) : nullptr;
    });
    NotchContent::setPeek(Kind::update,
        [](NotchViewModel &vm, const LiveActivity &) { return new UpdatePeek(vm, UpdateFlow::shared()); });
    NotchContent::setPeek(Kind::fileDrop,
        [](NotchViewModel &vm, const LiveActivity &activity) { return new FileDropPeek(vm, activity.fileCount); });
}
