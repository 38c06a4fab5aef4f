#include "tosser/area_file.h"

#include "tosser/tosser_file.h"
#include "util/io.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace arecon {

int AreaFile::open(const std::string& path) {
    recordCount_ = 0;
    trailingBytes_ = 0;
    if (const int error = openLockedForReading(path, fd_)) return error;
    struct stat info {};
    if (::fstat(fd_.get(), &info) != 0) return errno;
    identity_ = identityOf(fd_.get(), info);
    const auto size = static_cast<std::int64_t>(info.st_size);
    // Record numbers travel as 32-bit signed values; a file with more
    // records than that cannot be walked, so it is refused whole.
    if (size / static_cast<std::int64_t>(areaRecordSize) > INT32_MAX) return EFBIG;
    recordCount_ = size / static_cast<std::int64_t>(areaRecordSize);
    trailingBytes_ = size % static_cast<std::int64_t>(areaRecordSize);
    return 0;
}

std::size_t AreaFile::readRecords(std::int64_t first, std::size_t count, std::uint8_t* buffer) const {
    if (!fd_ || first < 0) return 0;
    const auto offset = static_cast<off_t>(first) * static_cast<off_t>(areaRecordSize);
    std::size_t got = 0;
    const int error = readAt(fd_.get(), buffer, count * areaRecordSize, offset, got);
    // Records that arrived before a failed read are as good as any.
    static_cast<void>(error);
    const std::size_t whole = got / areaRecordSize;
    // One size check for the whole block: a file that shrank after the
    // read no longer holds what was read from its end.
    struct stat info {};
    if (::fstat(fd_.get(), &info) != 0) return 0;
    const std::int64_t held = (static_cast<std::int64_t>(info.st_size) - offset) / static_cast<std::int64_t>(areaRecordSize);
    return std::min<std::size_t>(whole, static_cast<std::size_t>(std::max<std::int64_t>(held, 0)));
}

}  // namespace arecon
