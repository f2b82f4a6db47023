#include "Platform.h"
#include "Sockets.h"

#include <cstring>

namespace platform {

std::string AddressText(const sockaddr* address)
{
    char text[INET6_ADDRSTRLEN] = "";
    if (address == nullptr)
        return {};
    if (address->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(address);
        inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    } else if (address->sa_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
        if (IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr))
            inet_ntop(AF_INET, in6->sin6_addr.s6_addr + 12, text, sizeof text);
        else
            inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
    }
    return text;
}

std::string CanonicalAddress(const std::string& text)
{
    sockaddr_storage address{};
    auto* in = reinterpret_cast<sockaddr_in*>(&address);
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&address);
    if (inet_pton(AF_INET, text.c_str(), &in->sin_addr) == 1)
        address.ss_family = AF_INET;
    else if (inet_pton(AF_INET6, text.c_str(), &in6->sin6_addr) == 1)
        address.ss_family = AF_INET6;
    else
        return {};
    return AddressText(reinterpret_cast<const sockaddr*>(&address));
}

bool ListenAddress(const std::string& host, int port, sockaddr_storage& address, bool& ipv6,
                   std::string& error)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int failed = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (failed != 0 || found == nullptr) {
        error = gai_strerror(failed);
        return false;
    }
    std::memcpy(&address, found->ai_addr, found->ai_addrlen);
    ipv6 = found->ai_family == AF_INET6;
    freeaddrinfo(found);
    return true;
}

void ShutdownSocket(MHD_socket socket)
{
    shutdown(socket, kShutBoth);
}

}  // namespace platform
