# End-to-end tests: the real program on a virtual display inside an isolated network namespace.
file(GLOB TVL_E2E_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/*.sh)
list(REMOVE_ITEM TVL_E2E_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/lib.sh)
foreach(script ${TVL_E2E_SCRIPTS})
  get_filename_component(name ${script} NAME_WE)
  add_test(NAME e2e_${name} COMMAND bash ${script} $<TARGET_FILE:tarvolink>)
  set_tests_properties(e2e_${name} PROPERTIES LABELS e2e RUN_SERIAL TRUE TIMEOUT 600)
endforeach()
# Whole desktops (GNOME Shell, KDE Plasma), labelled to be run alone (ctest -L desktop) or left out
# (ctest -LE desktop); GNOME Shell starts once for each of ten starts of the program before it.
set_tests_properties(e2e_gnome e2e_kde PROPERTIES LABELS "e2e;desktop")
set_tests_properties(e2e_gnome PROPERTIES TIMEOUT 1500)

# Clicks in a Wayland session (wayland.sh): a small client of the compositor's virtual pointer,
# built where wayland-client and wayland-scanner are installed (the test command installs them);
# elsewhere the Wayland run is listed but not run (ctest shows it as disabled).
pkg_check_modules(WAYLAND_CLIENT QUIET IMPORTED_TARGET wayland-client)
find_program(TVL_WAYLAND_SCANNER wayland-scanner)
if(WAYLAND_CLIENT_FOUND AND TVL_WAYLAND_SCANNER)
  set(TVL_POINTER_XML ${CMAKE_CURRENT_LIST_DIR}/wayland/virtual-pointer.xml)
  set(TVL_POINTER_DIR ${CMAKE_CURRENT_BINARY_DIR}/wayland)
  add_custom_command(
    OUTPUT ${TVL_POINTER_DIR}/virtual-pointer-client.h ${TVL_POINTER_DIR}/virtual-pointer.c
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TVL_POINTER_DIR}
    COMMAND ${TVL_WAYLAND_SCANNER} client-header ${TVL_POINTER_XML}
            ${TVL_POINTER_DIR}/virtual-pointer-client.h
    COMMAND ${TVL_WAYLAND_SCANNER} private-code ${TVL_POINTER_XML} ${TVL_POINTER_DIR}/virtual-pointer.c
    DEPENDS ${TVL_POINTER_XML})
  add_executable(tvl_wayland_click ${CMAKE_CURRENT_LIST_DIR}/wayland/click.cpp
                 ${TVL_POINTER_DIR}/virtual-pointer.c)
  target_include_directories(tvl_wayland_click PRIVATE ${TVL_POINTER_DIR})
  target_link_libraries(tvl_wayland_click PRIVATE PkgConfig::WAYLAND_CLIENT)
else()
  message(STATUS "No wayland-client or wayland-scanner: e2e_wayland is disabled")
  set_tests_properties(e2e_wayland PROPERTIES DISABLED TRUE)
endif()
