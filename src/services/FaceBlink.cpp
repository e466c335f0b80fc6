#include "services/FaceBlink.h"

namespace FaceBlink {

bool seen(const std::vector<double> &eyeAspects)
{
    bool wasOpen = false;
    int closed = 0;
    for (double aspect : eyeAspects) {
        if (aspect > kOpenAbove) {
            if (wasOpen && closed >= kShortest && closed <= kLongest)
                return true;
            wasOpen = true;
            closed = 0;
        } else if (aspect <= kClosedAtOrBelow && wasOpen) {
            ++closed;
        }
        // Between the two (or NaN) the eye is half shut: neither ends nor counts to a blink.
    }
    return false;
}

} // namespace FaceBlink
