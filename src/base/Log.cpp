/*
 * Formats a message once, writes it to standard error, then, while a log file is open, to that
 * file with a time and a level letter. The public logging functions differ only in the level they
 * hand to one shared writer. The file stream sits beside its mutex in one object made at first
 * use, and both the writer and setLogFile hold that mutex while they touch it.
 */
#include "base/Log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>

#include "base/Clock.h"
#include "base/Files.h"
#include "base/Mutex.h"

namespace mrd {
namespace {

struct LogFile {
    Mutex mutex;
    std::ofstream stream;
};

// Never destroyed: a detached thread may still log while the process ends.
LogFile& logFile() {
    static auto* const file = new LogFile;
    return *file;
}

std::string timeStamp() {
    using namespace std::chrono;
    const auto now = system_clock::now().time_since_epoch();
    const std::time_t wholeSeconds = duration_cast<seconds>(now).count();
    // When localTime gives no value the stamp reads 00:00:00, and the message is still logged.
    const std::tm time = localTime(wholeSeconds).value_or(std::tm{});
    return format("%02d:%02d:%02d.%03d", time.tm_hour, time.tm_min, time.tm_sec,
                  int(duration_cast<milliseconds>(now).count() % 1000));
}

// Formatting may use up `arguments`, so a caller can do nothing with them afterwards but va_end.
MRD_PRINTF(2, 0) void write(LogLevel level, const char* pattern, va_list arguments) {
    const bool warning = level == LogLevel::Warning;
    const bool error = level == LogLevel::Error;
    const std::string line = formatList(pattern, arguments) + '\n';

    // One write, so that the lines of different threads don't mix.
    const std::string console = (error ? "error: " : warning ? "warning: " : "") + line;
    std::fwrite(console.data(), 1, console.size(), stderr);
    std::fflush(stderr);

    LogFile& file = logFile();
    const std::lock_guard lock(file.mutex);
    if (!file.stream.is_open()) return;
    // Until its error state is cleared, a failed stream ignores whatever is inserted.
    file.stream.clear(); // a disk that was full may have room again
    file.stream << timeStamp() << (error ? " E " : warning ? " W " : " I ") << line << std::flush;
}

} // namespace

void logMessage(LogLevel level, const char* pattern, ...) {
    va_list arguments;
    va_start(arguments, pattern);
    write(level, pattern, arguments);
    va_end(arguments);
}

void logInfo(const char* pattern, ...) {
    va_list arguments;
    va_start(arguments, pattern);
    write(LogLevel::Info, pattern, arguments);
    va_end(arguments);
}

void logWarning(const char* pattern, ...) {
    va_list arguments;
    va_start(arguments, pattern);
    write(LogLevel::Warning, pattern, arguments);
    va_end(arguments);
}

void logError(const char* pattern, ...) {
    va_list arguments;
    va_start(arguments, pattern);
    write(LogLevel::Error, pattern, arguments);
    va_end(arguments);
}

void setLogFile(const std::string& path) {
    LogFile& file = logFile();
    const std::lock_guard lock(file.mutex);
    // Closing a stream that isn't open sets its fail bit, which a successful open clears again.
    file.stream.close();
    if (!path.empty()) file.stream.open(toPath(path), std::ios::app);
}

} // namespace mrd
