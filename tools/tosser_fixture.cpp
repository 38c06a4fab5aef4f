#include "tosser_fixture.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace arecon::fixture {

namespace {

constexpr std::size_t recordSize = 2228;
constexpr std::size_t configSize = 12632;

void putText(std::vector<std::uint8_t>& record, std::size_t offset, std::size_t fieldSize, const std::string& text) {
    const std::size_t n = std::min(text.size(), fieldSize);
    std::memcpy(record.data() + offset, text.data(), n);
}

void put16(std::vector<std::uint8_t>& block, std::size_t offset, std::uint16_t value) {
    block[offset] = static_cast<std::uint8_t>(value & 0xFF);
    block[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

std::vector<std::uint8_t> encodeAreaRecord(const AreaSpec& area) {
    std::vector<std::uint8_t> record(recordSize, 0);
    putText(record, 0, 51, area.tag);
    putText(record, 51, 176 - 51, area.description);
    record[176] = area.group;
    record[177] = area.originAka;
    record[178] = area.seenByAka;
    record[228] = area.typeByte;
    putText(record, 230, 310 - 230, area.path);
    record[310] = area.areaFlags;
    return record;
}

std::vector<std::uint8_t> encodeTosserConfig(std::uint8_t versionMajor, std::uint8_t versionMinor,
                                             const std::vector<AkaSpec>& akas) {
    std::vector<std::uint8_t> block(configSize, 0);
    block[2] = versionMajor;
    block[3] = versionMinor;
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
    if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

void writeTosserDirectory(const std::string& directory, const std::vector<std::uint8_t>& config,
                          const std::vector<AreaSpec>& areas) {
    writeFile(directory + "/IMAIL.CF", config);
    std::ofstream out(directory + "/IMAIL.AR", std::ios::binary | std::ios::trunc);
    for (const AreaSpec& area : areas) {
        const auto record = encodeAreaRecord(area);
        out.write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
    }
    if (!out.flush()) throw std::runtime_error("cannot write " + directory + "/IMAIL.AR");
}

}  // namespace arecon::fixture
