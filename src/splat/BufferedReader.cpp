#include "splat/BufferedReader.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <cstring>
#include <thread>

#include "base/LargeBlocks.h"
#include "base/Mutex.h"
#include "base/Parallel.h"

namespace mrd {
namespace {

// For the header, and for what is skipped.
constexpr size_t kBufferBytes = 64 << 10;

// The rows that a thread reads at a time: few enough to stay in its cache.
constexpr size_t kBlockBytes = 512 << 10;

// Whose turn it is to read. From memory a block takes less time to read than the kernel takes to
// put a waiting thread to sleep and wake it again, under Wine many times less, so the threads look
// out for their turn while the read under way is that young. From a drive a block takes
// milliseconds, and they sleep once it has taken longer, leaving the cores to the compositor.
class Turn {
public:
    void lock() {
        while (!mutex_.try_lock()) {
            if (now() - takenAt_ > kWakeTime.count()) {
                mutex_.lock();
                break;
            }
            std::this_thread::yield();
        }
        takenAt_ = now();
    }
    void unlock() { mutex_.unlock(); }

private:
    using Clock = std::chrono::steady_clock;

    // A wake and a sleep took 95 us under Wine and 17 us on Linux, on a loaded machine.
    static constexpr Clock::duration kWakeTime = std::chrono::microseconds(100);

    static Clock::rep now() { return Clock::now().time_since_epoch().count(); }

    Mutex mutex_;
    std::atomic<Clock::rep> takenAt_ = now(); // when the read under way began
};

} // namespace

ByteSource ByteSource::fromMemory(std::span<const uint8_t> bytes) {
    return {.read =
                [rest = bytes](std::span<uint8_t> into) mutable {
                    const size_t size = std::min(into.size(), rest.size());
                    std::copy_n(rest.begin(), size, into.begin());
                    rest = rest.subspan(size);
                    return size;
                },
            .size = bytes.size()};
}

BufferedReader::BufferedReader(const ByteSource& source)
    : source_(source),
      remaining_(source.size),
      buffer_(std::min<uint64_t>(source.size, kBufferBytes)) {}

bool BufferedReader::readLine(std::string& line) {
    line.clear();
    while (const uint8_t* byte = take(1)) {
        if (*byte == '\n') {
            if (line.ends_with('\r')) line.pop_back();
            return true;
        }
        if (line.size() == kMaxLineBytes) return false;
        line += char(*byte);
    }
    return false;
}

const uint8_t* BufferedReader::take(size_t n) {
    if (n > buffer_.size() || n > remaining_) return nullptr;
    if (filled_ - pos_ < n) {
        filled_ -= pos_;
        std::memmove(buffer_.data(), buffer_.data() + pos_, filled_);
        pos_ = 0;
        while (filled_ < n) {
            const size_t got = source_.read(std::span(buffer_).subspan(filled_));
            if (got == 0) return nullptr;
            filled_ += got;
        }
    }
    remaining_ -= n;
    pos_ += n;
    return buffer_.data() + pos_ - n;
}

bool BufferedReader::skip(uint64_t n) {
    while (n > 0) {
        const size_t piece = std::min<uint64_t>(n, kBufferBytes);
        if (!take(piece)) return false;
        n -= piece;
    }
    return true;
}

// What isn't buffered already goes from the source straight to its destination.
bool BufferedReader::read(std::span<uint8_t> bytes) {
    if (bytes.size() > remaining_) return false;
    remaining_ -= bytes.size();
    size_t done = std::min(bytes.size(), filled_ - pos_);
    std::copy_n(buffer_.data() + pos_, done, bytes.data());
    pos_ += done;
    while (done < bytes.size()) {
        const size_t got = source_.read(bytes.subspan(done));
        if (got == 0) return false;
        done += got;
    }
    return true;
}

// The threads take turns to read a block, and each decodes its own while that is in its cache.
// The source is still read in order, as a disk likes it.
bool BufferedReader::readBlocks(const PlyElement& element, const BlockDecoder& decode) {
    assert(element.rowSize > 0);
    if (element.count == 0) return true;
    const uint64_t blockRows =
        std::clamp<uint64_t>(kBlockBytes / element.rowSize, 1, element.count);
    const size_t blockBytes = blockRows * element.rowSize;
    const uint64_t threads = std::min<uint64_t>(element.count / blockRows,
                                                std::max(std::thread::hardware_concurrency(), 1u));
    LargeArray<uint8_t> blocks(threads * blockBytes);
    Turn turn;
    uint64_t nextRow = 0;
    bool intact = true;
    parallelFor(threads, 1, [&](size_t thread, size_t) {
        const std::span block = std::span(blocks).subspan(thread * blockBytes, blockBytes);
        for (;;) {
            std::unique_lock lock(turn);
            if (!intact || nextRow == element.count) return;
            const uint64_t firstRow = nextRow;
            const uint64_t rows = std::min(blockRows, element.count - firstRow);
            nextRow += rows;
            intact = read(block.first(rows * element.rowSize));
            if (!intact) return;
            lock.unlock();
            decode(firstRow, firstRow + rows, block.data());
        }
    });
    return intact;
}

} // namespace mrd
