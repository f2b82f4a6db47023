// setenv and unsetenv for the tests built for Windows, on the C library's own environment.
#pragma once

#include <stdlib.h>

inline int setenv(const char* name, const char* value, int overwrite)
{
    if (!overwrite && getenv(name))
        return 0;
    return _putenv_s(name, value);
}

inline int unsetenv(const char* name)
{
    return _putenv_s(name, "");
}
