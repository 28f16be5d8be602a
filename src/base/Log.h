#pragma once

#include <string>

#include "base/Text.h"

// The program's one log. A message goes to standard error and, while a log file is open, to that
// file as a time-stamped line. Any thread may log at any time, even after main has returned.
namespace mrd {

enum class LogLevel { Info = 0, Warning = 1, Error = 2 };

/// Logs one message, given without a line break.
void logMessage(LogLevel level, const char* pattern, ...) MRD_PRINTF(2, 3);

/// logMessage at a fixed level.
void logInfo(const char* pattern, ...) MRD_PRINTF(1, 2);
void logWarning(const char* pattern, ...) MRD_PRINTF(1, 2);
void logError(const char* pattern, ...) MRD_PRINTF(1, 2);

/// Closes the open log file, then appends to the one at `path` unless that is empty. A file that
/// can't be opened leaves the log on standard error alone.
void setLogFile(const std::string& path);

} // namespace mrd
