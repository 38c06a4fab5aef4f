// The C library's narrow arguments and environment are in the ANSI code
// page, which cannot hold every name; the wide ones the system keeps can.
#include "util/process_text.h"
#include "util/windows_api.h"

#include <windows.h>
// After windows.h, whose names it uses.
#include <shellapi.h>

#include <cwchar>
#include <memory>

namespace arecon {

std::vector<std::string> programArguments(int argc, char** argv) {
    int count = 0;
    const std::unique_ptr<LPWSTR, decltype(&::LocalFree)> wide(::CommandLineToArgvW(::GetCommandLineW(), &count),
                                                               &::LocalFree);
    if (!wide || count != argc)
        return {argv, argv + argc};
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i)
        arguments.push_back(narrowName(wide.get()[i]));
    return arguments;
}

std::optional<std::string> environmentValue(const char* name) {
    const std::wstring wideVariable = wideName(name);
    const DWORD size = ::GetEnvironmentVariableW(wideVariable.c_str(), nullptr, 0);
    if (size == 0)
        return std::nullopt;
    std::wstring value(size, L'\0');
    const DWORD length = ::GetEnvironmentVariableW(wideVariable.c_str(), value.data(), size);
    if (length >= size)
        return std::nullopt;
    value.resize(length);
    // cmd.exe keeps the quotes of `set IMAIL="C:\My Fido\IMAIL"` in the
    // value; no name of Windows holds a '"', so a pair around it is taken
    // for quoting.
    if (value.size() >= 2 && value.front() == L'"' && value.back() == L'"')
        value = value.substr(1, value.size() - 2);
    return narrowName(value);
}

}  // namespace arecon
