#include "arecon/driver.h"
#include "util/path.h"
#include "util/windows_text.h"

#include <windows.h>

namespace arecon {

std::string executableDirectory() {
    // Long paths are allowed by the system; the buffer grows until the
    // whole name fits.
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        if (n < buffer.size()) {
            buffer.resize(n);
            return directoryOf(narrowName(buffer));
        }
        if (buffer.size() >= 32768) return {};
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace arecon
