// The tosser's files given as bytes; a file not given is one that does not
// exist. Messages name them as IMAIL.CF and IMAIL.AR in the current
// directory. Read as the files would be: whole records only, none past
// the end.
#pragma once

#include "tosser/tosser_source.h"

#include <optional>
#include <string>
#include <string_view>

namespace arecon {

class TosserBytes final : public TosserSource {
public:
    // The bytes must outlive the object.
    TosserBytes(std::optional<std::string_view> config, std::optional<std::string_view> areas)
        : config_(config), areas_(areas) {}

    Error readConfig(TosserConfig& config) override;
    Error openAreas() override;
    std::int64_t recordCount() const override;
    std::int64_t trailingBytes() const override;
    Error readRecords(std::int64_t first, std::size_t count, std::uint8_t* buffer,
                      std::size_t& whole) const override;
    std::string configName() const override { return "IMAIL.CF"; }
    std::string areaName() const override { return "IMAIL.AR"; }

private:
    std::optional<std::string_view> config_;
    std::optional<std::string_view> areas_;
    std::string_view opened_;  // the area bytes, once opened
};

}  // namespace arecon
