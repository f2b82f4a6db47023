#include "ClientAddress.h"

#include "Platform.h"

std::string ClientAddress(const std::string& peer, const std::string& forwardedFor,
                          const std::set<std::string>& trusted)
{
    if (trusted.count(peer) == 0 || forwardedFor.empty())
        return peer;
    std::string client = peer;
    for (std::size_t end = forwardedFor.size();;) {
        const std::size_t comma = forwardedFor.rfind(',', end == 0 ? 0 : end - 1);
        const std::size_t start = comma == std::string::npos ? 0 : comma + 1;
        std::string entry = forwardedFor.substr(start, end - start);
        const std::size_t first = entry.find_first_not_of(" \t");
        const std::size_t last = entry.find_last_not_of(" \t");
        entry = first == std::string::npos ? "" : entry.substr(first, last - first + 1);
        const std::string address = platform::CanonicalAddress(entry);
        // A proxy that wrote something else cannot be read: the request counts for the proxy.
        if (address.empty())
            return peer;
        client = address;
        if (trusted.count(address) == 0 || comma == std::string::npos)
            return client;
        end = comma;
    }
}
