// Behind a reverse proxy: the client's address comes from X-Forwarded-For only when a trusted
// proxy sent the request.

#include "CSubmission.h"
#include "CheckValue.h"
#include "ClientAddress.h"
#include "ScoredFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string kPath = "/cgi-bin/vornik_score2.pl";

TEST(ClientAddress, OnlyATrustedPeerNamesTheClient)
{
    const std::set<std::string> trusted = {"192.0.2.1", "192.0.2.2", "2001:db8::1"};
    struct CCase {
        const char* what;
        std::string peer;
        std::string forwarded;
        std::string client;
    } cases[] = {
        {"no proxy", "198.51.100.7", "", "198.51.100.7"},
        {"an untrusted peer's header is ignored", "198.51.100.7", "203.0.113.9", "198.51.100.7"},
        {"a trusted proxy names the client", "192.0.2.1", "203.0.113.9", "203.0.113.9"},
        {"what the client wrote left of it is not believed", "192.0.2.1", "10.1.1.1, 203.0.113.9",
         "203.0.113.9"},
        {"trusted proxies in the chain are skipped", "192.0.2.1", "203.0.113.9,192.0.2.2",
         "203.0.113.9"},
        {"several header lines read as one list", "192.0.2.1", "10.1.1.1,203.0.113.9 ",
         "203.0.113.9"},
        {"a chain of trusted proxies only", "192.0.2.1", "192.0.2.2", "192.0.2.2"},
        {"a trusted proxy without the header", "192.0.2.1", "", "192.0.2.1"},
        {"what is no address counts for the proxy", "192.0.2.1", "203.0.113.9, unknown",
         "192.0.2.1"},
        {"an empty entry counts for the proxy", "192.0.2.1", "203.0.113.9,", "192.0.2.1"},
        {"IPv6 in its numeric form", "2001:db8::1", "2001:DB8:0::0:7", "2001:db8::7"},
        {"an IPv4 address mapped into IPv6", "192.0.2.1", "::ffff:203.0.113.9", "203.0.113.9"},
    };
    for (const CCase& c : cases)
        EXPECT_EQ(ClientAddress(c.peer, c.forwarded, trusted), c.client) << c.what;
}

kit::CReply Submit(int port, const char* from, const std::string& forwarded, int n)
{
    const std::string name = "x" + std::to_string(n);
    const std::string target = kPath + "?name=" + name + "&score=" + std::to_string(n) + "&cs=" +
                               std::to_string(CheckValue(n, static_cast<int>(name.size())));
    return kit::Raw(port,
                    "GET " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" +
                        (forwarded.empty() ? "" : "X-Forwarded-For: " + forwarded + "\r\n") +
                        "\r\n",
                    from);
}

TEST(ProxyTest, TheLimitAppliesToTheForwardedAddressOnlyFromATrustedProxy)
{
    kit::CScoredInFolder scored;
    ASSERT_TRUE(
        scored.StartInFolder({"--trust-proxy", "127.0.0.5,::1", "--connections-per-address", "2"}));
    int n = 0;
    // An untrusted peer can claim any address it likes: its own is counted, six a minute.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(Submit(scored.Port(), "127.0.0.6", "10.0.0." + std::to_string(i), ++n).status,
                  i < 6 ? 200 : 429)
            << i;
    // Through the proxy each player has an allowance of their own.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(Submit(scored.Port(), "127.0.0.5", "10.0.0.1", ++n).status, i < 6 ? 200 : 429)
            << i;
    struct CCase {
        std::string forwarded;
        int status;
    } cases[] = {
        {"10.0.0.2", 200},
        {"10.0.0.1, 10.0.0.3", 200},  // the player's own claim left of the proxy's is ignored
        {"10.0.0.1, 127.0.0.5", 429},  // a second trusted proxy passed it on
        {"", 200},  // the proxy itself
    };
    for (const CCase& c : cases)
        EXPECT_EQ(Submit(scored.Port(), "127.0.0.5", c.forwarded, ++n).status, c.status)
            << c.forwarded;

    // The proxy carries every player's connections, so the bound per address is not its.
    std::vector<int> held;
    for (int i = 0; i < 4; ++i)
        held.push_back(kit::Connect(scored.Port(), "127.0.0.5"));
    EXPECT_EQ(kit::Get(scored.Port(), kPath, "127.0.0.5").status, 200);
    for (int fd : held)
        close(fd);

    const std::string log = scored.Log();
    EXPECT_NE(log.find(" 10.0.0.1 GET "), std::string::npos) << log;
}

}  // namespace
