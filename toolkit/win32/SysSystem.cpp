// The system layer's services: the start-up (the scaling the process asks for, the common controls,
// the window classes), the clipboard, starting another program and the message box.
#include "toolkit/win32/SysInternal.h"

#include <commdlg.h>

#include <cstring>

namespace toolkit::win32::sys {

void Start()
{
    // Physical pixels at every scaling, so the pointer and every read are exact. Looked up at run time:
    // older systems lack the newer calls and must still start.
    HMODULE user32 = GetModuleHandleA("user32.dll");
    using SetContext = BOOL(WINAPI*)(HANDLE);
    using SetAware = BOOL(WINAPI*)();
    using SetAwareness = HRESULT(WINAPI*)(int);
    bool aware = false;
    if (auto set = reinterpret_cast<SetContext>(
            reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDpiAwarenessContext"))))
        aware = set(reinterpret_cast<HANDLE>(-4)) || set(reinterpret_cast<HANDLE>(-3)); // per monitor, v2 or v1
    // Before that call (8.1 and the first Windows 10 releases), per monitor through the shell's scaling
    // library; the older call knows only the primary monitor's scaling.
    if (!aware)
        if (HMODULE shcore = LoadLibraryA("shcore.dll"))
            if (auto set = reinterpret_cast<SetAwareness>(
                    reinterpret_cast<void*>(GetProcAddress(shcore, "SetProcessDpiAwareness"))))
                aware = set(2) == S_OK; // per monitor
    if (!aware)
        if (auto set =
                reinterpret_cast<SetAware>(reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDPIAware"))))
            set();

    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    Register(FormClass, 0);
    Register(PictureClass, 0);
}

namespace {
// Another program may hold the clipboard open for a moment: asked again a few times before giving up.
bool OpenTheClipboard(Handle owner)
{
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (OpenClipboard(W(owner)))
            return true;
        Sleep(10);
    }
    return false;
}
} // namespace

void ClipboardClear(Handle owner)
{
    if (!OpenTheClipboard(owner))
        return;
    EmptyClipboard();
    CloseClipboard();
}

void ClipboardSetText(Handle owner, const std::string& text)
{
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    if (!memory)
        return;
    if (char* p = static_cast<char*>(GlobalLock(memory))) {
        std::copy(text.begin(), text.end(), p);
        p[text.size()] = '\0';
        GlobalUnlock(memory);
    }
    if (!OpenTheClipboard(owner)) {
        GlobalFree(memory);
        return;
    }
    // The system takes data only from the clipboard's owner, and taking it over empties it. Emptied
    // even when the program already owns it, which loses nothing but its own last text: Wine hands
    // the other X clients only what was set after the clipboard was last emptied.
    EmptyClipboard();
    if (!SetClipboardData(CF_TEXT, memory))
        GlobalFree(memory);
    CloseClipboard();
}

bool StartCommandLine(const std::string& commandLine, bool shown)
{
    // The system finds the program named first on the line; no command interpreter stands between.
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = shown ? SW_SHOWNORMAL : SW_HIDE;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

bool AskSavePath(Handle owner, const std::string& title, const std::vector<SaveType>& types,
                 const std::string& suggestedName, std::string& path, int& type)
{
    // The filter: each type's name and pattern, NUL after each, and one more at the end.
    std::string filter;
    for (const SaveType& t : types) {
        filter += t.name + " (*." + t.extension + ")";
        filter += '\0';
        filter += "*." + t.extension;
        filter += '\0';
    }
    filter += '\0';
    char file[MAX_PATH] = {};
    std::strncpy(file, suggestedName.c_str(), sizeof file - 1);
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = W(owner);
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrTitle = title.c_str();
    // A name typed without an extension takes the chosen type's, so the dialog asks before it replaces
    // a file of that name.
    const std::string defaultExtension = types.empty() ? std::string() : types.front().extension;
    ofn.lpstrDefExt = defaultExtension.c_str();
    ofn.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
    if (!GetSaveFileNameA(&ofn))
        return false;
    path = file;
    type = ofn.nFilterIndex >= 1 && ofn.nFilterIndex <= types.size() ? static_cast<int>(ofn.nFilterIndex) - 1 : 0;
    return true;
}

namespace {
std::string SystemReason(DWORD error)
{
    char text[256] = {};
    if (!FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                        sizeof text, nullptr))
        return "error " + std::to_string(error);
    std::string reason = text;
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.'))
        reason.pop_back();
    return reason;
}
} // namespace

bool GammaRamp(std::uint16_t (&ramp)[3][256])
{
    HDC screen = GetDC(nullptr);
    if (!screen)
        return false;
    const bool ok = GetDeviceGammaRamp(screen, ramp) != FALSE;
    ReleaseDC(nullptr, screen);
    return ok;
}

bool ColourProfile(std::string& name)
{
    HDC screen = GetDC(nullptr);
    if (!screen)
        return false;
    char path[MAX_PATH] = {};
    DWORD size = sizeof path;
    const bool ok = GetICMProfileA(screen, &size, path) != FALSE;
    ReleaseDC(nullptr, screen);
    if (!ok)
        return false;
    name = path;
    return true;
}

bool WriteWhole(const std::string& path, const std::string& contents, std::string& why)
{
    const std::string temporary = path + ".saving-" + std::to_string(GetCurrentProcessId());
    HANDLE file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        why = SystemReason(GetLastError());
        return false;
    }
    DWORD written = 0;
    const bool ok = WriteFile(file, contents.data(), static_cast<DWORD>(contents.size()), &written, nullptr) &&
                    written == contents.size() && FlushFileBuffers(file);
    const DWORD error = GetLastError();
    CloseHandle(file);
    if (!ok || !MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        why = SystemReason(ok ? GetLastError() : error);
        DeleteFileA(temporary.c_str());
        return false;
    }
    return true;
}

void Message(Handle owner, const std::string& text, bool error)
{
    MessageBoxA(W(owner), text.c_str(), SWATCHLY_NAME,
                MB_OK | MB_SETFOREGROUND | (error ? MB_ICONERROR : MB_ICONWARNING));
}

namespace {
// Runs inside the system's enumeration, so nothing may unwind from here.
BOOL CALLBACK DismissMessageBox(HWND hwnd, LPARAM) noexcept
{
    char cls[16];
    if (GetClassNameA(hwnd, cls, sizeof cls) && std::strcmp(cls, "#32770") == 0) // the dialog class
        EndDialog(hwnd, IDCANCEL);
    return TRUE;
}
} // namespace

void LeaveNestedLoops()
{
    EnumThreadWindows(GetCurrentThreadId(), DismissMessageBox, 0);
    EndMenu();
}

} // namespace toolkit::win32::sys
