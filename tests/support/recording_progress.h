// A Progress that remembers what the passes told it, for tests that need
// no panel.
#pragma once

#include "arecon/progress.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace arecon::testing {

struct RecordedArea {
    std::int64_t done = 0;
    std::int64_t total = 0;
    std::string tag;
    std::uint8_t typeByte = 0;
    std::uint8_t group = 0;
};

class RecordingProgress : public Progress {
public:
    std::vector<std::string> actions;
    std::vector<std::string> messages;
    std::vector<std::string> details;  // of the warnings, in their order
    std::vector<RecordedArea> areas;
    int resets = 0;
    // Called after each area is recorded: a test can act while a pass runs.
    std::function<void(const RecordedArea&)> onArea;

    void action(std::string_view text) override { actions.emplace_back(text); }
    void resetProgress() override { ++resets; }
    void areaDone(std::int64_t done, std::int64_t total, const AreaShown& area) override {
        areas.push_back({done, total, std::string(area.tag), area.typeByte, area.group});
        if (onArea) onArea(areas.back());
    }
    void message(std::string_view text) override { messages.emplace_back(text); }
    void warning(std::string_view text, std::string_view detail) override {
        messages.emplace_back(text);
        details.emplace_back(detail);
    }
};

}  // namespace arecon::testing
