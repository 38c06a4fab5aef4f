/*
 * Watches, from outside, a program that stops itself at chosen points. RunHold supplies the
 * variables that preload the holder and name its log, then judges by that log and the process
 * state together whether the program is held. Both waits poll and leave the process as it is.
 */
#include "support/run_hold.h"

#include "support/process_state.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace arecon::testing {

namespace {

int linesOf(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace

bool runHolderAvailable() {
    return !std::string(ARECON_RUN_HOLDER).empty();
}

RunHold::RunHold(std::string points, std::string log) : points_(std::move(points)), log_(std::move(log)) {}

std::vector<std::string> RunHold::environment() const {
    // Under AddressSanitizer its run-time, which the program loads, would
    // otherwise refuse to come after the preloaded library.
    const char* asan = std::getenv("ASAN_OPTIONS");
    // The added option comes after the test's own, so it has the last word: "detect_leaks=0"
    // becomes "detect_leaks=0:verify_asan_link_order=0".
    return {"LD_PRELOAD=" + std::string(ARECON_RUN_HOLDER), "ARECON_HOLD_AT=" + points_, "ARECON_HOLD_LOG=" + log_,
            "ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":verify_asan_link_order=0"};
}

std::string RunHold::shellWords() const {
    std::string words;
    for (const std::string& variable : environment())
        words += variable + " ";
    return words;
}

bool RunHold::heldAt(pid_t pid, int n) const {
    bool held = false;
    waitUntil([&] {
        const int noted = linesOf(readWholeFile(log_));
        const char state = processState(pid).state;
        // Both are needed: with n lines noted the process may still be running towards its stop,
        // and a stop with fewer lines belongs to an earlier point.
        held = noted == n && state == 'T';
        // Gone, ended or past the point: it will not be held there.
        return held || noted > n || state == 0 || state == 'Z';
    });
    return held;
}

std::string RunHold::reached() const {
    return readWholeFile(log_);
}

bool signalPending(pid_t pid, int signal) {
    return waitUntil([&] {
        std::istringstream status(readProcessFile(pid, "status"));
        for (std::string line; std::getline(status, line);) {
            if (!line.starts_with("ShdPnd:") && !line.starts_with("SigPnd:"))
                continue;
            // Signal s is bit s - 1 of the hexadecimal mask: SIGTERM, 15, shows as 4000. Both
            // labels are seven characters long.
            if (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1) & 1)
                return true;
        }
        return false;
    });
}

}  // namespace arecon::testing
