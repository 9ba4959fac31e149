#pragma once

// UI elements through Microsoft UI Automation. Each inspection worker
// joins the multithreaded apartment and makes its own IUIAutomation and
// cache request; ElementFromPointBuildCache then fetches every property and
// pattern state the inspector reads in one cross-process round trip.

#include "platform/accessibility.h"

namespace ombrix::win32 {

// The UI Automation name of a control type id with the "Control" suffix
// (ButtonControl for 50000); empty for an id outside the table.
std::string control_type_name_for_id(int id);

}  // namespace ombrix::win32
