#include "tosser/area_file.h"

#include "tosser/file_lookup.h"
#include "tosser/shared_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace arecon {

namespace {

bool readFully(int fd, std::uint8_t* buffer, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, buffer + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return false;  // the file ended inside the records asked for
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

AreaFile::~AreaFile() { closeAreaFile(*this); }

std::uint8_t openAreaFile(const std::string& path, std::int32_t& count, AreaFile& handle) {
    closeAreaFile(handle);
    // Read-only: the program never writes the area file, and a file the
    // sysop made read-only must still convert. Non-blocking, so that a
    // FIFO in its place is refused below instead of hanging the run.
    const int fd = ::open(findFileAnyCase(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return 1;
    handle.fd = fd;
    struct stat info {};
    if (!lockForReading(fd) || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        closeAreaFile(handle);
        return 1;
    }
    const auto records = static_cast<std::uint64_t>(info.st_size) / areaRecordSize;
    // Record numbers travel as 32-bit signed values; a file with more
    // records than that cannot be walked, so it is refused whole.
    if (records > static_cast<std::uint64_t>(INT32_MAX)) {
        closeAreaFile(handle);
        return 1;
    }
    count = static_cast<std::int32_t>(records);
    return 0;
}

std::uint8_t readAreaRecords(AreaFile& handle, std::uint8_t* buffer, std::int32_t recordNumber,
                             std::int32_t numberOfRecords) {
    if (handle.fd < 0 || numberOfRecords < 0 || recordNumber < -1) return 1;
    if (recordNumber != -1) {
        const off_t offset = static_cast<off_t>(recordNumber) * static_cast<off_t>(areaRecordSize);
        if (::lseek(handle.fd, offset, SEEK_SET) != offset) return 1;
    }
    const std::size_t size = static_cast<std::size_t>(numberOfRecords) * areaRecordSize;
    return readFully(handle.fd, buffer, size) ? 0 : 1;
}

bool areaRecordPresent(const AreaFile& handle, std::int32_t recordNumber) {
    if (handle.fd < 0 || recordNumber < 0) return false;
    struct stat info {};
    if (::fstat(handle.fd, &info) != 0) return false;
    const auto needed = (static_cast<std::uint64_t>(recordNumber) + 1) * areaRecordSize;
    return info.st_size >= 0 && static_cast<std::uint64_t>(info.st_size) >= needed;
}

std::uint8_t readAreaRecordHead(const AreaFile& handle, std::uint8_t* buffer, std::int32_t recordNumber,
                                std::size_t size) {
    if (handle.fd < 0 || recordNumber < 0 || size > areaRecordSize) return 1;
    const off_t offset = static_cast<off_t>(recordNumber) * static_cast<off_t>(areaRecordSize);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(handle.fd, buffer + done, size - done, offset + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return 1;
        }
        if (n == 0) return 1;
        done += static_cast<std::size_t>(n);
    }
    // The bytes past the head are not read, so the record's end is looked
    // for instead: a record cut short is refused as a short read would be.
    return areaRecordPresent(handle, recordNumber) ? 0 : 1;
}

void closeAreaFile(AreaFile& handle) {
    if (handle.fd >= 0) {
        ::close(handle.fd);  // closing also releases the lock
        handle.fd = -1;
    }
}

}  // namespace arecon
