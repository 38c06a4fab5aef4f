// On Windows the share modes are the locks, as the tosser itself uses them:
// opened for reading with only other readers allowed in, a file that a
// writer holds open cannot be opened, and while it is open here no writer
// can open it. The file system finds a name in any case by itself.
#include "tosser/tosser_file.h"
#include "util/open_file.h"

namespace arecon {

Result<OpenFile> openLockedForReading(const std::string& path) {
    return openRegularFile(path, OpenFor::readingWithoutWriters);
}

std::string_view tosserConfigName() {
    return "IMAIL.CF";
}

}  // namespace arecon
