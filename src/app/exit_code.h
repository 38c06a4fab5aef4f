// What a run tells the shell, cron or the tosser's batch file that started
// it. A run ended by a signal (SIGINT, SIGTERM, SIGHUP) has no code of its
// own: the handler re-raises the signal, so that the shell sees 128 plus
// its number as for any program it ends.
#pragma once

namespace arecon {

enum class [[nodiscard]] ExitCode : int{
    complete = 0,            // the output written, kept unchanged or shown
    commandLineRefused = 2,  // an option or argument the program does not know
    error = 3,               // any error of the run, told in its message
};

inline int exitStatusOf(ExitCode code) {
    return static_cast<int>(code);
}

}  // namespace arecon
