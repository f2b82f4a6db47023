// The embedded Lua state with the standard libraries and the eight colour globals. No script
// is ever run; the context only has to exist with these contents.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "CVector4.h"

struct lua_State;

class ScriptContext {
public:
    struct Entry {
        std::unique_ptr<char[]> buffer;
    };

    ScriptContext();
    ScriptContext(const ScriptContext&) = delete;
    ScriptContext& operator=(const ScriptContext&) = delete;
    ~ScriptContext();

    void DefineColor(const char* name, const CVector4<float>& color);

    std::string dataPath;
    lua_State* state = nullptr;
    std::vector<std::unique_ptr<Entry>> entries;
};
