// Area records for tests that build a tosser directory.
#pragma once

#include "tosser_fixture.h"

#include <cstdint>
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
    for (int i = 0; i < count; ++i) areas.push_back(area("AREA" + std::to_string(i)));
    return areas;
}

}  // namespace arecon::testing
