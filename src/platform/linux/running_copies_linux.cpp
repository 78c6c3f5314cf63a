#include "platform/running_copies.h"

namespace tvl::platform {

// On Linux the package manager replaces a running program's files without harm: nothing asks the
// running copies to end.
Status EndRunningCopies() { return Failure{"--end-running is for the Windows installers"}; }

}  // namespace tvl::platform
