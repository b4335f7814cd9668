/*
 * Checks, with a gamma hold in force, the colour-as-shown copy and then the profile notice, both
 * through right-clicks on one program.
 */
#include "GammaHold.h"
#include "MenuChecks.h"
#include "Points.h"
#include "XSession.h"

#include <gtest/gtest.h>

using namespace xtest;

TEST(RealScreenColours, ANightLightAndAColourProfileAreSaidAndTheColourAsShownCopies)
{
    FillRoot({0, 0, 0});
    PaintRoot(300, 300, 1, 1, {64, 128, 255});
    // Declared before app, so it is destroyed after it and outlasts both checks.
    GammaHold nightLight(1, 1, 0.6);
    Program app;
    const auto rightClick = [&](at::Pt p) { app.ClickAt(p.x, p.y, 3); };
    ExpectTheColourAsShownCopies(app, rightClick);
    ExpectAProfileIsSaid(app, rightClick);
}
