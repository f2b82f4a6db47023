#include "Os.h"
#include "Platform.h"

#include <windows.h>

namespace platform {

namespace {

HANDLE stopEvent = nullptr;
// What another program sets to stop the service (see StopEventName).
HANDLE namedStopEvent = nullptr;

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
    namedStopEvent =
        CreateEventA(nullptr, TRUE, FALSE, StopEventName(GetCurrentProcessId()).c_str());
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void WaitForStop()
{
    const HANDLE events[] = {stopEvent, namedStopEvent};
    WaitForMultipleObjects(namedStopEvent != nullptr ? 2 : 1, events, FALSE, INFINITE);
}

}  // namespace platform
