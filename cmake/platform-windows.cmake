# Windows, cross-built with mingw-w64 (cmake/mingw-w64-x86_64.cmake) and tested under Wine: what
# this system's build needs, and the folders, programs and tests only it has. CMakeLists.txt
# includes this file, or cmake/platform-linux.cmake, once; the macros below are called where
# their targets belong (src/, tests/support/, tests/, and the top after src/).

# GoogleTest from Debian's sources, built with the same compiler and before the project's warning
# options apply to it.
if(TVL_TESTS)
  include(${CMAKE_CURRENT_LIST_DIR}/googletest-from-source.cmake)
endif()

# Windows programs built here run under Wine, each in a network namespace of its own, with one
# Wine prefix per build directory.
if(CMAKE_CROSSCOMPILING)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/scripts/wine-run.sh
                                    ${CMAKE_BINARY_DIR}/wineprefix)
endif()

# src/: platform/windows/ (Win32 itself, its window toolkit included) and the Windows program
# with its installer and zip.
macro(tvl_system_libraries)
  target_sources(tvl_platform PRIVATE ${TVL_SOURCES_windows_platform})
  target_link_libraries(tvl_platform PUBLIC ws2_32 iphlpapi advapi32 ole32 shell32 user32)

  add_library(tvl_toolkit_windows STATIC ${TVL_SOURCES_windows_shell})
  target_link_libraries(tvl_toolkit_windows PUBLIC tvl_platform shell32 user32 gdi32)

  # The window toolkit over Win32 itself, and the Windows program with its zip.
  target_sources(tvl_toolkit_windows PRIVATE ${TVL_SOURCES_windows_toolkit})
  target_link_libraries(tvl_toolkit_windows PUBLIC ole32 oleaut32 oleacc)
  include(${PROJECT_SOURCE_DIR}/cmake/windows-program.cmake)
endmacro()

# The installer and the zip are made with the program (windows-program.cmake).
macro(tvl_system_packaging)
endmacro()

# tests/support/: the behaviour tests draw icons in memory, with the Linux build's own image store.
macro(tvl_system_test_support)
  target_sources(tvl_test_support PRIVATE
    ${PROJECT_SOURCE_DIR}/src/platform/emulated/image_store.cpp)
endmacro()

# tests/: those of platform/windows/ (the platform layer and the Win32 toolkit), the end-to-end runs
# under Wine, and the installer's and the zip's tests.
macro(tvl_system_tests)
  target_sources(tvl_test_assertions PRIVATE support/system_reason_windows.cpp
                                             support/test_user_windows.cpp)
  list(APPEND TVL_TESTS_platform ${TVL_TESTS_windows_platform})
  foreach(subsystem app keepalive identity settings tray platform)
    tvl_add_test_program(${subsystem})
    # Under Wine every run of a program starts a Wine session: one test per program. The tests
    # named *EchoNetns* need the namespace of tests/platform/linux/echo_netns.sh, the *AsRoot* and
    # *AsUser* ones Linux users: Linux tests.
    add_test(NAME ${subsystem}.windows
             COMMAND tvl_${subsystem}_tests --gtest_filter=-*EchoNetns*:*AsRoot*:*AsUser*)
    set_tests_properties(${subsystem}.windows PROPERTIES LABELS "unit;wine" TIMEOUT 600)
  endforeach()

  target_link_libraries(tvl_platform_tests PRIVATE tvl_toolkit_windows)
  # The animated globe that the image tests load lies beside the test programs.
  add_custom_command(TARGET tvl_platform_tests POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PROJECT_SOURCE_DIR}/resources/globe.ani
            $<TARGET_FILE_DIR:tvl_platform_tests>/globe.ani)

  # The Win32 window toolkit, with the program's resources built in.
  add_executable(tvl_toolkit_windows_tests ${TVL_TESTS_windows_toolkit}
                 ${PROJECT_BINARY_DIR}/src/tarvolink.rc)
  target_link_libraries(tvl_toolkit_windows_tests PRIVATE
    tvl_app tvl_toolkit_windows tvl_test_support GTest::gtest_main)
  add_test(NAME toolkit.windows COMMAND tvl_toolkit_windows_tests)
  set_tests_properties(toolkit.windows PROPERTIES LABELS "unit;wine" TIMEOUT 600)

  # What a restart of Explorer does to the tray, for the tray scenarios under Wine; it lies beside
  # the program.
  add_executable(tvl_taskbar_restart e2e/windows/taskbar_restart.cpp)
  target_include_directories(tvl_taskbar_restart PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(tvl_taskbar_restart PRIVATE shell32 user32)

  # What a screen reader finds of the program's windows, for the accessibility test under Wine.
  add_executable(tvl_msaa_tree e2e/windows/msaa_tree.cpp)
  target_link_libraries(tvl_msaa_tree PRIVATE oleacc ole32 oleaut32 user32)

  # End to end under Wine: the real program, each script in a network namespace of its own.
  file(GLOB TVL_WINE_E2E_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/e2e/windows/*.sh)
  list(REMOVE_ITEM TVL_WINE_E2E_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/e2e/windows/wine_lib.sh)
  foreach(script ${TVL_WINE_E2E_SCRIPTS})
    get_filename_component(name ${script} NAME_WE)
    add_test(NAME e2e_windows_${name} COMMAND bash ${script} $<TARGET_FILE:tarvolink>)
    set_tests_properties(e2e_windows_${name} PROPERTIES LABELS "e2e;wine" RUN_SERIAL TRUE TIMEOUT 600)
  endforeach()

  # What users download: the portable zip, the installer installed, upgraded and uninstalled under
  # Wine (tvl_stubborn_window is a copy that will not end when the installer asks it to), the MSI
  # installed, upgraded and removed with Wine's msiexec, and all of them signed.
  add_executable(tvl_stubborn_window WIN32 package/stubborn_window.cpp)
  target_include_directories(tvl_stubborn_window PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(tvl_stubborn_window PRIVATE user32 kernel32)
  set(TVL_PACKAGES ${PROJECT_BINARY_DIR}/tarvolink-${PROJECT_VERSION})
  add_test(NAME package_windows_zip
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/package/windows_zip.sh
                   ${TVL_PACKAGES}-windows.zip $<TARGET_FILE:tarvolink>)
  add_test(NAME package_windows_installer
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/package/windows_installer.sh
                   $<TARGET_FILE:tarvolink> ${TVL_PACKAGES}-setup.exe)
  add_test(NAME package_windows_msi
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/package/windows_msi.sh
                   $<TARGET_FILE:tarvolink> ${TVL_PACKAGES}.msi)
  set_tests_properties(package_windows_msi PROPERTIES
    LABELS "package;e2e;wine" RUN_SERIAL TRUE TIMEOUT 600)
  add_test(NAME package_windows_signing
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/package/windows_signing.sh ${TVL_PACKAGES}.msi)
  set_tests_properties(package_windows_signing PROPERTIES LABELS package TIMEOUT 120)
  set_tests_properties(package_windows_zip PROPERTIES LABELS package TIMEOUT 60)
  set_tests_properties(package_windows_installer PROPERTIES
    LABELS "package;e2e;wine" RUN_SERIAL TRUE TIMEOUT 600)
endmacro()
