// The font file behind a face name, as Windows lists its installed fonts: the registry's font
// table names the file of "<face> (TrueType)", relative to the system's font folder unless it is
// a full path.
#include <windows.h>

#include <cstdlib>

#include "CGLTxtFontSDL.h"

namespace {

bool Exists(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string FontFolder()
{
    const char* windows = std::getenv("WINDIR");
    return std::string(windows && windows[0] ? windows : "C:\\Windows") + "\\Fonts\\";
}

std::string RegisteredFile(const std::string& face)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts",
                      0, KEY_READ, &key) != ERROR_SUCCESS)
        return {};
    char file[MAX_PATH] = {};
    DWORD size = sizeof file - 1;
    DWORD type = 0;
    const std::string value = face + " (TrueType)";
    const bool found = RegQueryValueExA(key, value.c_str(), nullptr, &type,
                                        reinterpret_cast<BYTE*>(file), &size) == ERROR_SUCCESS &&
                       (type == REG_SZ || type == REG_EXPAND_SZ);
    RegCloseKey(key);
    if (!found || !file[0])
        return {};
    const std::string name(file);
    const bool absolute = name.size() > 2 && (name[1] == ':' || name[0] == '\\');
    return absolute ? name : FontFolder() + name;
}

}  // namespace

bool CGLTxtFontSDL::ResolveFace(const char* faceName, Face& result)
{
    std::string file = RegisteredFile(faceName);
    if (file.empty() || !Exists(file)) {
        std::string lower(faceName);
        for (char& c : lower)
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        file = FontFolder() + lower + ".ttf";
        if (!Exists(file))
            return false;
    }
    result.file = file;
    result.index = 0;
    const std::string ending = file.size() > 4 ? file.substr(file.size() - 4) : "";
    const bool trueType =
        ending == ".ttf" || ending == ".TTF" || ending == ".ttc" || ending == ".TTC";
    result.format = trueType ? "TrueType" : "";
    return true;
}
