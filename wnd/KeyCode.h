// The window's own key numbering; the platform layer maps its keys onto it.
#pragma once

// Windows' headers (which its GL header includes) define a registry right of this name.
#undef KEY_EXECUTE

enum KeyCode : int {
    KEY_BACKSPACE = 0,
    KEY_TAB = 1,
    KEY_CLEAR = 2,
    KEY_RETURN = 3,
    KEY_PAUSE = 4,
    KEY_SCROLL_LOCK = 5,
    KEY_ESCAPE = 6,
    KEY_DELETE = 7,
    KEY_HOME = 8,
    KEY_LEFT = 9,
    KEY_UP = 10,
    KEY_RIGHT = 11,
    KEY_DOWN = 12,
    KEY_PAGE_UP = 13,
    KEY_PAGE_DOWN = 14,
    KEY_END = 15,
    KEY_SELECT = 16,
    KEY_PRINT = 17,
    KEY_EXECUTE = 18,
    KEY_INSERT = 19,
    KEY_CANCEL = 20,
    KEY_HELP = 21,
    KEY_NUM_LOCK = 22,
    KEY_PAD_0 = 23,  // ... KEY_PAD_0 + 9
    KEY_F1 = 33,  // ... KEY_F1 + 23 is F24
    KEY_F2 = 34,
    KEY_F5 = 37,
    KEY_F6 = 38,
    KEY_F7 = 39,
    KEY_F8 = 40,
    KEY_F9 = 41,
    KEY_F11 = 43,
    KEY_SHIFT = 57,
    KEY_CONTROL = 58,
    KEY_CAPS_LOCK = 59,
    KEY_ALT = 60,
    KEY_SPACE = 61,
    KEY_SLASH = 62,  // the slash and question-mark key
    KEY_0 = 63,  // ... KEY_0 + 9
    KEY_A = 73,  // ... KEY_A + 25 is Z
    KEY_C = KEY_A + 2,
    KEY_D = KEY_A + 3,
    KEY_M = KEY_A + 12,
    KEY_P = KEY_A + 15,
    KEY_S = KEY_A + 18,
    KEY_W = KEY_A + 22,
    // Beyond the table of 99: the volume keys, main row and keypad alike ('=' is '+' unshifted).
    KEY_MINUS = 99,
    KEY_PLUS = 100,
    KEY_COUNT = 101,
    KEY_NONE = -1,  // a key outside the table: no key event
};
