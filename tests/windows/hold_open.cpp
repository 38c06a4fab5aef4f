// Another program with a file open as it chooses: a viewer that lets only
// readers in, an editor that shares everything, a program that shares
// nothing. Opens FILE with ACCESS (r, w or rw) and SHARE (the letters r,
// w and d of the readers, writers and deleters it lets in, or - for none),
// says "held" on standard output, and keeps it open until RELEASE-FILE
// exists or a minute has passed.
#include <windows.h>

#include <cstdio>
#include <cwchar>

namespace {

bool has(const wchar_t* letters, wchar_t letter) {
    return std::wcschr(letters, letter) != nullptr;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 5) {
        std::fputs("usage: hold_open ACCESS SHARE FILE RELEASE-FILE\n", stderr);
        return 2;
    }
    const DWORD access = (has(argv[1], L'r') ? GENERIC_READ : 0) | (has(argv[1], L'w') ? GENERIC_WRITE : 0);
    const DWORD share = (has(argv[2], L'r') ? FILE_SHARE_READ : 0) | (has(argv[2], L'w') ? FILE_SHARE_WRITE : 0) |
                        (has(argv[2], L'd') ? FILE_SHARE_DELETE : 0);
    const HANDLE file = ::CreateFileW(argv[3], access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "hold_open: cannot open the file (error %lu)\n", ::GetLastError());
        return 1;
    }
    std::puts("held");
    std::fflush(stdout);
    for (int waited = 0; waited < 600 && ::GetFileAttributesW(argv[4]) == INVALID_FILE_ATTRIBUTES; ++waited)
        ::Sleep(100);
    ::CloseHandle(file);
    return 0;
}
