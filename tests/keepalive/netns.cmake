# PingAddress against addresses that only exist inside the test's own network namespace.
add_test(NAME keepalive.ping_in_own_network_namespace
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/platform/linux/echo_netns.sh
                 $<TARGET_FILE:tvl_keepalive_tests>)
set_tests_properties(keepalive.ping_in_own_network_namespace PROPERTIES
                     LABELS "netns" TIMEOUT 120)
