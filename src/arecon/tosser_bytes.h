// The tosser's files given as bytes; a file not given is one that does not
// exist. Messages name them as IMAIL.CF and IMAIL.AR in the current
// directory.
#pragma once

#include "arecon/tosser_source.h"
#include "tosser/area_bytes.h"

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
    Error openAreas(const AreaRecordSource*& areas) override;
    std::string configName() const override { return "IMAIL.CF"; }
    std::string areaName() const override { return "IMAIL.AR"; }

private:
    std::optional<std::string_view> config_;
    std::optional<std::string_view> areas_;
    AreaBytes records_;
};

}  // namespace arecon
