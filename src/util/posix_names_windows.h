// Read before every source of the Windows build: the POSIX names the shared
// sources use that the Windows C library lacks or spells differently.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

// A descriptor not inherited by child processes is what O_CLOEXEC asks for.
// Every file the shared sources open is read as bytes, never as text with
// its line ends translated.
#ifndef O_CLOEXEC
#define O_CLOEXEC (_O_NOINHERIT | _O_BINARY)
#endif

// Opening never waits on this system, and no file becomes a controlling
// terminal.
#ifndef O_NONBLOCK
#define O_NONBLOCK 0
#endif
#ifndef O_NOCTTY
#define O_NOCTTY 0
#endif

// The program follows no symbolic links of its own on Windows: asking after
// a name is asking after what it names.
inline int lstat(const char* path, struct stat* status) { return stat(path, status); }
