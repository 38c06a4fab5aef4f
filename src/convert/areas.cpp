/*
 * Copies each selected record's texts into chunked storage and describes them by one pointer and
 * three lengths, from which an area's views are cut. Lists selected separately are joined by
 * moving whole chunks, so pointers handed out earlier stay good.
 */
#include "convert/areas.h"

#include <algorithm>
#include <cstring>

namespace arecon {

const char* AreaTexts::add(std::string_view a, std::string_view b, std::string_view c) {
    const std::size_t size = a.size() + b.size() + c.size();
    // An area whose texts are all empty still needs a place to point at.
    if (chunks_.empty() || used_ + size > chunkSize_) {
        // A record's texts are at most about 2,200 bytes, far below a chunk.
        chunkSize_ = std::max(chunks_.empty() ? firstChunkSize : std::min(2 * chunkSize_, largestChunkSize), size);
        // With 16,000 of the first 16,384 bytes used, a 500-byte text opens a chunk of 32,768; the
        // 384 bytes left over stay unused.
        chunks_.push_back(std::make_unique_for_overwrite<char[]>(chunkSize_));
        used_ = 0;
    }
    char* at = chunks_.back().get() + used_;
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!a.empty())
        std::memcpy(at, a.data(), a.size());
    if (!b.empty())
        std::memcpy(at + a.size(), b.data(), b.size());
    if (!c.empty())
        std::memcpy(at + a.size() + b.size(), c.data(), c.size());
    used_ += size;
    return at;
}

void AreaTexts::take(AreaTexts&& other) {
    // Before this storage's last chunk, which stays the one added to.
    chunks_.insert(chunks_.end() - (chunks_.empty() ? 0 : 1), std::make_move_iterator(other.chunks_.begin()),
                   std::make_move_iterator(other.chunks_.end()));
    other.chunks_.clear();
    // Nothing was added here yet, so the last chunk taken over becomes the one added to, and its
    // fill must come along.
    if (chunkSize_ == 0) {
        chunkSize_ = other.chunkSize_;
        used_ = other.used_;
    }
}

void SelectedAreas::join(SelectedAreas&& later) {
    areas.insert(areas.end(), later.areas.begin(), later.areas.end());
    // The areas just copied point into these chunks, which would otherwise be freed with `later`.
    texts.take(std::move(later.texts));
    for (std::size_t i = 0; i < exclusionsUsed.size() && i < later.exclusionsUsed.size(); ++i)
        if (later.exclusionsUsed[i])
            exclusionsUsed[i] = true;
}

void SelectedAreas::add(const AreaRecord& record, std::int32_t recordNumber, std::uint32_t block) {
    Area area;
    area.texts = texts.add(record.tag, record.description, record.path);
    area.recordNumber = recordNumber;
    area.block = block;
    // Must fit in 255 bytes, as must the description: each text is found by the lengths before it.
    area.tagLength = static_cast<std::uint8_t>(record.tag.size());
    area.descriptionLength = static_cast<std::uint8_t>(record.description.size());
    area.pathLength = static_cast<std::uint16_t>(record.path.size());
    area.group = record.group;
    area.typeByte = record.typeByte;
    area.originAka = record.originAka;
    area.seenByAka = record.seenByAka;
    areas.push_back(area);
}

}  // namespace arecon
