/*
 * Checks what a new ScriptContext puts into its Lua state, by comparing its global names with
 * those of a plain state that holds only the standard libraries. What is left over must be exactly
 * the eight colour names, so a further global or a missing colour fails the test. Each colour is
 * then read back as a table with the numbers r, g, b and a.
 */
#include <gtest/gtest.h>
#include <lua5.1/lua.hpp>

#include <set>
#include <string>

#include "ScriptContext.h"

namespace {

// A nil key starts the walk, and each lua_next leaves the key with its value above it. The last
// call pops the key and pushes nothing, so the stack ends as it began.
std::set<std::string> GlobalNames(lua_State* L)
{
    std::set<std::string> names;
    lua_pushnil(L);
    while (lua_next(L, LUA_GLOBALSINDEX) != 0) {
        // lua_tostring would turn a number key into a string in place and upset the next lua_next,
        // so the type is tested first.
        if (lua_type(L, -2) == LUA_TSTRING)
            names.insert(lua_tostring(L, -2));
        // Drops the value but keeps the key, from which lua_next goes on.
        lua_pop(L, 1);
    }
    return names;
}

TEST(ScriptContext, HoldsTheStandardLibrariesAndExactlyEightColours)
{
    ScriptContext context;
    ASSERT_NE(context.state, nullptr);
    EXPECT_TRUE(context.dataPath.empty());
    EXPECT_TRUE(context.entries.empty());

    lua_State* plain = luaL_newstate();
    luaL_openlibs(plain);
    const std::set<std::string> libraries = GlobalNames(plain);
    lua_close(plain);

    std::set<std::string> extra;
    for (const std::string& name : GlobalNames(context.state))
        if (!libraries.count(name))
            extra.insert(name);
    EXPECT_EQ(extra, (std::set<std::string>{"WHITE", "RED", "GREEN", "BLUE", "YELLO", "MAGENTA",
                                            "CYAN", "BLACK"}));

    struct Colour {
        const char* name;
        double r, g, b, a;
    };
    const Colour colours[] = {{"WHITE", 1, 1, 1, 1}, {"RED", 1, 0, 0, 1},   {"GREEN", 0, 1, 0, 1},
                              {"BLUE", 0, 0, 1, 1},  {"YELLO", 1, 1, 0, 1}, {"MAGENTA", 1, 0, 1, 1},
                              {"CYAN", 0, 1, 1, 1},  {"BLACK", 0, 0, 0, 1}};
    lua_State* L = context.state;
    for (const Colour& c : colours) {
        lua_getglobal(L, c.name);
        // This must stop the test, since indexing a nil outside a protected call makes Lua panic.
        ASSERT_TRUE(lua_istable(L, -1)) << c.name;
        const double expected[4] = {c.r, c.g, c.b, c.a};
        const char* fields[4] = {"r", "g", "b", "a"};
        for (int k = 0; k < 4; ++k) {
            lua_getfield(L, -1, fields[k]);
            EXPECT_TRUE(lua_isnumber(L, -1)) << c.name << "." << fields[k];
            EXPECT_EQ(lua_tonumber(L, -1), expected[k]) << c.name << "." << fields[k];
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
}

}  // namespace
