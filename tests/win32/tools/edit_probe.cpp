// A tool of the Wine tests: reads another program's edit control from outside, as the system lets any
// program, without a key or a click that could change it:  edit_probe CLASS
// prints "START END|TEXT", the selection (the caret where both are one) and the text of the first edit
// control of the top-level window of that class, its line ends written \r and \n. Exits 1 when there
// is none.
#include <windows.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: edit_probe CLASS\n");
        return 2;
    }
    HWND top = FindWindowA(argv[1], nullptr);
    HWND edit = top ? FindWindowExA(top, nullptr, "Edit", nullptr) : nullptr;
    if (!edit) {
        std::fprintf(stderr, "edit_probe: no edit control in a window of class %s\n", argv[1]);
        return 1;
    }
    DWORD start = 0, end = 0;
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    // The message itself: GetWindowText gives only the caption of another program's window.
    std::string text(static_cast<std::size_t>(SendMessageA(edit, WM_GETTEXTLENGTH, 0, 0)) + 1, '\0');
    text.resize(static_cast<std::size_t>(
        SendMessageA(edit, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))));
    std::string shown;
    for (const char c : text)
        shown += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
    std::printf("%lu %lu|%s", static_cast<unsigned long>(start), static_cast<unsigned long>(end), shown.c_str());
    return 0;
}
