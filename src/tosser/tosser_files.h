// The tosser's files on disk: IMAIL.CF and IMAIL.AR beside it, each read
// once and under its shared lock; the area file stays open, and locked,
// until every record has been read.
#pragma once

#include "tosser/area_file.h"
#include "tosser/tosser_source.h"

#include <string>

namespace arecon {

class TosserFiles final : public TosserSource {
public:
    // The area file is found beside the configuration, its name ending in
    // "ar" where the other's ends in "cf".
    explicit TosserFiles(std::string configPath);

    Error readConfig(TosserConfig& config) override;
    Error openAreas() override;
    std::int64_t recordCount() const override { return areas_.recordCount(); }
    std::int64_t trailingBytes() const override { return areas_.trailingBytes(); }
    Error readRecords(std::int64_t first, std::size_t count, std::uint8_t* buffer, std::size_t& whole) const override {
        return areas_.readRecords(first, count, buffer, whole);
    }
    std::string configName() const override;
    std::string areaName() const override;
    std::optional<FileIdentity> configIdentity() const override { return configIdentity_; }
    std::optional<FileIdentity> areaIdentity() const override { return areaIdentity_; }

private:
    std::string configPath_;
    std::string areaPath_;
    AreaFile areas_;
    std::optional<FileIdentity> configIdentity_;
    std::optional<FileIdentity> areaIdentity_;
};

}  // namespace arecon
