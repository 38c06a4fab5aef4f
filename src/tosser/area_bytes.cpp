#include "tosser/area_bytes.h"

#include "tosser/area_record.h"

#include <algorithm>
#include <cstring>

namespace arecon {

std::int64_t AreaBytes::recordCount() const { return static_cast<std::int64_t>(bytes_.size() / areaRecordSize); }

std::int64_t AreaBytes::trailingBytes() const { return static_cast<std::int64_t>(bytes_.size() % areaRecordSize); }

std::size_t AreaBytes::readRecords(std::int64_t first, std::size_t count, std::uint8_t* buffer) const {
    if (first < 0 || first >= recordCount()) return 0;
    const std::size_t got = std::min(count, static_cast<std::size_t>(recordCount() - first));
    if (got > 0) std::memcpy(buffer, bytes_.data() + static_cast<std::size_t>(first) * areaRecordSize, got * areaRecordSize);
    return got;
}

}  // namespace arecon
