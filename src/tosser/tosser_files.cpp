#include "tosser/tosser_files.h"

#include "util/path.h"

namespace arecon {

// The area file's name in the case of the configuration's, as the tosser
// writes both.
TosserFiles::TosserFiles(std::string configPath)
    : configPath_(std::move(configPath)),
      areaPath_(configPath_.substr(0, configPath_.size() - 2) + (configPath_.ends_with("CF") ? "AR" : "ar")) {}

Error TosserFiles::readConfig(TosserConfig& config) {
    FileIdentity identity;
    Error error = readTosserConfig(configPath_, config, &identity);
    if (!error) configIdentity_ = identity;
    return error;
}

Error TosserFiles::openAreas() {
    if (Error error = areas_.open(areaPath_)) return error;
    areaIdentity_ = areas_.identity();
    return {};
}

std::string TosserFiles::configName() const { return findFileAnyCase(configPath_); }

std::string TosserFiles::areaName() const { return findFileAnyCase(areaPath_); }

}  // namespace arecon
