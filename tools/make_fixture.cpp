// make_fixture: writes a tosser directory (IMAIL.CF and IMAIL.AR) for the
// example, the tests and the benchmarks.
//
//   make_fixture example DIR     the example system of examples/imail
//   make_fixture bench DIR N     N areas of a realistic, repeatable mix
#include "tosser_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using arecon::fixture::AkaSpec;
using arecon::fixture::AreaSpec;

// typeByte: kind in the high nibble, storage in the low one.
constexpr std::uint8_t echo = 0x00, local = 0x90, net = 0xA0;
constexpr std::uint8_t msg = 1, squish = 2, hudson = 3, jam = 4, passthrough = 15;
// areaFlags
constexpr std::uint8_t active = 0x01, deletedArea = 0x20, autoAddedArea = 0x40;

// A small FidoNet system with a second network: the primary address
// 2:240/1 and 21:4/100 in fsxNet.
const std::vector<AkaSpec> exampleAkas = {
    {2, 240, 1, 0},
    {21, 4, 100, 0},
};

// In file order, as the tosser wrote them. Group 0 holds mail and local
// areas, group 1 FidoNet echoes, group 2 fsxNet echoes, group 5 an area
// the sysop keeps out of the BBS.
// clang-format off
const std::vector<AreaSpec> exampleAreas = {
    // tag          description                       grp org seen type                path                       flags
    {"NETMAIL",     "FidoNet NetMail",                  0, 1, 1, net | msg,          "C:\\MAX\\MSG\\NETMAIL",    active},
    {"BAD_MSGS",    "Messages the tosser refused",      0, 1, 1, local | squish,     "C:\\IMAIL\\BAD",           active},
    {"DUPES",       "Duplicate messages",               0, 1, 1, local | squish,     "C:\\IMAIL\\DUPES",         active},
    {"LOCAL_CHAT",  "Local chat",                       0, 1, 1, local | squish,     "C:\\MAX\\MSG\\LOCAL",      active},
    {"FIDONEWS",    "FidoNews, the weekly newsletter",  1, 1, 1, echo | squish,      "C:\\MAX\\MSG\\FIDONEWS",   active},
    {"BBS_SUPPORT", "BBS software support",             1, 1, 1, echo | squish,      "C:\\MAX\\MSG\\BBSSUPP",    active},
    {"MAXIMUS",     "Maximus BBS support",              1, 1, 1, echo | msg,         "C:\\MAX\\MSG\\MAXIMUS",    active},
    {"OLD_BOARD",   "Old board, still in Hudson",       0, 1, 1, local | hudson,     "C:\\MAX\\HMB",             active},
    {"FILEGATE",    "File echo announcements",          1, 1, 1, echo | passthrough, "",                         active},
    {"R24.SYSOP",   "Region 24 sysops",                 1, 1, 1, echo | squish,      "C:\\MAX\\MSG\\R24SYSOP",   active},
    {"ANIME",       "Anime and manga",                  1, 1, 1, echo | squish,      "C:\\MAX\\MSG\\ANIME",      active | deletedArea},
    {"CHAT.JAM",    "Chat, kept in JAM",                1, 1, 1, echo | jam,         "C:\\MAX\\JAM\\CHAT",       active},
    {"FSX_GEN",     "fsxNet general chat",              2, 2, 2, echo | squish,      "C:\\MAX\\MSG\\FSXGEN",     active},
    {"FSX_BBS",     "fsxNet BBS discussion",            2, 2, 2, echo | squish,      "C:\\MAX\\MSG\\FSXBBS",     active},
    {"FSX_MYS",     "",                                 2, 2, 2, echo | squish,      "C:\\IMAIL\\AUTO\\FSX_MYS", active | autoAddedArea},
    {"WEATHER",     "Weather reports",                  5, 1, 1, echo | squish,      "C:\\MAX\\MSG\\WEATHER",    active},
};
// clang-format on

void writeExample(const std::string& directory) {
    arecon::fixture::writeTosserDirectory(directory, arecon::fixture::encodeTosserConfig(5, 0, exampleAkas),
                                          exampleAreas);
}

// A large system: N areas of sixteen groups and several networks, tags with
// and without dots, mostly Squish and *.MSG echoes, with some local and
// net areas, some Hudson, JAM and passthrough areas, about one in twenty
// auto-added and one in a hundred deleted. The same N gives the same files.
AreaSpec benchArea(std::mt19937& random, unsigned number) {
    static const char* const networks[] = {"FIDO", "Z2",  "R24",  "FSX",   "AMY",   "LINUX",
                                           "DOS",  "BBS", "NEWS", "RETRO", "AGORA", "TQW"};
    static const char* const topics[] = {"GENERAL", "SYSOP", "CHAT", "TECH", "ADS", "HUMOR", "GAMES", "HAM"};
    AreaSpec area;
    const unsigned network = random() % 12;
    const unsigned topic = random() % 8;
    const char separator = (random() % 4 == 0) ? '.' : '_';
    char text[128];
    std::snprintf(text, sizeof text, "%s%c%s_%07u", networks[network], separator, topics[topic], number);
    area.tag = text;
    std::snprintf(text, sizeof text, "%s %s discussion, area %u", networks[network], topics[topic], number);
    area.description = text;
    std::snprintf(text, sizeof text, "C:\\MAX\\MSG\\%.3s%07u", networks[network], number);
    area.path = text;
    area.group = static_cast<std::uint8_t>(network % 12 + (random() % 8 == 0 ? 4 : 0));
    area.originAka = static_cast<std::uint8_t>(1 + network % 4);
    area.seenByAka = area.originAka;

    const unsigned kind = random() % 100;
    if (kind < 60)
        area.typeByte = echo | squish;
    else if (kind < 75)
        area.typeByte = echo | msg;
    else if (kind < 80)
        area.typeByte = local | squish;
    else if (kind < 82)
        area.typeByte = net | msg;
    else if (kind < 90)
        area.typeByte = echo | jam;
    else if (kind < 95)
        area.typeByte = echo | hudson;
    else
        area.typeByte = echo | passthrough;

    const unsigned flags = random() % 100;
    area.areaFlags = active;
    if (flags < 5)
        area.areaFlags |= autoAddedArea;
    else if (flags == 5)
        area.areaFlags |= deletedArea;
    return area;
}

void writeBench(const std::string& directory, unsigned long count) {
    const std::vector<AkaSpec> akas = {{2, 240, 1, 0}, {21, 4, 100, 0}, {46, 1, 120, 0}, {1, 229, 426, 5}};
    arecon::fixture::writeFile(directory + "/IMAIL.CF", arecon::fixture::encodeTosserConfig(5, 0, akas));
    std::ofstream out(directory + "/IMAIL.AR", std::ios::binary | std::ios::trunc);
    std::mt19937 random(20260101u);
    for (unsigned long i = 0; i < count; ++i) {
        const auto record = arecon::fixture::encodeAreaRecord(benchArea(random, static_cast<unsigned>(i)));
        out.write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
    }
    if (!out.flush())
        throw std::runtime_error("cannot write " + directory + "/IMAIL.AR");
}

int usage() {
    std::cerr << "usage: make_fixture example DIR\n"
                 "       make_fixture bench DIR N\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        if (args.size() == 2 && args[0] == "example") {
            writeExample(args[1]);
            return 0;
        }
        if (args.size() == 3 && args[0] == "bench") {
            char* end = nullptr;
            const unsigned long count = std::strtoul(args[2].c_str(), &end, 10);
            if (args[2].empty() || *end != '\0')
                return usage();
            writeBench(args[1], count);
            return 0;
        }
        return usage();
    } catch (const std::exception& error) {
        std::cerr << "make_fixture: " << error.what() << '\n';
        return 1;
    }
}
