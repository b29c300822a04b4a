// The size of a dialog: its template's, larger only with a sizing border.
#include <gtest/gtest.h>

#include "dialogs/dialog.h"

namespace {

// Adds the case's style to a plain captioned popup of 200 by 100, so the border is all that
// differs between cases.
DialogTemplate Sized(unsigned style) {
    DialogTemplate t;
    t.cx = 200;
    t.cy = 100;
    t.style = WS_POPUP | WS_CAPTION | style;
    return t;
}

TEST(DialogSize, GrowsOnlyWithASizingBorderAndNeverBelowTheTemplate) {
    struct Case {
        unsigned style;
        int cx, cy;
        int wantCx, wantCy;
    };
    // Each axis is held to the template on its own: 150 by 140 becomes 200 by 140, and 350 by -5
    // becomes 350 by 100. Without the border the whole request is dropped.
    for (const Case& c : {Case{WS_THICKFRAME, 350, 140, 350, 140}, Case{WS_THICKFRAME, 150, 140, 200, 140},
                          Case{WS_THICKFRAME, 350, -5, 350, 100}, Case{0, 350, 140, 200, 100}}) {
        CDialog dialog(Sized(c.style));
        EXPECT_EQ(dialog.DialogWidth(), 200);
        EXPECT_EQ(dialog.DialogHeight(), 100);
        dialog.SetDialogSize(c.cx, c.cy);
        EXPECT_EQ(dialog.DialogWidth(), c.wantCx) << c.style << " " << c.cx << "," << c.cy;
        EXPECT_EQ(dialog.DialogHeight(), c.wantCy) << c.style << " " << c.cx << "," << c.cy;
    }
}

}  // namespace
