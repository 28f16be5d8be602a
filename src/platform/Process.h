#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "app/Host.h"

// Between the program's entry, which both platforms share, and each platform's process.
namespace quest {

/// Runs the viewer with the arguments after the program's name, and gives the exit code.
int runViewer(const std::vector<std::string>& arguments);

// Each platform supplies the rest.

/// The folder of the running executable.
std::string moduleFolder();

std::string defaultDataFolder();

/// The manifest of the OpenXR runtime that the loader would use; empty when none is set.
std::string activeXrRuntimePath();

/// From now on Ctrl+C and its kin set `quitRequested`, which must live as long as the process.
void watchForQuit(std::atomic<bool>& quitRequested);

Host makeHost();

} // namespace quest
