// The ending events of a Windows console program are its control events;
// the system calls the handler on a new thread, so the handler takes the
// lock the run holds around its own steps, undoes what is registered and
// ends the process while still holding it.
#include "util/console_control_windows.h"
#include "util/interrupt_cleanup.h"
#include "util/system_path_windows.h"
#include "util/windows_api.h"
#include "util/work_thread.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace arecon {

namespace {

// The process's exit status after Ctrl-C, as the system's own handler
// would have ended it.
constexpr UINT controlCExit = 0xC000013A;

std::recursive_mutex& controlLock() {
    static std::recursive_mutex lock;
    return lock;
}

wchar_t removalBuffer[32768];
HANDLE removalHandle = INVALID_HANDLE_VALUE;
ConsoleRestore consoleRestore;
bool consoleRegistered = false;
int installedCount = 0;
char lineBuffer[256];
DWORD lineLength = 0;
char lineAfterReplaceBuffer[256];
DWORD lineAfterReplaceLength = 0;
bool outputInPlace = false;

void giveConsoleBack(bool interrupted) {
    if (!consoleRegistered)
        return;
    const ConsoleRestore& r = consoleRestore;
    if (interrupted && r.noticeLength > 0) {
        SMALL_RECT region{r.noticeAt.X, r.noticeAt.Y, static_cast<SHORT>(r.noticeAt.X + r.noticeLength - 1),
                          r.noticeAt.Y};
        ::WriteConsoleOutputW(r.console, r.notice.data(), COORD{static_cast<SHORT>(r.noticeLength), 1}, COORD{0, 0},
                              &region);
    }
    ::SetConsoleCursorPosition(r.console, r.position);
    ::SetConsoleCursorInfo(r.console, &r.cursor);
}

BOOL WINAPI endRun(DWORD event) {
    const bool interrupted = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT;
    if (!interrupted && event != CTRL_SHUTDOWN_EVENT)
        return FALSE;
    // Never released: the process ends with the lock held, so the run
    // cannot draw over what is given back here.
    controlLock().lock();
    // The system deletes a file marked through its handle when the process
    // ends and closes it.
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    const bool marked =
        removalHandle != INVALID_HANDLE_VALUE &&
        ::SetFileInformationByHandle(removalHandle, FileDispositionInfo, &disposition, sizeof disposition);
    if (!marked && removalBuffer[0] != L'\0')
        ::DeleteFileW(removalBuffer);
    const bool after = outputInPlace && lineAfterReplaceLength > 0;
    if (interrupted && !consoleRegistered && (after ? lineAfterReplaceLength : lineLength) > 0) {
        DWORD written = 0;
        ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), after ? lineAfterReplaceBuffer : lineBuffer,
                    after ? lineAfterReplaceLength : lineLength, &written, nullptr);
    }
    giveConsoleBack(interrupted);
    ::ExitProcess(controlCExit);
}

}  // namespace

ControlEventsDeferred::ControlEventsDeferred() {
    controlLock().lock();
}
ControlEventsDeferred::~ControlEventsDeferred() {
    controlLock().unlock();
}

InterruptCleanup::InterruptCleanup() {
    const ControlEventsDeferred deferred;
    // A console whose Ctrl-C was switched off for this process (start /b,
    // a parent that ignores it) keeps it so: only the handler is added.
    if (installedCount++ == 0)
        ::SetConsoleCtrlHandler(endRun, TRUE);
}

InterruptCleanup::~InterruptCleanup() {
    const ControlEventsDeferred deferred;
    if (--installedCount == 0)
        ::SetConsoleCtrlHandler(endRun, FALSE);
}

bool registerPendingRemoval(std::string_view path) {
    const std::wstring wide = systemPath(std::string(path));
    if (wide.empty() || wide.size() >= std::size(removalBuffer))
        return false;
    const ControlEventsDeferred deferred;
    std::memcpy(removalBuffer, wide.data(), wide.size() * sizeof(wchar_t));
    removalBuffer[wide.size()] = L'\0';
    return true;
}

void clearPendingRemoval() {
    const ControlEventsDeferred deferred;
    removalBuffer[0] = L'\0';
    removalHandle = INVALID_HANDLE_VALUE;
}

void registerPendingRemovalHandle(HANDLE handle) {
    const ControlEventsDeferred deferred;
    removalHandle = handle;
}

void registerInterruptLine(std::string_view line, std::string_view afterReplace) {
    const ControlEventsDeferred deferred;
    lineLength = static_cast<DWORD>(std::min(line.size(), sizeof lineBuffer));
    if (lineLength > 0)
        std::memcpy(lineBuffer, line.data(), lineLength);
    lineAfterReplaceLength = static_cast<DWORD>(std::min(afterReplace.size(), sizeof lineAfterReplaceBuffer));
    if (lineAfterReplaceLength > 0)
        std::memcpy(lineAfterReplaceBuffer, afterReplace.data(), lineAfterReplaceLength);
}

void noteOutputInPlace(bool inPlace) {
    const ControlEventsDeferred deferred;
    outputInPlace = inPlace;
}

// Windows has no signal for a file-size limit: a write past a quota fails
// by itself and is reported like any other.
void keepRunningPastFileSizeLimit() {}

// The console's control events arrive on a thread of the system's own,
// which takes the lock of the registrations: no work thread meets them.
std::jthread startWorkThread(std::function<void(std::stop_token)> work) {
    return std::jthread(std::move(work));
}

void registerConsoleRestore(const ConsoleRestore& restore) {
    const ControlEventsDeferred deferred;
    consoleRestore = restore;
    consoleRegistered = true;
}

void clearConsoleRestore() {
    const ControlEventsDeferred deferred;
    consoleRegistered = false;
}

}  // namespace arecon
