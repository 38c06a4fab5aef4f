// The selected areas: what the writer needs of each, held compactly. The
// texts of all areas sit back to back in large chunks that never move, so
// an area costs one small record and its own text, and no allocation of
// its own.
#pragma once

#include "tosser/area_record.h"
#include "tosser/tosser_config.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace arecon {

struct Area {
    static constexpr std::uint32_t noBlock = UINT32_MAX;

    const char* texts = nullptr;    // tag, description and path, back to back
    std::int32_t recordNumber = 0;  // place in IMAIL.AR
    // The [matcharea block whose template it takes, chosen with the area;
    // noBlock: its group's or the default template.
    std::uint32_t block = noBlock;
    std::uint16_t pathLength = 0;
    std::uint8_t tagLength = 0;
    std::uint8_t descriptionLength = 0;
    std::uint8_t group = 0;
    std::uint8_t typeByte = 0;
    std::uint8_t originAka = 0;
    std::uint8_t seenByAka = 0;

    std::string_view tag() const { return {texts, tagLength}; }
    std::string_view description() const { return {texts + tagLength, descriptionLength}; }
    std::string_view path() const { return {texts + tagLength + descriptionLength, pathLength}; }
    // Tag, description and path as one run of bytes.
    std::string_view allTexts() const { return {texts, std::size_t{tagLength} + descriptionLength + pathLength}; }
};

// Append-only storage for the areas' texts.
class AreaTexts {
public:
    // Copies the three texts next to each other; the result stays valid as
    // long as the storage lives.
    const char* add(std::string_view a, std::string_view b, std::string_view c);
    // Takes over the other storage's texts, which keep their places.
    void take(AreaTexts&& other);

private:
    // The first chunk is small, for the many systems of a few areas; each
    // next one doubles, up to a mebibyte.
    static constexpr std::size_t firstChunkSize = std::size_t{1} << 14;
    static constexpr std::size_t largestChunkSize = std::size_t{1} << 20;
    std::vector<std::unique_ptr<char[]>> chunks_;
    std::size_t chunkSize_ = 0;  // of the last chunk
    std::size_t used_ = 0;       // of the last chunk
};

struct SelectedAreas {
    std::vector<Area> areas;  // in file order until sorted
    AreaTexts texts;
    TosserConfig tosserConfig;         // the system's addresses
    std::int64_t recordCount = 0;      // records read from IMAIL.AR
    std::vector<bool> exclusionsUsed;  // per excludearea pattern: it left an area out
    // The tosser's files as they were read, so that the output is never
    // written on top of one of them.
    std::optional<FileIdentity> tosserConfigFile;
    std::optional<FileIdentity> areaFile;
    std::string tosserConfigPath;  // as found, in the tosser's directory
    std::string areaPath;

    // Keeps the area of record `recordNumber`, copying its texts.
    void add(const AreaRecord& record, std::int32_t recordNumber, std::uint32_t block = Area::noBlock);
    // Appends the areas that `later` selected from the records after this
    // one's, their texts and the patterns they used with them.
    void join(SelectedAreas&& later);
};

}  // namespace arecon
