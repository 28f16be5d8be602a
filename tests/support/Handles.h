#pragma once

#include <map>
#include <string>

namespace mrd::test {

/// How many handles (on Linux, file descriptors) this process holds open.
int openHandles();

/// What is held, by kind, so that a count that grew can be told apart: each kind with how many.
using Holdings = std::map<std::string, int>;

/// The open handles by their type (on Linux, by what each descriptor is: a file's path, or the
/// kind of a socket, pipe or other object), a file's path on Windows too.
Holdings heldHandles();

/// The threads by where they started (on Windows the module and offset of the start routine;
/// on Linux, which doesn't keep that, the thread's name).
Holdings heldThreads();

} // namespace mrd::test
