/*
 * Keeps path prefixes sorted by length as they are added, so a lookup can stop at its first match.
 */
#include "ctl/path_map.h"

#include "util/ascii.h"

#include <algorithm>

namespace arecon {

void addPathMap(std::vector<PathMap>& maps, PathMap map) {
    const auto same = std::ranges::find_if(
        maps, [&map](const PathMap& held) { return equalsIgnoringAsciiCase(held.from, map.from); });
    if (same != maps.end())
        maps.erase(same);
    // Maps of equal length stay in the order added; with none shorter, the new one goes last.
    const auto shorter =
        std::ranges::find_if(maps, [&map](const PathMap& held) { return held.from.size() < map.from.size(); });
    maps.insert(shorter, std::move(map));
}

std::string_view mappedPath(const std::vector<PathMap>& maps, std::string_view path, std::string& text) {
    for (const PathMap& map : maps) {
        if (path.size() < map.from.size() || !equalsIgnoringAsciiCase(path.substr(0, map.from.size()), map.from))
            continue;
        // The path must not be a view of `text`, which is overwritten here before the rest is
        // read.
        text.assign(map.to);
        // With C:\MAX to /srv/max and `lower` set, C:\MAX\MSG gives /srv/max/msg.
        for (const char c : path.substr(map.from.size()))
            text.push_back(c == '\\' ? '/' : map.lower ? asciiLower(c) : c);
        return text;
    }
    return path;
}

}  // namespace arecon
