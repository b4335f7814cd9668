// The shortcut of the whole desktop on X: a grab of its key on the root window, through Qt's own
// connection, whose events a native filter takes before Qt sees them.
#include "toolkit/Shortcut.h"

#include "toolkit/core/Backend.h"
#include "toolkit/core/ShortcutName.h"
#include "toolkit/qt/XConnection.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

#include <xcb/xcb.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>

namespace toolkit {

namespace {

struct Keys {
    std::uint16_t modifiers = 0;
    std::uint32_t keysym = 0;
};

std::optional<Keys> Parse(std::string_view name)
{
    const std::optional<ShortcutKeys> k = ParseShortcut(name);
    if (!k)
        return std::nullopt;
    Keys keys;
    keys.modifiers = static_cast<std::uint16_t>((k->ctrl ? XCB_MOD_MASK_CONTROL : 0) | (k->shift ? XCB_MOD_MASK_SHIFT : 0) |
                                                (k->alt ? XCB_MOD_MASK_1 : 0) | (k->super ? XCB_MOD_MASK_4 : 0));
    // Letters by their unshifted keysym; F1 is 0xFFBE.
    keys.keysym = k->function ? 0xFFBEu + static_cast<std::uint32_t>(k->function - 1)
                              : static_cast<std::uint32_t>(std::tolower(static_cast<unsigned char>(k->key)));
    return keys;
}

// The key that gives the keysym on this keyboard, unshifted or shifted; 0 when none does.
xcb_keycode_t KeycodeOf(xcb_connection_t* c, std::uint32_t keysym)
{
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int first = setup->min_keycode, count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, static_cast<xcb_keycode_t>(first), static_cast<std::uint8_t>(count)), nullptr);
    if (!map)
        return 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
    const int per = map->keysyms_per_keycode;
    xcb_keycode_t found = 0;
    for (int k = 0; k < count && !found; ++k)
        for (int j = 0; j < std::min(per, 2); ++j)
            if (syms[k * per + j] == keysym) {
                found = static_cast<xcb_keycode_t>(first + k);
                break;
            }
    std::free(map);
    return found;
}

// Caps Lock and Num Lock do not change what the shortcut is: it is held with each of their states.
constexpr std::uint16_t Locks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

xcb_window_t Root(xcb_connection_t* c) { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }

void Ungrab(xcb_connection_t* c, xcb_keycode_t code, std::uint16_t modifiers, std::size_t locks)
{
    for (std::size_t i = 0; i < locks; ++i)
        xcb_ungrab_key(c, code, Root(c), modifiers | Locks[i]);
    xcb_flush(c);
}

struct Held {
    xcb_keycode_t code = 0;
    std::uint16_t modifiers = 0;
    std::function<void()> pressed;
};
Held held;

class KeyFilter final : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t" || !held.code)
            return false;
        const auto* e = static_cast<const xcb_generic_event_t*>(message);
        const int kind = e->response_type & ~0x80;
        if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE)
            return false;
        const auto* k = reinterpret_cast<const xcb_key_press_event_t*>(e);
        const std::uint16_t state = k->state & ~(XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2) & 0xFF;
        if (k->detail != held.code || state != held.modifiers)
            return false;
        if (kind == XCB_KEY_PRESS)
            Dispatch(held.pressed);
        return true; // the grab's, not a key of the window's
    }
};
} // namespace

bool HoldShortcut(Form&, const std::string& keys, std::function<void()> pressed, std::string& why)
{
    xcb_connection_t* c = qt::QtConnection();
    if (!c) {
        why = "There is no X display to hold the shortcut on.";
        return false;
    }
    if (keys.empty()) {
        if (held.code)
            Ungrab(c, held.code, held.modifiers, std::size(Locks));
        held = Held{};
        return true;
    }
    const std::optional<Keys> parsed = Parse(keys);
    if (!parsed) {
        why = keys + " names no shortcut.";
        return false;
    }
    const xcb_keycode_t code = KeycodeOf(c, parsed->keysym);
    if (!code) {
        why = "This keyboard has no key for " + keys + ".";
        return false;
    }
    if (code == held.code && parsed->modifiers == held.modifiers) {
        held.pressed = std::move(pressed);
        return true;
    }
    // Every grab goes out before the first is checked: one round trip for all of them.
    xcb_void_cookie_t cookies[std::size(Locks)];
    for (std::size_t i = 0; i < std::size(Locks); ++i)
        cookies[i] = xcb_grab_key_checked(c, 1, Root(c), parsed->modifiers | Locks[i], code, XCB_GRAB_MODE_ASYNC,
                                          XCB_GRAB_MODE_ASYNC);
    bool refused = false;
    for (const xcb_void_cookie_t cookie : cookies)
        if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
            std::free(error);
            refused = true;
        }
    if (refused) {
        // An ungrab lets go of this program's own grabs alone, so the other program keeps its own.
        Ungrab(c, code, parsed->modifiers, std::size(Locks));
        why = "Another program holds " + keys + ": choose another shortcut, or free it there.";
        return false;
    }
    if (held.code)
        Ungrab(c, held.code, held.modifiers, std::size(Locks));
    held = Held{code, parsed->modifiers, std::move(pressed)};
    static std::unique_ptr<KeyFilter> filter;
    if (!filter) {
        filter = std::make_unique<KeyFilter>();
        QCoreApplication::instance()->installNativeEventFilter(filter.get());
    }
    return true;
}

std::string ShortcutReach()
{
    xcb_connection_t* c = qt::QtConnection();
    if (!c)
        return {};
    static const char name[] = "XWAYLAND";
    xcb_query_extension_reply_t* r =
        xcb_query_extension_reply(c, xcb_query_extension(c, sizeof name - 1, name), nullptr);
    const bool xwayland = r && r->present;
    std::free(r);
    if (!xwayland)
        return {};
    return "Under XWayland the shortcut reaches Swatchly only while an X program has the focus; for a key "
           "that works everywhere, bind the command swatchly --pick in the desktop's own shortcut settings.";
}

} // namespace toolkit
