// Creators of the classes that are not written yet. Each is weak, so the class file that
// defines the real creator replaces it at link time; until then the key is registered but
// creates nothing, and a patch naming it is rejected.
#include "COpCreators.h"

#define VORNIK_PENDING(key) \
    __attribute__((weak)) COp* CreateOp##key() { return nullptr; }

VORNIK_PENDING(Gate)
VORNIK_PENDING(PercDrum)
