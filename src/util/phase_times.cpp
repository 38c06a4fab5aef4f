/*
 * Collects named durations in one process-wide list, each measured from the previous mark, and
 * formats them as one line.
 */
#include "util/phase_times.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace arecon {

namespace {

using Clock = std::chrono::steady_clock;

struct PhaseTimes {
    bool enabled = std::getenv("ARECON_PHASES") != nullptr;
    // Set by whichever function runs first, so a first markPhase() records close to zero.
    Clock::time_point last = Clock::now();
    // The pointers are kept, not the text: names must outlive the last phaseReport().
    std::vector<std::pair<const char*, double>> phases;  // name, milliseconds
};

PhaseTimes& phaseTimes() {
    static PhaseTimes times;
    return times;
}

}  // namespace

void markPhase(const char* name) {
    PhaseTimes& times = phaseTimes();
    if (!times.enabled)
        return;
    const Clock::time_point now = Clock::now();
    times.phases.emplace_back(name, std::chrono::duration<double, std::milli>(now - times.last).count());
    times.last = now;
}

std::string phaseReport() {
    const PhaseTimes& times = phaseTimes();
    if (!times.enabled)
        return {};
    std::string report = "phases:";
    for (const auto& [name, milliseconds] : times.phases) {
        char figure[32];
        std::snprintf(figure, sizeof figure, " %.3f ms", milliseconds);
        // 7 is the length of "phases:", so the first entry gets no comma.
        report += (report.size() > 7 ? ", " : " ") + std::string(name) + figure;
    }
    return report;
}

}  // namespace arecon
