# Static Qt (the Windows build): a library that makes its own QGuiApplication
# or QApplication must import Qt's platform plugins itself; Qt's CMake files do
# that only for executables. gfw_import_qt_platform_plugins(<target>) links
# the windows and offscreen platform plugins into the target and compiles the
# Q_IMPORT_PLUGIN lines in. Elsewhere Qt loads its plugins at run time and
# this does nothing.
function(gfw_import_qt_platform_plugins target)
  if(NOT WIN32)
    return()
  endif()
  find_package(Qt5 REQUIRED COMPONENTS Gui)
  target_link_libraries(${target} PRIVATE Qt5::QWindowsIntegrationPlugin Qt5::QOffscreenIntegrationPlugin)
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/qt_platform_plugins.cpp)
endfunction()
