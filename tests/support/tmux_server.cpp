#include "support/tmux_server.h"

#include "support/wait_until.h"

#include <fcntl.h>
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

// A title the terminal is told after everything before it: the pane reads
// its terminal in order, so once it has the title, it has the rest. The
// title changes nothing on the screen.
bool TmuxServer::settled(const std::string& target) const {
    static std::atomic<int> marks{0};
    const std::string mark = "arecon-settled-" + std::to_string(++marks);
    const std::string tty = run("display -p -t " + target + " '#{pane_tty}'").trimmed();
    const int fd = ::open(tty.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const std::string title = "\x1b]2;" + mark + "\x1b\\";
    const bool told = ::write(fd, title.data(), title.size()) == static_cast<ssize_t>(title.size());
    ::close(fd);
    return told && waitUntil([&] { return run("display -p -t " + target + " '#{pane_title}'").trimmed() == mark; });
}

CommandResult TmuxServer::run(const std::string& arguments) const {
    return runShellCommand(prefix_ + arguments + " 2>&1");
}

}  // namespace arecon::testing
