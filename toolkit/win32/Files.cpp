// The save dialog: the system's own, for the window that asks; and a file written whole or not at all.
#include "toolkit/Files.h"
#include "toolkit/core/Backend.h"
#include "toolkit/win32/Peers.h"
#include "toolkit/win32/Sys.h"

#include <string>
#include <vector>

namespace toolkit {

namespace {
win32::sys::Handle Window(Form& form)
{
    win32::FormPeer* peer = win32::PeerOf(form);
    return peer ? peer->Window() : nullptr;
}
} // namespace

void AskSaveFile(Form& form, const std::string& title, const std::vector<FileType>& types,
                 const std::string& suggestedName, SaveChosen chosen)
{
    static bool open = false;
    if (open || types.empty())
        return;
    std::vector<win32::sys::SaveType> systemTypes;
    for (const FileType& t : types)
        systemTypes.push_back({t.Name, t.Extension});
    std::string path;
    int type = 0;
    open = true;
    const bool answered = win32::sys::AskSavePath(Window(form), title, systemTypes, suggestedName, path, type);
    open = false;
    ResumePendingEnd(); // an end asked for while the dialog showed goes on from here
    if (answered)
        chosen(path, type);
}

bool WriteWholeFile(const std::string& path, const std::string& contents, std::string& why)
{
    return win32::sys::WriteWhole(path, contents, why);
}

} // namespace toolkit
