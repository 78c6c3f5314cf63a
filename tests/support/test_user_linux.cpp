/*
 * Root's rights here mean an effective user id of 0, as geteuid reports.
 */
#include <unistd.h>

#include "support/test_user.h"

namespace tvl::test {

bool RunsAsRoot() { return ::geteuid() == 0; }

}  // namespace tvl::test
