/*
 * Serves a tosser's configuration and area records from memory instead of from disk. openAreas has
 * to come first: until it succeeds the opened view is empty, so counts are zero and reads give
 * nothing. Absent bytes are reported as ENOENT under the file's name.
 */
#include "support/tosser_bytes.h"

#include "tosser/area_record.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <span>

namespace arecon {

Error TosserBytes::readConfig(TosserConfig& config) {
    if (!config_)
        return systemError(ENOENT, configName());
    config = decodeTosserConfigBytes(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(config_->data()), config_->size()));
    return {};
}

Error TosserBytes::openAreas() {
    if (!areas_)
        return systemError(ENOENT, areaName());
    opened_ = *areas_;
    return {};
}

std::int64_t TosserBytes::recordCount() const {
    return static_cast<std::int64_t>(opened_.size() / areaRecordSize);
}

std::int64_t TosserBytes::trailingBytes() const {
    return static_cast<std::int64_t>(opened_.size() % areaRecordSize);
}

Error TosserBytes::readRecords(std::int64_t first, std::size_t count, std::uint8_t* buffer, std::size_t& whole) const {
    whole = 0;
    if (first < 0 || first >= recordCount())
        return {};
    // With 10 records, a read of 4 from record 8 gives 2 and no error.
    whole = std::min(count, static_cast<std::size_t>(recordCount() - first));
    if (whole > 0)
        std::memcpy(buffer, opened_.data() + static_cast<std::size_t>(first) * areaRecordSize, whole * areaRecordSize);
    return {};
}

}  // namespace arecon
