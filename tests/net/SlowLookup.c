// Preloaded into the lookup test: the name vornik-slow.test takes kDelaySeconds to resolve, as
// a hanging resolver would, and then resolves to the loopback address. Every other name goes
// to the C library untouched.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <netdb.h>
#include <pthread.h>
#include <string.h>
#include <unistd.h>

enum { kDelaySeconds = 20 };

// The test looks for this to know that the shim is in place.
int vornik_slow_lookup_loaded = 1;

typedef int (*Lookup)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
static Lookup real = NULL;
static pthread_once_t realFound = PTHREAD_ONCE_INIT;

static void FindReal(void)
{
    real = (Lookup)dlsym(RTLD_NEXT, "getaddrinfo");
}

int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                struct addrinfo** result)
{
    // Several resolver threads may be the first at once.
    pthread_once(&realFound, FindReal);
    if (node != NULL && strcmp(node, "vornik-slow.test") == 0) {
        sleep(kDelaySeconds);
        node = "127.0.0.1";
    }
    return real(node, service, hints, result);
}
