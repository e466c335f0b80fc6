// "--render <folder>": draws every state of the notch, its peeks, the Nook, the tour, the
// settings window and the side windows from fixed sample data into PNG files, so they can be
// looked at and compared without driving the interface.
#pragma once

#include <QString>

namespace RenderHarness {

// Sets the render flag and suspends persistence (for the rest of the process), fills the
// controllers with the sample data and writes each picture as <folder>/<name>.png at twice
// its size in points. A picture that cannot be drawn is logged as "could not render <name>"
// and the run goes on. Prints nothing; never waits on the event loop.
void run(const QString &directory);

} // namespace RenderHarness
