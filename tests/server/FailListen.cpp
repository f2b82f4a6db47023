// Preloaded into vornik-scored by the start-up tests: the listen() call whose number
// VORNIK_TEST_FAIL_LISTEN gives (1 = the first) fails with EADDRINUSE, the others pass through.
#include <dlfcn.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdlib>

extern "C" int listen(int fd, int backlog)
{
    static int calls = 0;
    using Listen = int (*)(int, int);
    static const Listen real = reinterpret_cast<Listen>(dlsym(RTLD_NEXT, "listen"));
    const char* fail = std::getenv("VORNIK_TEST_FAIL_LISTEN");
    if (fail != nullptr && ++calls == std::atoi(fail)) {
        errno = EADDRINUSE;
        return -1;
    }
    return real(fd, backlog);
}
