// Builds the tosser's binary files byte by byte, for tests, fuzz seeds,
// benchmarks and the example data: the inverse of the decoders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace arecon::fixture {

struct AreaSpec {
    std::string tag;
    std::string description;
    std::uint8_t group = 0;
    std::uint8_t originAka = 1;
    std::uint8_t seenByAka = 1;
    std::uint8_t typeByte = 0x02;  // echo area, Squish
    std::string path;
    std::uint8_t areaFlags = 0x01;  // active
};

struct AkaSpec {
    std::uint16_t zone = 0, net = 0, node = 0, point = 0;
};

// One record of the decoder's layout (tosser/area_record.h). Texts are
// copied as given, cut at their room's end; a text filled to its end keeps
// no terminating zero.
std::vector<std::uint8_t> encodeAreaRecord(const AreaSpec& area);
// One 12632-byte IMAIL.CF record of the given structure version.
std::vector<std::uint8_t> encodeTosserConfig(std::uint8_t versionMajor, std::uint8_t versionMinor,
                                             const std::vector<AkaSpec>& akas);

// Writes IMAIL.CF and IMAIL.AR (upper-case names, as DOS writes them) into
// directory, which must exist.
void writeTosserDirectory(const std::string& directory, const std::vector<std::uint8_t>& config,
                          const std::vector<AreaSpec>& areas);
void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
void writeFile(const std::string& path, const std::string& bytes);

}  // namespace arecon::fixture
