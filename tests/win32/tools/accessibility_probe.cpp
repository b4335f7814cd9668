// A tool of the Wine tests: reads the program's window as a screen reader does, through MSAA
// (AccessibleObjectFromWindow), one line for the window and one for each of its children:
//   window|NAME|CHILDREN
//   N|ROLE|NAME|VALUE|DESCRIPTION|STATES|DEFAULT ACTION|SHORTCUT
// STATES is a word for each: shown or hidden, focusable, focused. With "press NAME" it then presses
// the child of that name by its default action. With "watch SECONDS" it then listens, as a reader does,
// to the window's description changes for that long, a line for each as it comes:
//   event|N|DESCRIPTION
// Exits 1 when no window or no answer is found.
#include <windows.h>

#include <oleacc.h>

#include <cstdio>
#include <string>

namespace {

std::string Narrow(BSTR text)
{
    if (!text)
        return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1)
        WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    SysFreeString(text);
    return out;
}

VARIANT Child(long id)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = id;
    return v;
}

std::string RoleWord(IAccessible* acc, long id)
{
    VARIANT role;
    VariantInit(&role);
    if (acc->get_accRole(Child(id), &role) != S_OK || role.vt != VT_I4)
        return "?";
    switch (role.lVal) {
    case ROLE_SYSTEM_TEXT:
        return "text";
    case ROLE_SYSTEM_PUSHBUTTON:
        return "button";
    case ROLE_SYSTEM_DIALOG:
        return "dialog";
    case ROLE_SYSTEM_GRAPHIC:
        return "graphic";
    case ROLE_SYSTEM_CLIENT:
        return "client";
    default:
        return std::to_string(role.lVal);
    }
}

std::string States(IAccessible* acc, long id)
{
    VARIANT state;
    VariantInit(&state);
    if (acc->get_accState(Child(id), &state) != S_OK || state.vt != VT_I4)
        return "?";
    std::string words = (state.lVal & STATE_SYSTEM_INVISIBLE) ? "hidden" : "shown";
    if (state.lVal & STATE_SYSTEM_FOCUSABLE)
        words += " focusable";
    if (state.lVal & STATE_SYSTEM_FOCUSED)
        words += " focused";
    return words;
}

template <class Get> std::string Read(Get get)
{
    BSTR text = nullptr;
    return get(&text) == S_OK ? Narrow(text) : std::string();
}

HWND watched = nullptr;

void CALLBACK Heard(HWINEVENTHOOK, DWORD, HWND hwnd, LONG object, LONG child, DWORD, DWORD)
{
    if (hwnd != watched || object != OBJID_CLIENT)
        return;
    IAccessible* acc = nullptr;
    VARIANT which;
    VariantInit(&which);
    if (AccessibleObjectFromEvent(hwnd, static_cast<DWORD>(object), static_cast<DWORD>(child), &acc, &which) != S_OK ||
        !acc)
        return;
    BSTR text = nullptr;
    const std::string description = acc->get_accDescription(which, &text) == S_OK ? Narrow(text) : std::string();
    std::printf("event|%ld|%s\n", static_cast<long>(child), description.c_str());
    std::fflush(stdout);
    acc->Release();
}

// Listens to the window's description changes for this long, out of the program's process.
void Watch(HWND window, DWORD milliseconds)
{
    watched = window;
    HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_DESCRIPTIONCHANGE, EVENT_OBJECT_DESCRIPTIONCHANGE, nullptr, Heard,
                                         0, 0, WINEVENT_OUTOFCONTEXT);
    std::printf("watching|%s\n", hook ? "yes" : "no");
    std::fflush(stdout);
    const DWORD until = GetTickCount() + milliseconds;
    while (GetTickCount() < until) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&m);
    }
    if (hook)
        UnhookWinEvent(hook);
}
} // namespace

int main(int argc, char** argv)
{
    const std::string press = argc == 3 && std::string(argv[1]) == "press" ? argv[2] : std::string();
    const DWORD watch = argc == 3 && std::string(argv[1]) == "watch" ? 1000u * std::stoul(argv[2]) : 0;
    HWND window = FindWindowA("SwatchlyForm", nullptr);
    if (!window) {
        std::printf("no window\n");
        return 1;
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IAccessible* acc = nullptr;
    const HRESULT hr = AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                                  reinterpret_cast<void**>(&acc));
    if (FAILED(hr) || !acc) {
        std::printf("no answer: 0x%08lx\n", static_cast<unsigned long>(hr));
        return 1;
    }
    long count = 0;
    acc->get_accChildCount(&count);
    std::printf("window|%s|%ld\n", Read([&](BSTR* t) { return acc->get_accName(Child(CHILDID_SELF), t); }).c_str(),
                count);
    int status = press.empty() ? 0 : 1;
    for (long id = 1; id <= count; ++id) {
        const std::string name = Read([&](BSTR* t) { return acc->get_accName(Child(id), t); });
        const std::string action = Read([&](BSTR* t) { return acc->get_accDefaultAction(Child(id), t); });
        std::printf("%ld|%s|%s|%s|%s|%s|%s|%s\n", id, RoleWord(acc, id).c_str(), name.c_str(),
                    Read([&](BSTR* t) { return acc->get_accValue(Child(id), t); }).c_str(),
                    Read([&](BSTR* t) { return acc->get_accDescription(Child(id), t); }).c_str(),
                    States(acc, id).c_str(), action.c_str(),
                    Read([&](BSTR* t) { return acc->get_accKeyboardShortcut(Child(id), t); }).c_str());
        if (!press.empty() && name == press && status != 0) {
            const HRESULT pressed = acc->accDoDefaultAction(Child(id));
            std::printf("pressed|%s|0x%08lx\n", name.c_str(), static_cast<unsigned long>(pressed));
            status = pressed == S_OK ? 0 : 1;
        }
    }
    acc->Release();
    if (watch)
        Watch(window, watch);
    CoUninitialize();
    std::fflush(stdout);
    return status;
}
