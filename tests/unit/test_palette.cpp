/*
 * Checks how the recent colours become a palette file. The PaletteText tests call the two pure
 * functions directly, one for the text of each kind and one for choosing the path and kind. The
 * Palette tests go from the menu through a simulated save dialog to real files in a folder of
 * their own, and then look at the contents, at the names left in the folder and at the messages
 * shown.
 */
#include "Fixture.h"

#include "readout/Palette.h"
#include "toolkit/Files.h"

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace toolkit;
namespace fs = std::filesystem;

namespace {
std::string Contents(const fs::path& file)
{
    // Reads in binary so that line ends are compared byte for byte. A file that cannot be opened
    // gives an empty string.
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
std::vector<std::string> Names(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // A directory is listed in no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
}

class Palette : public Started {
protected:
    void SetUp() override
    {
        Started::SetUp();
        // The folder lies under the test's own configuration root and starts empty, so an exact
        // list of names can reveal a leftover file.
        folder = fs::path(config.Root()) / "palettes";
        fs::create_directories(folder);
        // Sets the list directly, without picks; its first entry counts as the newest.
        form->RecentColors = {RGB(64, 128, 255), RGB(0, 0, 0), RGB(255, 250, 5)};
    }
    // "Recent colours" > "Save recent colours as...", answered with this path and type.
    void SaveAs(const fs::path& path, int type)
    {
        hl::KeyDown(*form, vbKeyApps);
        ASSERT_TRUE(hl::ChooseMenuItem({"Recent colours", "Save recent colours as..."}));
        const hl::SaveRequest* dialog = hl::SaveDialog();
        // Stops the helper when no dialog came up, before the request is read.
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->suggestedName, "recent-colours.gpl");
        hl::AnswerSaveDialog(path.string(), type);
    }
    fs::path folder;
};

// Channels are padded to three places and followed by a tab and the hex code.
const char* const Gimp = "GIMP Palette\n"
                         "Name: Swatchly recent colours\n"
                         "Columns: 8\n"
                         "#\n"
                         " 64 128 255\t#4080FF\n"
                         "  0   0   0\t#000000\n"
                         "255 250   5\t#FFFA05\n";
} // namespace

TEST(PaletteText, EachKindWritesEveryColourInItsOrder)
{
    const std::vector<COLORREF> colours{RGB(64, 128, 255), RGB(0, 0, 0), RGB(255, 250, 5)};
    EXPECT_EQ(PaletteText(colours, pkGimp), Gimp);
    EXPECT_EQ(PaletteText(colours, pkCss), "/* Swatchly's recent colours, the newest first */\n"
                                           ":root {\n"
                                           "  --recent-1: #4080FF;\n"
                                           "  --recent-2: #000000;\n"
                                           "  --recent-3: #FFFA05;\n"
                                           "}\n");
    EXPECT_EQ(PaletteText(colours, pkText), "#4080FF\n#000000\n#FFFA05\n");
    EXPECT_EQ(PaletteText({}, pkText), "");
}

TEST(PaletteText, TheNameSaysTheKindElseTheDialogsChoiceAddsItsExtension)
{
    // A known extension in the name wins over the dialog's choice, in either case of letters. An
    // unknown one is kept and added to, so "a.png" becomes "a.png.gpl". A dot in a folder name is
    // no extension, with either kind of slash, and a choice outside the known kinds, here 7, falls
    // back to GIMP.
    const struct {
        const char* path;
        int chosen;
        const char* file;
        int kind;
    } cases[] = {
        {"a.gpl", pkText, "a.gpl", pkGimp},
        {"a.CSS", pkGimp, "a.CSS", pkCss},
        {"a.txt", pkCss, "a.txt", pkText},
        {"a", pkText, "a.txt", pkText},
        {"a", pkCss, "a.css", pkCss},
        {"a.png", pkGimp, "a.png.gpl", pkGimp},
        {"my.v2/a", pkCss, "my.v2/a.css", pkCss},
        {"C:\\my.v2\\a", pkGimp, "C:\\my.v2\\a.gpl", pkGimp},
        {"a", 7, "a.gpl", pkGimp},
    };
    for (const auto& c : cases) {
        const PaletteFile f = PaletteFileFor(c.path, c.chosen);
        EXPECT_EQ(f.path, c.file) << c.path;
        EXPECT_EQ(f.kind, c.kind) << c.path;
    }
}

// Through the menu and the dialog into the real file store: written whole, over an old file too, and
// nothing left beside it.
TEST_F(Palette, TheRecentColoursGoWholeIntoTheFileTheUserNames)
{
    // The name has no extension, so the chosen type supplies ".gpl".
    SaveAs(folder / "mine", pkGimp);
    EXPECT_EQ(Contents(folder / "mine.gpl"), Gimp);
    // The stream is a temporary and closes at the end of this statement, so the old text is on
    // disk before the save replaces it.
    std::ofstream(folder / "old.css") << "a longer file that was there before, and more of it than the new one holds";
    SaveAs(folder / "old.css", pkGimp);
    // The dialog said GIMP but the name ends in ".css", and the first seven characters show that
    // the name decided.
    EXPECT_EQ(Contents(folder / "old.css").substr(0, 7), "/* Swat");
    EXPECT_EQ(Contents(folder / "old.css").find("longer"), std::string::npos);
    EXPECT_EQ(Names(folder), (std::vector<std::string>{"mine.gpl", "old.css"})) << "no temporary file left";
    EXPECT_TRUE(hl::Result().messages.empty());

    // The list saved is the one there when the user asked, whatever comes after.
    hl::KeyDown(*form, vbKeyApps);
    ASSERT_TRUE(hl::ChooseMenuItem({"Recent colours", "Save recent colours as..."}));
    // Emptied between the question and the answer: the file must still get the three colours taken
    // when the dialog opened.
    form->RecentColors.clear();
    hl::AnswerSaveDialog((folder / "later.txt").string(), pkGimp);
    EXPECT_EQ(Contents(folder / "later.txt"), "#4080FF\n#000000\n#FFFA05\n");

    // A dialog closed without a choice writes nothing.
    form->RecentColors = {RGB(1, 2, 3)};
    hl::KeyDown(*form, vbKeyApps);
    ASSERT_TRUE(hl::ChooseMenuItem({"Recent colours", "Save recent colours as..."}));
    hl::DismissSaveDialog();
    // Still the three files saved above: mine.gpl, old.css and later.txt.
    EXPECT_EQ(Names(folder).size(), 3u);
}

TEST_F(Palette, AFileThatCannotBeWrittenIsSaidAndNothingIsLeftHalfDone)
{
    // A folder that does not exist, and a name that is a folder: said, nothing made, the folder kept.
    SaveAs(folder / "missing" / "a.gpl", pkGimp);
    // Fatal, because the next check reads the first message.
    ASSERT_EQ(hl::Result().messages.size(), 1u);
    EXPECT_NE(hl::Result().messages[0].find("could not be saved to " + (folder / "missing" / "a.gpl").string() +
                                            ": No such file or directory"),
              std::string::npos)
        << hl::Result().messages[0];
    // A folder already bears the wanted name and has a file inside, so the save can neither write
    // over it nor remove it unnoticed.
    fs::create_directory(folder / "taken.gpl");
    std::ofstream(folder / "taken.gpl" / "inside") << "kept";
    SaveAs(folder / "taken.gpl", pkGimp);
    EXPECT_EQ(hl::Result().messages.size(), 2u);
    EXPECT_EQ(Contents(folder / "taken.gpl" / "inside"), "kept");
    // Also shows that the first attempt did not create the "missing" folder.
    EXPECT_EQ(Names(folder), std::vector<std::string>{"taken.gpl"}) << "no temporary file left";
    EXPECT_FALSE(hl::Result().ended);
}
