# Whether the toolchain declares the UI Automation client interfaces
# (IUIAutomation): MSVC's Windows SDK and MinGW-w64 11 and later do, older
# MinGW-w64 headers ship a stub. Without them the Windows build records
# clicks without their element, and says so here.
include(CheckCXXSourceCompiles)
check_cxx_source_compiles("
#include <windows.h>
#include <uiautomation.h>
int main() { IUIAutomation* automation = nullptr; IUIAutomationCacheRequest* cache = nullptr;
             (void)automation; (void)cache; return 0; }" OMBRIX_HAVE_UIA)
if(OMBRIX_HAVE_UIA)
  set(OMBRIX_ACCESSIBILITY_SOURCE platform/win32/uia_accessibility.cpp)
else()
  set(OMBRIX_ACCESSIBILITY_SOURCE platform/win32/no_accessibility.cpp)
  message(STATUS "This toolchain does not declare IUIAutomation: building the Windows backend WITHOUT "
                 "accessibility (clicks are recorded without their element)")
endif()
