// A Progress that remembers what the passes told it, for tests that need
// no panel.
#pragma once

#include "convert/progress.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace arecon::testing {

// One report of how far a pass has come: `done` of `total`, and the last
// area handled.
struct RecordedArea {
    std::int64_t done = 0;
    std::int64_t total = 0;
    std::string tag;
    std::string type;
    std::uint8_t group = 0;
};

class RecordingProgress : public Progress {
public:
    std::vector<std::string> actions;
    std::vector<std::string> messages;
    std::vector<std::string> details;  // of the messages, in their order
    std::vector<RecordedArea> areas;   // every report of the areas done
    int resets = 0;
    // Called after each report is recorded: a test can act while a pass runs.
    std::function<void(const RecordedArea&)> onArea;

    void action(std::string_view text) override { actions.emplace_back(text); }
    void startCount() override { ++resets; }
    void areasDone(std::int64_t done, std::int64_t total, const AreaShown& last) override {
        areas.push_back({done, total, std::string(last.tag), std::string(last.type), last.group});
        if (onArea)
            onArea(areas.back());
    }
    void message(std::string_view text, std::string_view detail) override {
        messages.emplace_back(text);
        details.emplace_back(detail);
    }
    // Messages kept to be told later, told here in their order.
    void tell(const std::vector<Message>& kept) {
        for (const Message& told : kept)
            message(told.text, told.detail);
    }
};

}  // namespace arecon::testing
