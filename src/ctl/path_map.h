// The tosser's paths as the BBS beside it names the same directories: a
// DOS or OS/2 tosser (under an emulator, say) writes C:\MAX\MSG\LOCAL
// where the BBS's Unix build needs /srv/max/msg/local.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace arecon {

struct PathMap {
    std::string from;    // as written; matched without regard to ASCII case
    std::string to;      // put in its place as written
    bool lower = false;  // the rest of the path lower-cased too
};

// The maps of a control file, longest `from` first, so that the first
// that matches is the longest; a later map of the same `from` replaces
// the earlier one.
void addPathMap(std::vector<PathMap>& maps, PathMap map);

// The path as the longest matching map makes it, in `text`, which is kept
// from area to area so that no area allocates: `from` replaced by `to`,
// each backslash in the rest a slash. A path that no map matches is
// returned as it is.
std::string_view mappedPath(const std::vector<PathMap>& maps, std::string_view path, std::string& text);

}  // namespace arecon
