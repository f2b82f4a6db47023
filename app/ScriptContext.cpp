/*
 * Opens a Lua state, gives it the standard libraries and the colour tables, and closes it on
 * destruction. When no state can be created, state stays null and DefineColor does nothing.
 */
#include "ScriptContext.h"

#include <lua5.1/lua.hpp>

ScriptContext::ScriptContext()
{
    state = luaL_newstate();
    if (!state)
        return;
    luaL_openlibs(state);
    DefineColor("WHITE", CVector4<float>(1, 1, 1, 1));
    DefineColor("RED", CVector4<float>(1, 0, 0, 1));
    DefineColor("GREEN", CVector4<float>(0, 1, 0, 1));
    DefineColor("BLUE", CVector4<float>(0, 0, 1, 1));
    DefineColor("YELLO", CVector4<float>(1, 1, 0, 1));
    DefineColor("MAGENTA", CVector4<float>(1, 0, 1, 1));
    DefineColor("CYAN", CVector4<float>(0, 1, 1, 1));
    DefineColor("BLACK", CVector4<float>(0, 0, 0, 1));
}

ScriptContext::~ScriptContext()
{
    // Members outlive the destructor's body, so without this the entries would be freed only after
    // lua_close.
    entries.clear();
    if (state)
        lua_close(state);
}

void ScriptContext::DefineColor(const char* name, const CVector4<float>& color)
{
    if (!state)
        return;
    lua_newtable(state);
    lua_pushnumber(state, color.x);
    // This pops the number and leaves the table on top; lua_setglobal pops the table, so the stack
    // ends as it began.
    lua_setfield(state, -2, "r");
    lua_pushnumber(state, color.y);
    lua_setfield(state, -2, "g");
    lua_pushnumber(state, color.z);
    lua_setfield(state, -2, "b");
    lua_pushnumber(state, color.w);
    lua_setfield(state, -2, "a");
    lua_setglobal(state, name);
}
