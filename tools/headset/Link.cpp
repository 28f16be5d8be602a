/*
 * Carries text between the process and its driver over a loopback TCP socket, with lines ended by
 * a newline on the way in. Link::connect must succeed before anything is sent or read, as both use
 * the socket unchecked. Each result passes through transferred, which turns an interruption into
 * zero bytes, so that the loops try again, and ends the process on a closed or failed connection.
 */
#include "headset/Link.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace headset {
namespace {

#ifdef _WIN32
constexpr int kSendFlags = 0;

bool startSockets() {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

bool interrupted() {
    return false;
}
#else
// Without this flag, sending to a closed connection raises SIGPIPE, which by default kills the
// process before transferred can print its message.
constexpr int kSendFlags = MSG_NOSIGNAL;

bool startSockets() {
    return true;
}

bool interrupted() {
    return errno == EINTR;
}
#endif

/// The bytes that a send or a receive moved.
size_t transferred(int64_t result) {
    constexpr int kDriverGoneExitCode = 70;
    if (result > 0) return size_t(result);
    if (result < 0 && interrupted()) return 0;
    std::fputs("The simulated headset has lost its driver.\n", stderr);
    std::_Exit(kDriverGoneExitCode);
}

} // namespace

bool Link::connect() {
    const char* port = std::getenv("MERIDEL_HEADSET_PORT");
    if (!port || !startSockets()) return false;

    sockaddr_in address{.sin_family = AF_INET, .sin_port = htons(uint16_t(std::atoi(port)))};
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const auto handle = ::socket(AF_INET, SOCK_STREAM, 0);
    if (::connect(handle, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return false;

    const int on = 1;
    setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    socket_ = handle;
    return true;
}

void Link::send(std::string_view bytes) {
    while (!bytes.empty()) {
        // A send may take only part of the bytes; the rest goes round again.
        bytes.remove_prefix(transferred(::send(*socket_, bytes.data(), bytes.size(), kSendFlags)));
    }
}

std::string Link::readLine() {
    size_t end;
    while ((end = received_.find('\n')) == std::string::npos) {
        char bytes[4096];
        received_.append(bytes, transferred(recv(*socket_, bytes, sizeof bytes, 0)));
    }
    std::string line = received_.substr(0, end);
    // Bytes behind the newline stay for the next call: after "a\nb", this returns "a" and keeps
    // "b".
    received_.erase(0, end + 1);
    return line;
}

} // namespace headset
