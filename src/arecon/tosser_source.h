// The tosser's two files as the selection pass reads them: from the
// directory that IMAIL names for a run, or from bytes in memory for the
// tests and the fuzzer. Neither throws: each answers with an error value,
// so that every message about them is made in one place.
#pragma once

#include "tosser/area_record_source.h"
#include "tosser/tosser_config.h"
#include "util/file_identity.h"

#include <optional>
#include <string>

namespace arecon {

class TosserSource {
public:
    virtual ~TosserSource() = default;

    virtual Error readConfig(TosserConfig& config) = 0;
    // The area records, readable until the source goes.
    virtual Error openAreas(const AreaRecordSource*& areas) = 0;

    // The files as the messages name them.
    virtual std::string configName() const = 0;
    virtual std::string areaName() const = 0;

    // The files that were read, so that the output never lands on one of
    // them; none for bytes in memory.
    virtual std::optional<FileIdentity> configIdentity() const { return std::nullopt; }
    virtual std::optional<FileIdentity> areaIdentity() const { return std::nullopt; }
};

}  // namespace arecon
