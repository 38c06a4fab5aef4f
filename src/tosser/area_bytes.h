// The bytes of an area file held in memory, read as the file would be.
#pragma once

#include "tosser/area_record_source.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace arecon {

class AreaBytes final : public AreaRecordSource {
public:
    // The bytes must outlive the object.
    explicit AreaBytes(std::span<const std::uint8_t> bytes = {}) : bytes_(bytes) {}

    std::int64_t recordCount() const override;
    std::int64_t trailingBytes() const override;
    Error readRecords(std::int64_t first, std::size_t count, std::uint8_t* buffer, std::size_t& whole) const override;

private:
    std::span<const std::uint8_t> bytes_;
};

}  // namespace arecon
