// File writes that only Linux code needs, beside the shared ones of platform/files.h.
#pragma once

#include <string_view>

#include "common/result.h"

namespace tvl::platform {

// Replaces whatever stands at path with a regular file holding bytes, as ReplaceFileContents does,
// except that a symbolic link at path is never followed: the new file takes the link's own place
// (renamed over it), and the file the link led to stays as it was. The new file is this user's,
// with the permissions of a new file. A regular file at path keeps its owner and permissions, as
// with ReplaceFileContents; a directory, a pipe, a device or a socket there is a failure. After a
// failure nothing at path has changed and no temporary file is left behind.
Status ReplaceEntry(std::string_view path, std::string_view bytes);

}  // namespace tvl::platform
