// Saving a file the user names: the desktop's own save dialog, and a write that is whole or nothing.
#pragma once

#include "toolkit/Controls.h"

#include <functional>
#include <string>
#include <vector>

namespace toolkit {

struct FileType {
    std::string Name;      // "GIMP palette"
    std::string Extension; // "gpl", without the dot
};

// Asks where to save, in the desktop's own dialog (Qt's on Linux, the system's on Windows), offering
// these types with the first chosen, and the suggested name. When the user chooses a file, Chosen runs
// with its path (in the system's own encoding) and the index of the type chosen; a dialog closed
// without a choice runs nothing. On Linux it returns at once and Chosen runs as an event of its own;
// while one dialog is open, a request for another is dropped.
using SaveChosen = std::function<void(const std::string& path, int type)>;
void AskSaveFile(Form& form, const std::string& title, const std::vector<FileType>& types,
                 const std::string& suggestedName, SaveChosen chosen);

// Writes the file whole or not at all: into a new file beside it, flushed, then put in its place, so a
// crash or a full disk leaves the old file (or none) and never half of the new one. False, with the
// system's reason in why, when it could not.
bool WriteWholeFile(const std::string& path, const std::string& contents, std::string& why);

} // namespace toolkit
