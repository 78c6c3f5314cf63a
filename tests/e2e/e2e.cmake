# End-to-end tests: the real program on a virtual display inside an isolated network namespace.
file(GLOB TVL_E2E_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/*.sh)
list(REMOVE_ITEM TVL_E2E_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/lib.sh)
foreach(script ${TVL_E2E_SCRIPTS})
  get_filename_component(name ${script} NAME_WE)
  add_test(NAME e2e_${name} COMMAND bash ${script} $<TARGET_FILE:tarvolink>)
  set_tests_properties(e2e_${name} PROPERTIES LABELS e2e RUN_SERIAL TRUE TIMEOUT 600)
endforeach()
