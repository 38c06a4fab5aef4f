#include "tosser/area_file.h"

#include "tosser/tosser_file.h"
#include "util/io.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace arecon {

Error AreaFile::open(const std::string& path) {
    recordCount_ = 0;
    trailingBytes_ = 0;
    fd_.reset();
    Result<OpenFile> opened = openLockedForReading(path);
    if (!opened)
        return opened.error();
    fd_ = std::move(opened->fd);
    const struct stat& info = opened->status;
    identity_ = identityOf(fd_.get(), info);
    const auto size = static_cast<std::int64_t>(info.st_size);
    // Record numbers travel as 32-bit signed values; a file with more
    // records than that cannot be walked, so it is refused whole.
    if (size / static_cast<std::int64_t>(areaRecordSize) > INT32_MAX)
        return systemError(EFBIG, path);
    recordCount_ = size / static_cast<std::int64_t>(areaRecordSize);
    trailingBytes_ = size % static_cast<std::int64_t>(areaRecordSize);
    return {};
}

Error AreaFile::readRecords(std::int64_t first, std::size_t count, std::uint8_t* buffer, std::size_t& whole) const {
    whole = 0;
    if (!fd_ || first < 0)
        return {};
    const auto offset = static_cast<off_t>(first) * static_cast<off_t>(areaRecordSize);
    std::size_t got = 0;
    // Records that arrived before a failed read are as good as any.
    Error error = readAt(fd_.get(), buffer, count * areaRecordSize, offset, got);
    // One size check for the whole block: a file that shrank after the
    // read no longer holds what was read from its end.
    struct stat info {};
    if (::fstat(fd_.get(), &info) != 0)
        return lastSystemError();
    const std::int64_t held =
        (static_cast<std::int64_t>(info.st_size) - offset) / static_cast<std::int64_t>(areaRecordSize);
    whole = std::min<std::size_t>(got / areaRecordSize, static_cast<std::size_t>(std::max<std::int64_t>(held, 0)));
    return error;
}

}  // namespace arecon
