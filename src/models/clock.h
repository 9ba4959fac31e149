#pragma once

namespace ombrix {

// Seconds since the Unix epoch, with the fraction, from the system clock:
// the timestamps of recorded actions.
double now_seconds();

}  // namespace ombrix
