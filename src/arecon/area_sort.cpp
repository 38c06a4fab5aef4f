#include "arecon/area_sort.h"

namespace arecon {

namespace {

constexpr std::uint8_t sortByTag = 0;
constexpr std::uint8_t sortByGroup = 1;
constexpr std::uint8_t sortByGroupTag = 2;
constexpr std::uint8_t sortNone = 3;

constexpr int keyTag = 1;
constexpr int keyGroup = 2;
constexpr int ascending = 1;

}  // namespace

void sortAreas(StrList& areaList, std::uint8_t sortMode, StatusScreen& screen) {
    if (sortMode == sortNone) {
        showAction(screen, "No sorting performed");
        return;
    }
    showAction(screen, "Sorting areas...");
    // For grouptag the tag sort comes first: the stable group sort then
    // keeps the tags in order inside each group.
    if (sortMode == sortByTag || sortMode == sortByGroupTag) listSort(areaList, SortSettings{keyTag, ascending});
    if (sortMode == sortByGroup || sortMode == sortByGroupTag) listSort(areaList, SortSettings{keyGroup, ascending});
}

}  // namespace arecon
