/* Holds a Windows program run under Wine at its first write to a file
 * whose name ends in ".tmp" in the folder ARECON_HOLD_FOLDER names (as the
 * system resolves it): loaded into the run with LD_PRELOAD (Wine's file
 * writes are the process's own write calls), it makes the file "reached"
 * in the folder ARECON_HOLD_DIR names and waits, on an inotify watch of
 * that folder, until a file "release" is there. The test does what it
 * must while the run stands still with its temporary written to, then
 * lets it go on. The folder keeps Wine's own temporaries (its registry's,
 * written by its server, which may inherit the library) out of the hold.
 * Without both variables it does nothing. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/types.h>
#include <unistd.h>

static int held;

static int is_temporary(int fd, const char* folder) {
    char link[64], target[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (n < 4)
        return 0;
    target[n] = '\0';
    const size_t length = strlen(folder);
    return strncmp(target, folder, length) == 0 && target[length] == '/' && !strchr(target + length + 1, '/') &&
           strcmp(target + n - 4, ".tmp") == 0;
}

static void hold_at_temporary(int fd) {
    const char* folder = getenv("ARECON_HOLD_DIR");
    const char* watched = getenv("ARECON_HOLD_FOLDER");
    if (held || !folder || !watched || !is_temporary(fd, watched))
        return;
    held = 1;
    char reached[PATH_MAX], release[PATH_MAX];
    snprintf(reached, sizeof reached, "%s/reached", folder);
    snprintf(release, sizeof release, "%s/release", folder);
    /* Watched before "reached" is made, so that no release is missed. */
    const int watch = inotify_init1(IN_CLOEXEC);
    if (watch < 0 || inotify_add_watch(watch, folder, IN_CREATE | IN_MOVED_TO) < 0)
        abort();
    const int made = open(reached, O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (made < 0)
        abort();
    close(made);
    char events[4096];
    while (access(release, F_OK) != 0)
        if (read(watch, events, sizeof events) < 0)
            abort();
    close(watch);
}

ssize_t write(int fd, const void* bytes, size_t size) {
    static ssize_t (*next)(int, const void*, size_t);
    if (!next)
        next = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
    hold_at_temporary(fd);
    return next(fd, bytes, size);
}

ssize_t pwrite(int fd, const void* bytes, size_t size, off_t offset) {
    static ssize_t (*next)(int, const void*, size_t, off_t);
    if (!next)
        next = (ssize_t(*)(int, const void*, size_t, off_t))dlsym(RTLD_NEXT, "pwrite");
    hold_at_temporary(fd);
    return next(fd, bytes, size, offset);
}

ssize_t pwrite64(int fd, const void* bytes, size_t size, off_t offset) {
    static ssize_t (*next)(int, const void*, size_t, off_t);
    if (!next)
        next = (ssize_t(*)(int, const void*, size_t, off_t))dlsym(RTLD_NEXT, "pwrite64");
    hold_at_temporary(fd);
    return next(fd, bytes, size, offset);
}
