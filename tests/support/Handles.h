#pragma once

namespace mrd::test {

/// How many handles (on Linux, file descriptors) this process holds open.
int openHandles();

} // namespace mrd::test
