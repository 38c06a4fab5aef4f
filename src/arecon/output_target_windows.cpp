// The Windows build's rules: no links are followed by the program itself,
// and the names of devices hold in every folder.
#include "arecon/output_target.h"

#include "util/file_identity_windows.h"
#include "util/open_file.h"
#include "util/windows_error.h"
#include "util/windows_text.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cwctype>
#include <filesystem>

namespace arecon {

namespace {

namespace fs = std::filesystem;

// CON, AUX, COM1 and their kind are devices in every folder, whatever the
// extension: "C:\out\con.ctl" is the console. NUL is named by users who
// want no output file at all; every other device is refused unopened, as
// opening a serial port or a printer could wait or do harm.
enum class DeviceName { none, nul, other };

DeviceName deviceNameOf(const fs::path& path) {
    if (path.native().starts_with(L"\\\\.\\")) {
        const std::wstring rest = path.native().substr(4);
        return ::CompareStringOrdinal(rest.c_str(), -1, L"NUL", -1, TRUE) == CSTR_EQUAL ? DeviceName::nul
                                                                                          : DeviceName::other;
    }
    std::wstring base = path.filename().native();
    base = base.substr(0, base.find(L'.'));
    while (!base.empty() && (base.back() == L' ')) base.pop_back();
    for (wchar_t& c : base) c = static_cast<wchar_t>(std::towupper(c));
    if (base == L"NUL") return DeviceName::nul;
    for (const wchar_t* device : {L"CON", L"PRN", L"AUX", L"CONIN$", L"CONOUT$"})
        if (base == device) return DeviceName::other;
    if (base.size() == 4 && (base.starts_with(L"COM") || base.starts_with(L"LPT")) && base[3] >= L'0' &&
        base[3] <= L'9')
        return DeviceName::other;
    return DeviceName::none;
}

bool hasAttribute(const std::string& name, DWORD attribute) {
    const DWORD attributes = ::GetFileAttributesW(wideName(name).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & attribute) != 0;
}

Error openNul(const std::string& path, UniqueFd& fd) {
    const HANDLE nul = ::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (nul == INVALID_HANDLE_VALUE) return lastWindowsError(path);
    fd.reset(::_open_osfhandle(reinterpret_cast<intptr_t>(nul), _O_WRONLY | _O_BINARY));
    if (fd) return {};
    ::CloseHandle(nul);
    return systemError(EMFILE, path);
}

// Opening the target as the replacement will need it, without changing
// it, tells whether it exists, whether it is a file at all, whether the
// user made it read-only, and whether another program holds it open in a
// way that keeps the rename out. The open alone does not tell read-only
// where the file system grants everything to an administrator (or to root
// under Wine).
Error judgeExisting(const std::string& path, std::span<const RunInput> inputs) {
    const Result<OpenFile> probe = openRegularFile(path, OpenFor::writing);
    if (!probe) {
        const Error error = probe.error();
        if (error.is(EISDIR) || error.is(Refusal::notRegularFile)) return error;
        if (hasAttribute(path, FILE_ATTRIBUTE_READONLY)) return refused(Refusal::readOnly, path);
        return error.is(ENOENT) ? Error{} : error;
    }
    const FileIdentity identity = identityOfHandle(reinterpret_cast<HANDLE>(::_get_osfhandle(probe->fd.get())));
    const auto input = std::find_if(inputs.begin(), inputs.end(),
                                    [&](const RunInput& run) { return run.identity == identity; });
    if (identity != FileIdentity{} && input != inputs.end()) return refused(Refusal::inputFile, input->name);
    if (hasAttribute(path, FILE_ATTRIBUTE_READONLY)) return refused(Refusal::readOnly, path);
    return {};
}

}  // namespace

// The rule concerns links in shared directories of POSIX systems; the
// path is opened as it is.
Result<WalkedPath> walkOutputPath(const std::string& path) { return walkPath(path, {}); }

// Windows holds an input open against renames while it is read; the
// open-time judgement stands.
Error judgeReplacement(const WalkedPath&, std::span<const RunInput>) { return {}; }

Result<OutputTarget> chooseOutputTarget(const std::string& path, std::span<const RunInput> inputs) {
    if (path.empty()) return systemError(ENOENT, path);
    switch (deviceNameOf(fs::path(wideName(path)))) {
    case DeviceName::other: return refused(Refusal::notRegularFile, path);
    case DeviceName::nul: {
        UniqueFd nul;
        if (Error error = openNul(path, nul)) return error;
        return OutputTarget(StreamTarget{StreamTarget::Stream::nullDevice, std::move(nul)});
    }
    case DeviceName::none: break;
    }
    Result<WalkedPath> walked = walkOutputPath(path);
    if (!walked) return walked.error();
    if (Error error = judgeExisting(path, inputs)) return error;
    return OutputTarget(std::move(*walked));
}

}  // namespace arecon
