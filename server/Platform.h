#pragma once

// What the service needs from its operating system beyond the HTTP library. The address code is
// shared over each platform's socket headers (posix/Sockets.h, win32/Sockets.h); the stop is one
// file per platform (StopSignalPosix.cpp, StopSignalWin32.cpp). CMake chooses.

#include <microhttpd.h>

#include <string>

namespace platform {

// The numeric form of a socket address ("192.0.2.7", "2001:db8::1"); an IPv4 address mapped into
// IPv6 reads as the IPv4 address, so a client has one name whichever way it came in.
std::string AddressText(const sockaddr* address);

// The same numeric form of an address written as text, or empty when text is no IP address.
std::string CanonicalAddress(const std::string& text);

// Resolves host (a name or an address) and port for listening; false with error when it cannot.
bool ListenAddress(const std::string& host, int port, sockaddr_storage& address, bool& ipv6,
                   std::string& error);

// Ends both directions of a connection's socket without closing it, so that its owner sees the
// peer gone and closes it in its own time.
void ShutdownSocket(MHD_socket socket);

// Called before any thread starts, so that every thread leaves a stop request to WaitForStop.
void PrepareStopSignals();
// Returns once the service is asked to stop (SIGINT or SIGTERM; on Windows a console's event
// or the stop event of StopEventName).
void WaitForStop();

}  // namespace platform
