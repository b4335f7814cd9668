// The resources compiled into the Windows program (resources/swatchly.rc) and the program's names for
// them. Read by the resource compiler too, so plain defines only outside the RC_INVOKED guard.
#pragma once

// The icon with the lowest number is the one Explorer shows for the file.
#define IDI_SWATCHLY 1
#define IDC_HAND 2
#define IDB_SKIN_EXPANDED 10
#define IDB_SKIN_COMPACT 11
#define IDB_ABOUT 12

#ifndef RC_INVOKED
#include <string_view>

namespace toolkit::win32 {

enum class ResourceKind { Bitmap, Icon, Cursor };
struct Resource {
    std::string_view name; // as the program loads it (LoadResPicture)
    int id;
    ResourceKind kind;
};

inline constexpr Resource Resources[] = {
    {"skin_expanded", IDB_SKIN_EXPANDED, ResourceKind::Bitmap},
    {"skin_compact", IDB_SKIN_COMPACT, ResourceKind::Bitmap},
    {"about", IDB_ABOUT, ResourceKind::Bitmap},
    {"icon", IDI_SWATCHLY, ResourceKind::Icon},
    {"hand", IDC_HAND, ResourceKind::Cursor},
};

// The resource the program names, or nullptr when it ships none of that name.
inline const Resource* FindResourceNamed(std::string_view name)
{
    for (const Resource& r : Resources)
        if (r.name == name)
            return &r;
    return nullptr;
}

} // namespace toolkit::win32
#endif
