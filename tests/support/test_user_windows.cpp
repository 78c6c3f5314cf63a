/*
 * On Windows the tests never count as running with root's rights.
 */
#include "support/test_user.h"

namespace tvl::test {

bool RunsAsRoot() { return false; }

}  // namespace tvl::test
