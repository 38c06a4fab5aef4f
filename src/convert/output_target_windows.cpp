// The Windows build's rules: no links are followed by the program itself,
// the names of devices hold in every folder, and the output's folder is
// held open from the walk on, so that no one renames or removes it while
// the run goes on. The target and its folder are judged again right before
// the rename, as the rename will reach them: by the path.
#include "convert/output_target.h"
#include "util/open_file.h"
#include "util/path.h"
#include "util/system_path_windows.h"
#include "util/windows_api.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>

namespace arecon {

namespace {

Error openNul(const std::string& path, UniqueFd& fd) {
    const HANDLE nul = ::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    if (nul == INVALID_HANDLE_VALUE)
        return lastWindowsError(path);
    fd.reset(::_open_osfhandle(reinterpret_cast<intptr_t>(nul), _O_WRONLY | _O_BINARY));
    if (fd)
        return {};
    ::CloseHandle(nul);
    return systemError(EMFILE, path);
}

// What stands at a name, without reading or writing it and without
// keeping anyone out: access to its attributes alone takes no part in the
// share modes, so a viewer that lets no writer in is no obstacle here.
struct AtName {
    Error error;  // ENOENT when nothing is there
    bool folder = false;
    bool disk = true;  // a file or folder of a volume, not a device or pipe
    bool readOnly = false;
    FileIdentity identity;
};

AtName lookAt(const std::string& path) {
    AtName at;
    const HANDLE handle = ::CreateFileW(systemPath(path).c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        at.error = lastWindowsError(path);
        return at;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    at.disk = ::GetFileType(handle) == FILE_TYPE_DISK;
    if (at.disk && ::GetFileInformationByHandle(handle, &information)) {
        at.folder = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        at.readOnly = (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    }
    at.identity = identityOfHandle(handle);
    ::CloseHandle(handle);
    return at;
}

const RunInput* inputWithIdentity(const FileIdentity& identity, std::span<const RunInput> inputs) {
    if (identity == FileIdentity{})
        return nullptr;
    const auto input =
        std::find_if(inputs.begin(), inputs.end(), [&](const RunInput& run) { return run.identity == identity; });
    return input != inputs.end() ? &*input : nullptr;
}

// The input that `path` names by its name, in any case: whatever file is
// there now, the tosser reads it by that name on its next run.
const RunInput* inputNamedBy(const std::string& path, std::span<const RunInput> inputs) {
    const std::wstring target = wideName(absolutePath(path));
    for (const RunInput& input : inputs) {
        if (input.path.empty())
            continue;
        const std::wstring named = wideName(absolutePath(input.path));
        if (::CompareStringOrdinal(target.c_str(), static_cast<int>(target.size()), named.c_str(),
                                   static_cast<int>(named.size()), TRUE) == CSTR_EQUAL)
            return &input;
    }
    return nullptr;
}

// The target's name, its kind, whether it is an input, and whether the
// user made it read-only. Nothing is opened for writing: an output that
// stays as it is needs only to be read, and one that another program
// holds open is found so at the rename.
Error judgeExisting(const std::string& path, std::span<const RunInput> inputs) {
    if (const RunInput* input = inputNamedBy(path, inputs))
        return refused(Refusal::inputFile, input->name);
    const AtName at = lookAt(path);
    if (at.error)
        return at.error.is(ENOENT) ? Error{} : at.error;
    if (at.folder)
        return systemError(EISDIR, path);
    if (!at.disk)
        return refused(Refusal::notRegularFile, path);
    if (const RunInput* input = inputWithIdentity(at.identity, inputs))
        return refused(Refusal::inputFile, input->name);
    if (at.readOnly)
        return refused(Refusal::readOnly, path);
    return {};
}

// The folder as it is held: reading its list is a use that keeps out
// whoever would rename or delete it, while other runs and programs may
// still look into it and add or remove files in it.
Error holdFolder(const std::string& folder, const std::string& path, UniqueFd& held) {
    const HANDLE handle =
        ::CreateFileW(systemPath(folder).c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // Held by another program in a way that lets no reader in: the
        // folder is still there, only not held.
        if (error == ERROR_SHARING_VIOLATION)
            return {};
        return windowsError(error, path);
    }
    held.reset(::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY));
    if (held)
        return {};
    ::CloseHandle(handle);
    return systemError(EMFILE, path);
}

std::string folderOf(const std::string& path) {
    const std::string folder = directoryOf(absolutePath(path));
    return folder.empty() ? std::string(".") : folder;
}

}  // namespace

// The rule concerns links in shared directories of POSIX systems; the
// path is opened as it is.
Result<WalkedPath> walkOutputPath(const std::string& path) {
    Result<WalkedPath> walked = walkPath(path, {});
    if (!walked)
        return walked.error();
    if (holdsStreamColon(path))
        return refused(Refusal::unrepresentableName, path);
    if (Error error = holdFolder(folderOf(path), path, walked->directory))
        return error;
    return walked;
}

// Between the open and the rename the folder may have become a link to
// another one (the tosser's), or an input may have been renamed into the
// target's place: the rename, which goes by the path, would then replace
// an input. The name, the file at it and its folder are judged once more.
Error judgeReplacement(const WalkedPath& target, std::span<const RunInput> inputs) {
    if (const RunInput* input = inputNamedBy(target.path, inputs))
        return refused(Refusal::inputFile, input->name);
    const AtName at = lookAt(target.path);
    if (!at.error)
        if (const RunInput* input = inputWithIdentity(at.identity, inputs))
            return refused(Refusal::inputFile, input->name);
    if (!target.directory)
        return {};
    const FileIdentity held = identityOfHandle(reinterpret_cast<HANDLE>(::_get_osfhandle(target.directory.get())));
    const AtName folder = lookAt(folderOf(target.path));
    if (held != FileIdentity{} && (folder.error || folder.identity != held))
        return systemError(EXDEV, target.path);
    return {};
}

Result<OutputTarget> chooseOutputTarget(const std::string& path, std::span<const RunInput> inputs) {
    if (path.empty())
        return systemError(ENOENT, path);
    switch (deviceNameOf(path)) {
    case DeviceName::other: return refused(Refusal::notRegularFile, path);
    case DeviceName::nul: {
        UniqueFd nul;
        if (Error error = openNul(path, nul))
            return error;
        return OutputTarget(StreamTarget{StreamTarget::Stream::nullDevice, std::move(nul)});
    }
    case DeviceName::none: break;
    }
    Result<WalkedPath> walked = walkOutputPath(path);
    if (!walked)
        return walked.error();
    if (Error error = judgeExisting(path, inputs))
        return error;
    return OutputTarget(std::move(*walked));
}

}  // namespace arecon
