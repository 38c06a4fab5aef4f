// A tmux server of its own, ended with the test: its own socket, no user
// configuration, and never attached to a tmux the tests themselves run in.
#pragma once

#include "support/program_run.h"

#include <string>

namespace arecon::testing {

class TmuxServer {
public:
    enum class Locale {
        Inherited,  // the test's own locale
        Utf8,       // C.UTF-8 for the server and its panes, tmux told so
    };

    explicit TmuxServer(Locale locale = Locale::Inherited);
    TmuxServer(const TmuxServer&) = delete;
    TmuxServer& operator=(const TmuxServer&) = delete;
    ~TmuxServer();

    // One tmux command against this server; its standard error is part of
    // the output.
    CommandResult run(const std::string& arguments) const;

    // Waits until the pane has taken in all that was written to its
    // terminal so far: a program's last output is on the screen, however
    // long tmux took to read it. Whether it was, within a minute.
    bool settled(const std::string& target) const;

    // The name after -L that reaches this server.
    const std::string& socket() const { return socket_; }

private:
    std::string prefix_;
    std::string socket_;
};

inline bool tmuxAvailable() {
    return commandAvailable("tmux");
}

}  // namespace arecon::testing
