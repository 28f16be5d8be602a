#include <windows.h>

#include <algorithm>

#include "base/Files.h"

namespace mrd {
namespace {

// As much as one ReadFile call takes.
constexpr size_t kMostPerRead = size_t(1) << 30;

HANDLE handleOf(intptr_t value) {
    return reinterpret_cast<HANDLE>(value);
}

} // namespace

// CreateFileW opens a pipe or a device put in the file's place without waiting, so it is the type
// and the attributes of what was opened that tell a file.
InputFile::InputFile(const std::string& path) {
    const HANDLE handle = CreateFileW(toPath(path).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return;
    BY_HANDLE_FILE_INFORMATION info{};
    constexpr DWORD kNotAFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE;
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & kNotAFile)) {
        CloseHandle(handle);
        return;
    }
    handle_ = reinterpret_cast<intptr_t>(handle);
    size_ = uint64_t(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
}

InputFile::~InputFile() {
    if (isOpen()) CloseHandle(handleOf(handle_));
}

std::optional<size_t> InputFile::read(uint64_t offset, void* into, size_t count) {
    if (!isOpen()) return std::nullopt;
    size_t done = 0;
    while (done < count) {
        const uint64_t at = offset + done;
        OVERLAPPED place{};
        place.Offset = DWORD(at);
        place.OffsetHigh = DWORD(at >> 32);
        DWORD got = 0;
        const DWORD ask = DWORD(std::min(count - done, kMostPerRead));
        if (!ReadFile(handleOf(handle_), static_cast<char*>(into) + done, ask, &got, &place)) {
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            return std::nullopt;
        }
        if (got == 0) break;
        done += got;
    }
    return done;
}

} // namespace mrd
