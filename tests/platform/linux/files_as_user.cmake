# The tests of file and lock safety run a second time as the unprivileged user nobody (uid and gid
# 65534, no other groups), in a temporary directory of its own, so that the cases only such a user
# meets (files and folders it may not write) are tried too. Only root can switch to that user:
# run by anyone else, the test is skipped (as_user.sh exits with 77).
foreach(subsystem settings platform)
  add_test(NAME ${subsystem}.file_safety_as_unprivileged_user
           COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/platform/linux/as_user.sh
                   $<TARGET_FILE:tvl_${subsystem}_tests>
                   "ReplaceFile*:OptionsFiles*:InstanceLock*:ImageStore*-*AsRoot*")
  set_tests_properties(${subsystem}.file_safety_as_unprivileged_user PROPERTIES
                       LABELS "unit" TIMEOUT 300 SKIP_RETURN_CODE 77)
endforeach()
