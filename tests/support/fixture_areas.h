// Area records and the tosser directory that holds them, for tests that
// build one.
#pragma once

#include "tosser_fixture.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace arecon::testing {

inline fixture::AreaSpec area(std::string tag, std::uint8_t group = 1, std::uint8_t typeByte = 0x02,
                              std::uint8_t flags = 0x01) {
    fixture::AreaSpec made;
    made.tag = std::move(tag);
    made.group = group;
    made.typeByte = typeByte;
    made.areaFlags = flags;
    return made;
}

// AREA0, AREA1, ...: echo areas in Squish, group 1.
inline std::vector<fixture::AreaSpec> numberedAreas(int count) {
    std::vector<fixture::AreaSpec> areas;
    for (int i = 0; i < count; ++i)
        areas.push_back(area("AREA" + std::to_string(i)));
    return areas;
}

// Three areas of different groups and kinds (a dot in their tags).
inline std::vector<fixture::AreaSpec> someAreas() {
    return {
        {"FIDO.SYSOP", "Sysops", 1, 1, 1, 0x02, "/msg/sysop", 0x01},
        {"LOCAL.CHAT", "Chat", 2, 1, 1, 0x91, "/msg/chat", 0x01},
        {"NETMAIL", "Net mail", 0, 1, 1, 0xA1, "/msg/net", 0x01},
    };
}

// Encoded bytes as a string, as the in-memory tosser source takes them.
inline std::string bytesOf(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

// The area file's bytes: the records of `areas`, one after the other.
inline std::string areaFileOf(const std::vector<fixture::AreaSpec>& areas) {
    std::string bytes;
    for (const fixture::AreaSpec& made : areas)
        bytes += bytesOf(fixture::encodeAreaRecord(made));
    return bytes;
}

// The tosser's files for `areas` in `directory` (made if missing), with an
// IMAIL.CF of the given version that holds one address.
inline void writeTosser(const std::string& directory, const std::vector<fixture::AreaSpec>& areas,
                        std::uint8_t major = 5, std::uint8_t minor = 0) {
    std::filesystem::create_directories(directory);
    fixture::writeTosserDirectory(directory, fixture::encodeTosserConfig(major, minor, {{2, 240, 1, 0}}), areas);
}

}  // namespace arecon::testing
