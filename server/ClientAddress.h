#pragma once

#include <set>
#include <string>

// The address a request is counted for. It is the peer's, unless the peer is one of the trusted
// proxies: then it is the rightmost address of X-Forwarded-For (all its lines, joined by commas)
// that is not itself a trusted proxy, since everything left of it was written by whoever sent the
// request and may be made up. Addresses are compared and returned in their numeric form.
std::string ClientAddress(const std::string& peer, const std::string& forwardedFor,
                          const std::set<std::string>& trusted);
