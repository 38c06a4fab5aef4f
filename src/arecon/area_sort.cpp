#include "arecon/area_sort.h"

#include <algorithm>
#include <functional>
#include <tuple>

namespace arecon {

void sortAreas(std::vector<Area>& areas, SortMode mode, Progress& progress) {
    if (mode == SortMode::none) {
        progress.action("No sorting performed");
        return;
    }
    progress.action("Sorting areas...");
    // std::string_view compares through char_traits<char>, which orders
    // bytes as unsigned values; the tag's head only decides early what the
    // whole tag would.
    switch (mode) {
        case SortMode::tag:
            std::ranges::stable_sort(areas, std::less<>{},
                                     [](const Area& area) { return std::tuple(area.tagHead, area.tag()); });
            break;
        case SortMode::group: std::ranges::stable_sort(areas, std::less<>{}, &Area::group); break;
        case SortMode::groupTag:
            std::ranges::stable_sort(areas, std::less<>{}, [](const Area& area) {
                return std::tuple(area.group, area.tagHead, area.tag());
            });
            break;
        case SortMode::none: break;
    }
}

}  // namespace arecon
