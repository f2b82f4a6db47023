#include "Platform.h"

#include <windows.h>

namespace platform {

namespace {

HANDLE stopEvent = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD)
{
    SetEvent(stopEvent);
    return TRUE;
}

}  // namespace

void PrepareStopSignals()
{
    // Manual reset: a stop that comes before the wait stays set until it is seen.
    stopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void WaitForStop()
{
    WaitForSingleObject(stopEvent, INFINITE);
}

}  // namespace platform
