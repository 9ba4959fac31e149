#pragma once

// UI elements through Microsoft UI Automation. Each inspection worker
// joins the multithreaded apartment and makes its own IUIAutomation and
// cache request; ElementFromPointBuildCache then fetches every property and
// pattern state the inspector reads in one cross-process round trip.

#include "platform/accessibility.h"
#include "platform/window_system.h"

namespace ombrix::win32 {

// The UI Automation name of a control type id with the "Control" suffix
// (ButtonControl for 50000); empty for an id outside the table.
std::string control_type_name_for_id(int id);

// An HRESULT as Windows prints it: 0x80004001.
std::string hresult_text(long hr);

// The element of a window, read with the cache request of an inspection on
// the calling thread (which has joined an apartment); nothing when UI
// Automation gives none. Throws AccessibilityError when the call fails.
std::unique_ptr<UiElement> element_from_window(WindowHandle window);

}  // namespace ombrix::win32
