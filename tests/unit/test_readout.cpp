/*
 * Checks how DoVal turns the sampled colour into the three text fields and ClipText, in decimal
 * when Dmode is 0 and as a hex code when it is -1. A table runs both modes on the same form,
 * decimal first, because the hex pass is expected to leave the green and blue fields as they were.
 */
#include "Fixture.h"

struct ReadoutCase {
    COLORREF colour;
    const char* r;
    const char* g;
    // Blue is what lies above the low 16 bits, as a signed number: 0x01FF8040 gives 0x1FF, so 511,
    // and 0x80000000 gives -32768.
    const char* b;
    const char* hex;
};

class DoValTable : public Started, public ::testing::WithParamInterface<ReadoutCase> {};

TEST_P(DoValTable, BothModes)
{
    const ReadoutCase& c = GetParam();
    form->Sampled.Read(c.colour);
    form->Dmode = 0;
    form->DoVal();
    EXPECT_EQ(form->tR.Text.Get(), c.r);
    EXPECT_EQ(form->tG.Text.Get(), c.g);
    EXPECT_EQ(form->tB.Text.Get(), c.b);
    EXPECT_EQ(form->ClipText, std::string(c.r) + " " + c.g + " " + c.b);

    form->Dmode = -1;
    form->DoVal();
    EXPECT_EQ(form->tR.Text.Get(), c.hex);
    EXPECT_EQ(form->ClipText, c.hex);
    // Hidden under the widened red field, green and blue keep what they showed.
    EXPECT_EQ(form->tG.Text.Get(), c.g);
    EXPECT_EQ(form->tB.Text.Get(), c.b);
}

INSTANTIATE_TEST_SUITE_P(Colours, DoValTable,
                         ::testing::Values(ReadoutCase{RGB(64, 128, 255), "64", "128", "255", "#4080FF"},
                                           ReadoutCase{0, "0", "0", "0", "#000000"},
                                           ReadoutCase{RGB(10, 10, 10), "10", "10", "10", "#0A0A0A"},
                                           ReadoutCase{RGB(255, 0, 10), "255", "0", "10", "#FF000A"},
                                           // Blue unmasked: what lies above it shows in the decimal
                                           // form, as a Long, and never in the code.
                                           ReadoutCase{0x01FF8040u, "64", "128", "511", "#4080FF"},
                                           ReadoutCase{0x80000000u, "0", "0", "-32768", "#000000"}));

TEST_F(Started, DecimalRefreshReplacesWhatHexModeLeftInGreenAndBlue)
{
    form->Sampled.Read(RGB(1, 2, 3));
    form->Dmode = 0;
    form->DoVal();
    form->Dmode = -1;
    // Hex mode leaves 2 and 3 in green and blue although the sample is now 4, 5, 6; the return to
    // decimal must overwrite both.
    form->Sampled.Read(RGB(4, 5, 6));
    form->DoVal();
    form->Dmode = 0;
    form->DoVal();
    EXPECT_EQ(form->tG.Text.Get(), "5");
    EXPECT_EQ(form->tB.Text.Get(), "6");
}

TEST_F(Started, CopyRightAfterStartCopiesTheReadoutOfBlack)
{
    Click(form->Copy);
    EXPECT_EQ(hl::Clipboard().text, "0 0 0");
    EXPECT_EQ(hl::Clipboard().clears, 1); // cleared, then set
    EXPECT_EQ(hl::Clipboard().sets, 1);
}
