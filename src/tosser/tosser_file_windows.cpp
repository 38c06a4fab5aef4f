// On Windows the share modes are the locks, as the tosser itself uses them:
// opened for reading with only other readers allowed in, a file that a
// writer holds open cannot be opened, and while it is open here no writer
// can open it. The file system finds a name in any case by itself.
#include "tosser/tosser_file.h"

#include "util/open_file.h"

namespace arecon {

Error openLockedForReading(const std::string& path, UniqueFd& fd, struct stat* status) {
    fd.reset();
    Result<OpenFile> opened = openRegularFile(path, OpenFor::readingWithoutWriters);
    if (!opened) return opened.error();
    if (status) *status = opened->status;
    fd = std::move(opened->fd);
    return {};
}

}  // namespace arecon
