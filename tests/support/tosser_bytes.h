// The tosser's files given as bytes; a file not given is one that does not
// exist. Messages name them as IMAIL.CF and IMAIL.AR in the current
// directory. Read as the files would be: whole records only, none past
// the end.
#pragma once

#include "tosser/tosser_source.h"

#include <algorithm>
#include <cstdint>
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
    Error readRecords(std::int64_t first, std::size_t count, std::uint8_t* buffer, std::size_t& whole) const override;
    std::string configName() const override { return "IMAIL.CF"; }
    std::string areaName() const override { return "IMAIL.AR"; }

private:
    std::optional<std::string_view> config_;
    std::optional<std::string_view> areas_;
    std::string_view opened_;  // the area bytes, once opened
};

// The same bytes, read otherwise: every call goes to them but those a test
// overrides, its reads of records as a rule.
class ReadingTosserBytes : public TosserSource {
public:
    explicit ReadingTosserBytes(TosserBytes& bytes) : bytes_(bytes) {}

    Error readConfig(TosserConfig& config) override { return bytes_.readConfig(config); }
    Error openAreas() override { return bytes_.openAreas(); }
    std::int64_t recordCount() const override { return bytes_.recordCount(); }
    std::int64_t trailingBytes() const override { return bytes_.trailingBytes(); }
    Error readRecords(std::int64_t first, std::size_t count, std::uint8_t* buffer, std::size_t& whole) const override {
        return bytes_.readRecords(first, count, buffer, whole);
    }
    std::string configName() const override { return bytes_.configName(); }
    std::string areaName() const override { return bytes_.areaName(); }

private:
    TosserBytes& bytes_;
};

// Records that stop arriving at `lost`: with `error` as a read that failed
// says, without as a file that shrank meanwhile.
class LosingRecords final : public ReadingTosserBytes {
public:
    LosingRecords(TosserBytes& bytes, std::int64_t lost, Error error)
        : ReadingTosserBytes(bytes), lost_(lost), error_(std::move(error)) {}

    Error readRecords(std::int64_t first, std::size_t count, std::uint8_t* buffer, std::size_t& whole) const override {
        static_cast<void>(ReadingTosserBytes::readRecords(first, count, buffer, whole));
        if (first + static_cast<std::int64_t>(whole) <= lost_)
            return {};
        whole = static_cast<std::size_t>(std::max<std::int64_t>(lost_ - first, 0));
        return error_;
    }

private:
    std::int64_t lost_;
    Error error_;
};

}  // namespace arecon
