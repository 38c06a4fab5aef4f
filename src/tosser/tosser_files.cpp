/*
 * Derives the area file's path from the configuration's, and remembers the identity of each file
 * once it has been read or opened successfully.
 */
#include "tosser/tosser_files.h"

#include "util/path.h"

namespace arecon {

namespace {

// The area file beside the configuration file, in the same case: IMAIL.AR
// for IMAIL.CF, imail.ar for imail.cf.
std::string areaPathBeside(const std::string& configPath) {
    // The last character alone decides the case: IMAIL.cF gives IMAIL.AR.
    const bool upper = configPath.size() >= 2 && configPath.back() == 'F';
    return configPath.substr(0, configPath.size() < 2 ? 0 : configPath.size() - 2) + (upper ? "AR" : "ar");
}

}  // namespace

// areaPath_ is built from the member, as the parameter is already moved from; configPath_ must
// stay declared first.
TosserFiles::TosserFiles(std::string configPath)
    : configPath_(std::move(configPath)), areaPath_(areaPathBeside(configPath_)) {}

Error TosserFiles::readConfig(TosserConfig& config) {
    FileIdentity identity;
    Error error = readTosserConfig(configPath_, config, &identity);
    // A failed read may already have filled identity.
    if (!error)
        configIdentity_ = identity;
    return error;
}

Error TosserFiles::openAreas() {
    if (Error error = areas_.open(areaPath_))
        return error;
    areaIdentity_ = areas_.identity();
    return {};
}

std::string TosserFiles::configName() const {
    return findFileAnyCase(configPath_);
}

std::string TosserFiles::areaName() const {
    return findFileAnyCase(areaPath_);
}

}  // namespace arecon
