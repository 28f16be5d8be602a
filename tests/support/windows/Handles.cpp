/*
 * Lists the handles and threads that this process holds, grouped under names that can be compared
 * between two moments. Handles are found by trying each possible value in forEachHandle, which
 * openHandles uses to count them and heldHandles to name them through typeOf. Threads come from a
 * system snapshot, and startOf names each by its start address. A name that can't be found out
 * becomes "unknown", so its handle or thread is still counted.
 */
#include <windows.h>
// After windows.h:
#include <tlhelp32.h>
#include <winternl.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <string>

#include "support/Handles.h"

namespace mrd::test {
namespace {

// Wine's GetProcessHandleCount gives 0. Handles are small multiples of 4, and are used again.
constexpr uintptr_t kHandleStep = 4, kHandleLimit = 1 << 15;

// GetHandleInformation fails for a value that isn't an open handle, so only open ones reach the
// visitor. The values tried are 4, 8 and so on up to 32764.
template <class Visit>
void forEachHandle(Visit visit) {
    for (uintptr_t value = kHandleStep; value < kHandleLimit; value += kHandleStep) {
        DWORD flags;
        const auto handle = reinterpret_cast<HANDLE>(value);
        if (GetHandleInformation(handle, &flags)) visit(handle);
    }
}

// The first call only measures and the second converts. The length is given in characters, so the
// text needs no terminator, and a failed or empty conversion gives an empty string.
std::string narrow(const wchar_t* text, size_t length) {
    std::string out;
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text, int(length), nullptr, 0, nullptr, nullptr);
    out.resize(size_t(std::max(size, 0)));
    WideCharToMultiByte(CP_UTF8, 0, text, int(length), out.data(), size, nullptr, nullptr);
    return out;
}

std::string typeOf(HANDLE handle) {
    alignas(PUBLIC_OBJECT_TYPE_INFORMATION) std::array<unsigned char, 1024> buffer{};
    ULONG length = 0;
    if (NtQueryObject(handle, ObjectTypeInformation, buffer.data(), ULONG(buffer.size()), &length) <
        0) {
        return "unknown";
    }
    const auto* type = reinterpret_cast<const PUBLIC_OBJECT_TYPE_INFORMATION*>(buffer.data());
    // TypeName.Length is in bytes, hence the division. The name is copied out here because the
    // buffer is used again for a key's path.
    std::string name = narrow(type->TypeName.Buffer, type->TypeName.Length / sizeof(wchar_t));
    // Only a file on a drive has a path that can be asked for without blocking on a pipe.
    if (name == "File" && GetFileType(handle) == FILE_TYPE_DISK) {
        std::array<wchar_t, MAX_PATH> path{};
        const DWORD size = GetFinalPathNameByHandleW(handle, path.data(), DWORD(path.size()), 0);
        // For a path that doesn't fit, the call returns the size it would need, so only a smaller
        // result means that the array holds a path. Otherwise the name stays "File".
        if (size > 0 && size < path.size()) name += " " + narrow(path.data(), size);
    }
    // A registry key is told by its path, which the system's libraries open once on first use.
    if (name == "Key" && NtQueryObject(handle, ObjectNameInformation, buffer.data(),
                                       ULONG(buffer.size()), &length) >= 0) {
        const auto* key = reinterpret_cast<const OBJECT_NAME_INFORMATION*>(buffer.data());
        name += " " + narrow(key->Name.Buffer, key->Name.Length / sizeof(wchar_t));
    }
    return name;
}

std::string startOf(DWORD threadId) {
    HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, threadId);
    if (!thread) return "unknown";
    void* start = nullptr;
    const NTSTATUS status = NtQueryInformationThread(thread, ThreadQuerySetWin32StartAddress,
                                                     &start, sizeof start, nullptr);
    CloseHandle(thread);
    if (status < 0 || !start) return "unknown";
    HMODULE module = nullptr;
    // The address lies inside the module, not at its start, which is what the first flag allows.
    // The second leaves the reference count alone, so there is nothing to release.
    if (!GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCWSTR>(start), &module)) {
        return "unknown";
    }
    std::array<wchar_t, MAX_PATH> path{};
    const DWORD length = GetModuleFileNameW(module, path.data(), DWORD(path.size()));
    const wchar_t* name = std::wcsrchr(path.data(), L'\\');
    name = name ? name + 1 : path.data();
    // A module handle is its base address. The offset is thus the same wherever the module is
    // loaded: base 0x10000 and start 0x11a40 give "+0x1a40".
    const auto offset = uintptr_t(start) - uintptr_t(module);
    char hex[24];
    std::snprintf(hex, sizeof hex, "+0x%llx", static_cast<unsigned long long>(offset));
    // If the module's name can't be read, the length is multiplied by 0 and the offset stands
    // alone.
    return narrow(name, std::wcslen(name) * (length > 0)) + hex;
}

} // namespace

int openHandles() {
    int count = 0;
    forEachHandle([&](HANDLE) { ++count; });
    return count;
}

Holdings heldHandles() {
    Holdings held;
    forEachHandle([&](HANDLE handle) { held[typeOf(handle)] += 1; });
    return held;
}

Holdings heldThreads() {
    Holdings held;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return held;
    // Thread32First fails unless dwSize is set.
    THREADENTRY32 entry{.dwSize = sizeof entry};
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        // The snapshot holds the threads of the whole system, whatever process id is passed to it.
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) {
            held[startOf(entry.th32ThreadID)] += 1;
        }
    }
    CloseHandle(snapshot);
    return held;
}

} // namespace mrd::test
