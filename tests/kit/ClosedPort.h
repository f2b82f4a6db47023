#pragma once

#include "KitSockets.h"

namespace kit {

// A port on 127.0.0.1 that refuses every connection for the holder's lifetime: bound, so nobody
// else can take it, and never listening.
class CClosedPort {
public:
    CClosedPort()
    {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        socklen_t size = sizeof address;
        if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            port = ntohs(address.sin_port);
    }
    ~CClosedPort()
    {
        if (fd >= 0)
            CloseSocket(fd);
    }
    CClosedPort(const CClosedPort&) = delete;
    CClosedPort& operator=(const CClosedPort&) = delete;
    int Port() const { return port; }

private:
    int fd = -1;
    int port = 0;
};

}  // namespace kit
