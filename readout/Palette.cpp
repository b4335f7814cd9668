/*
 * Turns a list of colours into the text of a palette file and settles the name and format it is
 * saved under. One table of file types serves both the dialog and the name check, and its
 * positions double as the kind numbers that select the text's layout.
 */
#include "readout/Palette.h"
#include "readout/ColorForms.h"

#include "SwatchlyIdentity.h"

#include <cctype>
#include <cstdio>

const std::vector<toolkit::FileType>& PaletteTypes()
{
    // The order must match PaletteKinds, since an index found here is returned as the kind.
    // Extensions stay lower case, because names are lowered before comparing.
    static const std::vector<toolkit::FileType> types{
        {"GIMP palette", "gpl"}, {"CSS custom properties", "css"}, {"Plain text", "txt"}};
    return types;
}

std::string PaletteText(const std::vector<COLORREF>& colours, int kind)
{
    std::string text;
    switch (kind) {
    case pkGimp:
        text = "GIMP Palette\nName: " SWATCHLY_NAME " recent colours\nColumns: 8\n#\n";
        for (const COLORREF c : colours) {
            char line[32];
            // A COLORREF holds red in its low byte, so 0x00FF8040 gives " 64 128 255". At most 12
            // characters and the terminator go into the buffer.
            std::snprintf(line, sizeof line, "%3u %3u %3u\t", static_cast<unsigned>(c & 0xFF),
                          static_cast<unsigned>((c >> 8) & 0xFF), static_cast<unsigned>((c >> 16) & 0xFF));
            text += line + ColorText(c, cfHex) + "\n";
        }
        break;
    case pkCss: {
        text = "/* " SWATCHLY_NAME "'s recent colours, the newest first */\n:root {\n";
        int n = 0;
        for (const COLORREF c : colours)
            text += "  --recent-" + std::to_string(++n) + ": " + ColorText(c, cfHex) + ";\n";
        text += "}\n";
        break;
    }
    // Plain text, and also any kind that is not listed.
    default:
        for (const COLORREF c : colours)
            text += ColorText(c, cfHex) + "\n";
        break;
    }
    return text;
}

PaletteFile PaletteFileFor(const std::string& path, int chosenKind)
{
    const std::vector<toolkit::FileType>& types = PaletteTypes();
    const std::size_t dot = path.find_last_of('.');
    const std::size_t slash = path.find_last_of("/\\");
    // A dot before the last slash belongs to a folder: "my.dir/colours" has no extension.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        std::string extension = path.substr(dot + 1);
        for (char& ch : extension)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        for (std::size_t k = 0; k < types.size(); ++k)
            if (extension == types[k].Extension)
                return {path, static_cast<int>(k)};
    }
    // An index outside the table falls back to GIMP, which keeps the lookup below in range.
    const int kind = chosenKind >= 0 && chosenKind < static_cast<int>(types.size()) ? chosenKind : pkGimp;
    // An unknown extension is kept and added to: "a.bak" with CSS chosen becomes "a.bak.css".
    return {path + "." + types[static_cast<std::size_t>(kind)].Extension, kind};
}
