// Locks taken by another process, as a tosser would take them. fcntl locks
// belong to a process, so only another one can show whether this one's
// locks keep a writer out, or whether a writer's keep this one out.
#pragma once

#include <sys/types.h>

#include <string>

namespace arecon::testing {

enum class LockKind {
    fcntlWrite,
    fcntlWriteFromTheEnd,  // as a writer that appends takes it: the end onwards
    fcntlRead,
    flockExclusive,
    flockShared,
};

// For failure messages.
const char* lockKindName(LockKind kind);

// Whether another process, trying without waiting as a tosser would, gets
// the lock. Throws when that process cannot open path at all, so that a
// missing file does not pass for a refused lock.
bool anotherProcessGets(const std::string& path, LockKind kind);

// Another process that holds path locked until it is let go.
class LockingProcess {
public:
    LockingProcess(const std::string& path, LockKind kind);
    LockingProcess(const LockingProcess&) = delete;
    LockingProcess& operator=(const LockingProcess&) = delete;
    ~LockingProcess();

    // Whether the process got its lock; it holds it until letGo().
    bool locked() const { return locked_; }
    void letGo();

private:
    int release_ = -1;
    pid_t pid_ = -1;
    bool locked_ = false;
};

}  // namespace arecon::testing
