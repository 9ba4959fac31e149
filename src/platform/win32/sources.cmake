# The Windows backend, paths relative to src/; shared by the full build
# with MSVC and with MinGW-w64. The accessibility source is chosen
# by cmake/WindowsUia.cmake.
set(OMBRIX_WIN32_SOURCES
  platform/win32/control_types.cpp
  platform/win32/native_window.cpp
  platform/win32/paths.cpp
  platform/win32/socket_owner_windows.cpp
  platform/win32/win_capture_backend.cpp
  platform/win32/win_clipboard.cpp
  platform/win32/win_credential_store.cpp
  platform/win32/win_input.cpp
  platform/win32/win_screen.cpp
  platform/win32/win_window_system.cpp
  ${OMBRIX_ACCESSIBILITY_SOURCE}
)
set(OMBRIX_WIN32_LIBRARIES user32 gdi32 advapi32 ole32 oleaut32 uuid shell32 iphlpapi ws2_32)
