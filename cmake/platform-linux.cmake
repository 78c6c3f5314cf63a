# Linux (and other systems with Qt 6 and X11): what this system's build needs, and the folders,
# programs and tests only it has. CMakeLists.txt includes this file, or
# cmake/platform-windows.cmake, once; the macros below are called where their targets belong
# (src/, tests/support/, tests/, and the top after src/).

# Qt 6 Widgets and xcb are the window toolkit and taskbar of this build.
find_package(Qt6 REQUIRED COMPONENTS Widgets DBus)
find_package(PkgConfig REQUIRED)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
# libdbus: the status notifier item's own bus connection (src/platform/linux/bus_connection.h).
pkg_check_modules(DBUS1 REQUIRED IMPORTED_TARGET dbus-1)
if(TVL_TESTS)
  find_package(GTest REQUIRED)
endif()

# src/: platform/linux/ (Linux system calls), platform/emulated/ (the Windows calls this build
# makes up), platform/qt/ (the window toolkit, Qt 6 Widgets) and the Linux program.
macro(tvl_system_libraries)
  target_sources(tvl_platform PRIVATE ${TVL_SOURCES_linux_platform})
  target_link_libraries(tvl_platform PUBLIC PkgConfig::XCB PkgConfig::DBUS1)

  # The window toolkit on Linux: Qt 6 Widgets.
  add_library(tvl_toolkit_qt STATIC ${TVL_SOURCES_qt})
  # The resources are small pictures, already compressed or nearly so; stored as they are, reading
  # them needs no decompressor in memory.
  set_target_properties(tvl_toolkit_qt PROPERTIES AUTOMOC ON AUTORCC ON
                                                  AUTORCC_OPTIONS "--no-compress")
  target_link_libraries(tvl_toolkit_qt PUBLIC tvl_platform Qt6::Widgets Qt6::DBus PkgConfig::DBUS1)

  # The program on Linux, with the Qt toolkit.
  add_executable(tarvolink app/main.cpp)
  target_link_libraries(tarvolink PRIVATE tvl_app tvl_toolkit_qt)

  # Starts the program from the desktop's menu in the user's own settings folder.
  add_executable(tarvolink-launch platform/linux/launcher/tarvolink_launch.cpp)
  target_include_directories(tarvolink-launch PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})

  # The tray's animated globe is looked up beside the program, in the build and once installed
  # (packaging/).
  add_custom_command(TARGET tarvolink POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PROJECT_SOURCE_DIR}/resources/globe.ani
            $<TARGET_FILE_DIR:tarvolink>/globe.ani)
endmacro()

# The installed program and its Debian package.
macro(tvl_system_packaging)
  add_subdirectory(packaging)
endmacro()

# tests/support/: the reliability scripts' drivers (scripts/reliability). The probe driver: probe
# runs over the main window's fields with the system's echo facility.
macro(tvl_system_test_support)
  add_executable(probe_driver ${PROJECT_SOURCE_DIR}/scripts/reliability/probe_driver.cpp)
  target_link_libraries(probe_driver PRIVATE tvl_app tvl_test_support)

  # The status notifier calls' driver (scripts/reliability/sni_calls.sh): a watcher with a host,
  # calls of any size to the program's item, and a receiver with nothing but libdbus that times
  # the bus alone.
  add_executable(sni_caller ${PROJECT_SOURCE_DIR}/scripts/reliability/sni_caller.cpp)
  target_link_libraries(sni_caller PRIVATE tvl_toolkit_qt)
endmacro()

# tests/: those of platform/linux/ and platform/emulated/, of the Qt toolkit (platform/qt/) and the
# scripts that need a network namespace or a display.
macro(tvl_system_tests)
  target_sources(tvl_test_assertions PRIVATE support/system_reason_linux.cpp
                                             support/test_user_linux.cpp)
  list(APPEND TVL_TESTS_platform ${TVL_TESTS_linux_platform})
  list(APPEND TVL_TESTS_settings ${TVL_TESTS_linux_settings})

  # Tests named *AsRoot* need root's rights (they make files of another user), *AsUser* their
  # absence: every test is registered for every user, and those that do not fit the user who runs
  # them skip themselves (support/test_user.h). As root, the tests of the file and lock safety also
  # run as an unprivileged user (files_as_user.cmake).
  foreach(subsystem app keepalive identity settings tray platform)
    tvl_add_test_program(${subsystem})
    # Tests named *EchoNetns* run only inside a network namespace of their own (netns.cmake).
    gtest_discover_tests(tvl_${subsystem}_tests
      TEST_FILTER "-*EchoNetns*"
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS unit
      DISCOVERY_TIMEOUT 60)
  endforeach()

  # The Qt toolkit, driven on Qt's offscreen platform.
  add_executable(tvl_toolkit_qt_tests ${TVL_TESTS_qt})
  target_link_libraries(tvl_toolkit_qt_tests PRIVATE tvl_app tvl_toolkit_qt tvl_test_assertions GTest::gtest)
  set_target_properties(tvl_toolkit_qt_tests PROPERTIES AUTOMOC ON)
  # The pictures as the Windows build carries them, to compare the program's own copies with.
  target_compile_definitions(tvl_toolkit_qt_tests PRIVATE
                             TVL_RESOURCES_DIR="${PROJECT_SOURCE_DIR}/resources")
  gtest_discover_tests(tvl_toolkit_qt_tests
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS unit
    DISCOVERY_TIMEOUT 60 DISCOVERY_EXTRA_ARGS "" )

  # Tests that need their own network namespace or a display are scripts; each adds itself here.
  include(${CMAKE_CURRENT_SOURCE_DIR}/app/no_desktop.cmake)
  include(${CMAKE_CURRENT_SOURCE_DIR}/platform/linux/netns.cmake)
  include(${CMAKE_CURRENT_SOURCE_DIR}/keepalive/netns.cmake)
  include(${CMAKE_CURRENT_SOURCE_DIR}/platform/linux/files_as_user.cmake)
  include(${CMAKE_CURRENT_SOURCE_DIR}/e2e/e2e.cmake)
endmacro()
