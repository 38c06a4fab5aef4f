/*
 * Serves area records from a byte span by copying whole records out of it; 5000 bytes hold 2
 * records and 544 trailing bytes.
 */
#include "tosser/area_bytes.h"

#include "tosser/area_record.h"

#include <algorithm>
#include <cstring>

namespace arecon {

std::int64_t AreaBytes::recordCount() const { return static_cast<std::int64_t>(bytes_.size() / areaRecordSize); }

std::int64_t AreaBytes::trailingBytes() const { return static_cast<std::int64_t>(bytes_.size() % areaRecordSize); }

Error AreaBytes::readRecords(std::int64_t first, std::size_t count, std::uint8_t* buffer, std::size_t& whole) const {
    whole = 0;
    if (first < 0 || first >= recordCount()) return {};
    // A request past the end is shortened, so asking for 5 from record 1 of 2 yields 1.
    whole = std::min(count, static_cast<std::size_t>(recordCount() - first));
    if (whole > 0)
        std::memcpy(buffer, bytes_.data() + static_cast<std::size_t>(first) * areaRecordSize, whole * areaRecordSize);
    return {};
}

}  // namespace arecon
