# The echo facility's tests that send to arbitrary addresses run only inside a network namespace
# of their own (root, or unprivileged user namespaces). The script fails when it cannot make one.
add_test(NAME platform.echo_in_own_network_namespace
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/platform/linux/echo_netns.sh
                 $<TARGET_FILE:tvl_platform_tests>)
set_tests_properties(platform.echo_in_own_network_namespace PROPERTIES
                     LABELS "netns" TIMEOUT 300)
