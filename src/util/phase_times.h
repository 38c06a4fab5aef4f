// Where a run spends its time, for the benchmark: with the environment
// variable ARECON_PHASES set, the wall time of each phase of the run goes
// to standard error when it ends. Otherwise nothing is measured.
#pragma once

#include <string>

namespace arecon {

// Ends the phase that ran since the previous mark (or since the first use)
// and names it.
void markPhase(const char* name);

// The phases marked so far, as one line ("phases: name 1.234 ms, ..."), or
// an empty text when they are not measured.
std::string phaseReport();

}  // namespace arecon
