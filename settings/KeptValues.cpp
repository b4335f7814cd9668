/*
 * Looks up and stores single named texts, each call opening and closing a CRegistry of its own, so
 * no key stays open between calls.
 */
#include "settings/KeptValues.h"

#include "settings/CRegistry.h"

#include "toolkit/Controls.h"
#include "toolkit/Error.h"
#include "SwatchlyIdentity.h"

#include <cstdio>

namespace {
const char* const SettingsKey = "\\" SWATCHLY_SETTINGS_KEY;
} // namespace

std::string SettingsKeptValues::Kept(const std::string& name)
{
    CRegistry reg;
    // A copy, since OpenKey strips the leading backslash from the string it is given.
    std::string key = SettingsKey;
    try {
        // False: a lookup does not create the key, and OpenKey raises when it cannot be opened.
        reg.OpenKey(HKEY_LOCAL_MACHINE, key, toolkit::False);
        std::string value = reg.ReadValue(name);
        reg.CloseKey();
        return value;
    } catch (const toolkit::RaisedError&) {
        return {}; // no settings yet: nothing kept
    }
}

void SettingsKeptValues::Keep(const std::string& name, const std::string& value)
{
    CRegistry reg;
    std::string key = SettingsKey;
    try {
        reg.OpenKey(HKEY_LOCAL_MACHINE, key, toolkit::True);
        reg.WriteValue(name, value);
        reg.CloseKey(); // the value reaches the store here
    } catch (const toolkit::RaisedError& error) {
        std::fprintf(stderr, SWATCHLY_COMMAND ": %s %s is not kept.\n", error.Description.c_str(), name.c_str());
    }
}
