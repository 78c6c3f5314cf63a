# The program itself where no desktop can be reached.
add_test(NAME app.no_desktop COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/no_desktop.sh
                                     $<TARGET_FILE:tarvolink>)
set_tests_properties(app.no_desktop PROPERTIES LABELS unit TIMEOUT 60)
