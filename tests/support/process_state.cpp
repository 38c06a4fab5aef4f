#include "support/process_state.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

namespace arecon::testing {

std::string readProcessFile(pid_t pid, const std::string& name) {
    // Not through a stream: a read of a process that has just been reaped
    // fails with ESRCH, which a file stream turns into an exception.
    const std::string path = "/proc/" + std::to_string(pid) + "/" + name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            text.clear();
            break;
        }
        if (got == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
}

ProcessState processState(pid_t pid) {
    ProcessState found;
    const std::string stat = readProcessFile(pid, "stat");
    // The command name, in parentheses, may hold spaces and parentheses of
    // its own: the fields are counted from the last ')'.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return found;
    std::istringstream fields(stat.substr(close + 1));
    std::vector<std::string> after;
    for (std::string field; fields >> field;)
        after.push_back(field);
    // The state is the third field of the line, the exit code the 52nd.
    if (after.empty() || after[0].size() != 1)
        return found;
    found.state = after[0][0];
    constexpr std::size_t exitCodeField = 52 - 3;
    if (after.size() > exitCodeField)
        found.exitStatus = static_cast<int>(std::strtol(after[exitCodeField].c_str(), nullptr, 10));
    return found;
}

std::string signalName(int signalNumber) {
    const char* name = sigabbrev_np(signalNumber);
    return name ? std::string(name) : "RT" + std::to_string(signalNumber);
}

}  // namespace arecon::testing
