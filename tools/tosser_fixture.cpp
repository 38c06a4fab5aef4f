/*
 * Lays out area and address specs as fixed-size binary blocks and writes them to disk. Both
 * encoders start from a zero-filled block and set fields at fixed offsets, so whatever they leave
 * alone reads as zero. The directory writer takes an already encoded config but encodes the areas
 * itself, one at a time. Nothing is shared between calls; a failed write surfaces as
 * std::runtime_error.
 */
#include "tosser_fixture.h"

#include "tosser/area_record.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace arecon::fixture {

namespace {

constexpr std::size_t configSize = 12632;

// Relies on the record being zeroed beforehand: a shorter text gets its padding from there. The
// caller keeps offset + fieldSize inside the record.
void putText(std::vector<std::uint8_t>& record, std::size_t offset, std::size_t fieldSize, const std::string& text) {
    const std::size_t n = std::min(text.size(), fieldSize);
    std::memcpy(record.data() + offset, text.data(), n);
}

// Low byte first whatever the host's byte order: 426 (0x01AA) is stored as AA 01.
void put16(std::vector<std::uint8_t>& block, std::size_t offset, std::uint16_t value) {
    block[offset] = static_cast<std::uint8_t>(value & 0xFF);
    block[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

std::vector<std::uint8_t> encodeAreaRecord(const AreaSpec& area) {
    using namespace areaField;
    std::vector<std::uint8_t> record(areaRecordSize, 0);
    putText(record, tag, tagEnd - tag, area.tag);
    putText(record, description, descriptionEnd - description, area.description);
    record[group] = area.group;
    record[originAka] = area.originAka;
    record[seenByAka] = area.seenByAka;
    record[typeByte] = area.typeByte;
    // Has to precede the flags, or a long path would overwrite them.
    putText(record, path, pathEnd - path, area.path);
    // In the path's room: a path past 80 characters gives up this byte.
    record[areaFlags] = area.areaFlags;
    return record;
}

std::vector<std::uint8_t> encodeTosserConfig(std::uint8_t versionMajor, std::uint8_t versionMinor,
                                             const std::vector<AkaSpec>& akas) {
    std::vector<std::uint8_t> block(configSize, 0);
    block[2] = versionMajor;
    block[3] = versionMinor;
    // Entries are 8 bytes from offset 41, so the second starts at 49. Those that would not fit
    // whole are dropped silently.
    for (std::size_t i = 0; i < akas.size() && 41 + 8 * i + 8 <= configSize; ++i) {
        const std::size_t at = 41 + 8 * i;
        put16(block, at, akas[i].zone);
        put16(block, at + 2, akas[i].net);
        put16(block, at + 4, akas[i].node);
        put16(block, at + 6, akas[i].point);
    }
    return block;
}

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Stream errors stick, so this one check after flushing also catches a failed open or write.
    if (!out.flush())
        throw std::runtime_error("cannot write " + path);
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush())
        throw std::runtime_error("cannot write " + path);
}

void writeTosserDirectory(const std::string& directory, const std::vector<std::uint8_t>& config,
                          const std::vector<AreaSpec>& areas) {
    writeFile(directory + "/IMAIL.CF", config);
    std::ofstream out(directory + "/IMAIL.AR", std::ios::binary | std::ios::trunc);
    // Records follow one another with no header or separator, in the order of areas; an empty list
    // leaves an empty file.
    for (const AreaSpec& area : areas) {
        const auto record = encodeAreaRecord(area);
        out.write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
    }
    if (!out.flush())
        throw std::runtime_error("cannot write " + directory + "/IMAIL.AR");
}

}  // namespace arecon::fixture
