#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <thread>

#include "base/Files.h"
#include "support/TempFolder.h"

// A file read by name is read from what was opened: a FIFO that takes its place at any moment is
// refused, never waited on.
namespace mrd {
namespace {

using mrd::test::TempFolder;

constexpr int kReads = 3000;
// Far longer than the reads take; past it a read is waiting on a FIFO, and is let go.
constexpr auto kPatience = std::chrono::seconds(60);

TEST(LinuxInputFile, AFileSwappedForAFifoAtAnyMomentIsRefusedWithoutWaiting) {
    const TempFolder folder;
    const std::string file = folder.write("project.json", "{\"title\":\"Kitchen\"}");
    const std::string fifo = folder / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);

    std::atomic<bool> reading = true;
    std::atomic<int> swaps = 0;
    std::thread swapper([&] {
        while (reading) {
            swaps +=
                renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, fifo.c_str(), RENAME_EXCHANGE) == 0;
        }
    });
    int refused = 0;
    int read = 0;
    std::future<void> reads = std::async(std::launch::async, [&] {
        // On a busy machine the swapper may not run for a while: the reads begin once it has,
        // and go on until they have met both the file and the FIFO.
        while (swaps == 0 && reading)
            std::this_thread::yield();
        for (int i = 0; reading && (i < kReads || refused == 0 || read == 0); ++i) {
            std::string text;
            if (readFile(file, text, 1024)) {
                EXPECT_EQ(text, "{\"title\":\"Kitchen\"}");
                ++read;
            } else {
                ++refused;
            }
        }
    });
    const bool ended = reads.wait_for(kPatience) == std::future_status::ready;
    reading = false;
    swapper.join();
    if (!ended) {
        // Whichever name the FIFO has now, a writer that comes and goes lets the read end.
        while (reads.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            for (const std::string& name : {file, fifo}) {
                const int writer = ::open(name.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (writer >= 0) ::close(writer);
            }
        }
    }
    reads.get();
    EXPECT_TRUE(ended) << "a read waited on the FIFO";
    EXPECT_GT(swaps.load(), 0);
    EXPECT_GT(refused, 0) << "no read met the FIFO";
    EXPECT_GT(read, 0) << "no read met the file";
}

} // namespace
} // namespace mrd
