#include "models/clock.h"

#include <chrono>

namespace ombrix {

double now_seconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace ombrix
