# The accessibility source of the Windows backend: UI Automation. Where the
# toolchain's headers do not declare the client interfaces (MinGW-w64 10,
# whose uiautomationclient.h has only the ids), the backend declares the few
# it calls itself (src/platform/win32/uia_declarations.h); this only says
# which declarations a build uses.
include(CheckCXXSourceCompiles)
check_cxx_source_compiles("
#include <windows.h>
#include <uiautomationclient.h>
int main() { IUIAutomation* automation = nullptr; IUIAutomationCacheRequest* cache = nullptr;
             (void)automation; (void)cache; return 0; }" OMBRIX_HAVE_UIA)
if(NOT OMBRIX_HAVE_UIA)
  message(STATUS "This toolchain does not declare IUIAutomation: the Windows backend uses its own declarations")
endif()
set(OMBRIX_ACCESSIBILITY_SOURCE platform/win32/uia_accessibility.cpp)
