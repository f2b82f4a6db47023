// Preloaded into the lookup test: the name vornik-slow.test takes kDelaySeconds to resolve, as
// a hanging resolver would, and then resolves to the loopback address. Every other name goes
// to the C library untouched.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <netdb.h>
#include <string.h>
#include <unistd.h>

enum { kDelaySeconds = 20 };

// The test looks for this to know that the shim is in place.
int vornik_slow_lookup_loaded = 1;

int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                struct addrinfo** result)
{
    typedef int (*Lookup)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
    static Lookup real = NULL;
    if (real == NULL)
        real = (Lookup)dlsym(RTLD_NEXT, "getaddrinfo");
    if (node != NULL && strcmp(node, "vornik-slow.test") == 0) {
        sleep(kDelaySeconds);
        node = "127.0.0.1";
    }
    return real(node, service, hints, result);
}
