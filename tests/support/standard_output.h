// The test process's standard output sent elsewhere for as long as the
// object lives: the program writes there when the output path names it.
#pragma once

#include <fcntl.h>
#include <unistd.h>

namespace arecon::testing {

class StandardOutputTo {
public:
    explicit StandardOutputTo(int fd) { ::dup2(fd, STDOUT_FILENO); }
    explicit StandardOutputTo(const char* path) {
        const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::dup2(fd, STDOUT_FILENO);
            ::close(fd);
        }
    }
    StandardOutputTo(const StandardOutputTo&) = delete;
    StandardOutputTo& operator=(const StandardOutputTo&) = delete;
    ~StandardOutputTo() {
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
    }

private:
    int saved_ = ::dup(STDOUT_FILENO);
};

}  // namespace arecon::testing
