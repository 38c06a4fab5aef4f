/*
 * Hands the caller's in-memory text, viewed as unsigned bytes, to the configuration decoder and
 * the area records.
 */
#include "arecon/tosser_bytes.h"

#include <cerrno>
#include <cstdint>
#include <span>

namespace arecon {

namespace {

std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

Error TosserBytes::readConfig(TosserConfig& config) {
    if (!config_) return systemError(ENOENT, configName());
    config = decodeTosserConfigBytes(bytesOf(*config_));
    return {};
}

Error TosserBytes::openAreas(const AreaRecordSource*& areas) {
    if (!areas_) return systemError(ENOENT, areaName());
    // The pointer handed out leads to this member, so a second call changes the records behind the
    // first one's pointer.
    records_ = AreaBytes(bytesOf(*areas_));
    areas = &records_;
    return {};
}

}  // namespace arecon
