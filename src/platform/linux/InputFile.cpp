#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/Files.h"

namespace mrd {

// Without O_NONBLOCK the open of a FIFO waits for a writer, for ever if none comes; a regular file
// reads the same with it. O_NOCTTY keeps a terminal put in the file's place from becoming ours.
InputFile::InputFile(const std::string& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) return;
    struct stat status;
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return;
    }
    handle_ = descriptor;
    size_ = uint64_t(status.st_size);
}

InputFile::~InputFile() {
    if (isOpen()) ::close(int(handle_));
}

std::optional<size_t> InputFile::read(uint64_t offset, void* into, size_t count) {
    if (!isOpen()) return std::nullopt;
    size_t done = 0;
    while (done < count) {
        const ssize_t got = pread(int(handle_), static_cast<char*>(into) + done, count - done,
                                  off_t(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        done += size_t(got);
    }
    return done;
}

} // namespace mrd
