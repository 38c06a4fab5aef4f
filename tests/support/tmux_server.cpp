#include "support/tmux_server.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace arecon::testing {

namespace {

// Tests of one process may run servers one after another or side by side;
// neither may ever reach another's.
std::string freshSocketName() {
    static std::atomic<int> servers{0};
    return "arecon-test-" + std::to_string(::getpid()) + "-" + std::to_string(servers++);
}

}  // namespace

TmuxServer::TmuxServer(Locale locale) : socket_(freshSocketName()) {
    prefix_ = locale == Locale::Utf8 ? "env -u TMUX LANG=C.UTF-8 LC_ALL=C.UTF-8 tmux -u" : "env -u TMUX tmux";
    prefix_ += " -f /dev/null -L " + socket_ + " ";
}

// tmux leaves its socket behind when its server is killed: the test that
// made the server removes it, so that no run leaves anything in the
// system's temporary directory.
TmuxServer::~TmuxServer() {
    run("kill-server");
    const char* const directory = std::getenv("TMUX_TMPDIR");
    const std::string base = directory && *directory ? directory : "/tmp";
    ::unlink((base + "/tmux-" + std::to_string(::getuid()) + "/" + socket_).c_str());
}

CommandResult TmuxServer::run(const std::string& arguments) const {
    return runShellCommand(prefix_ + arguments + " 2>&1");
}

}  // namespace arecon::testing
