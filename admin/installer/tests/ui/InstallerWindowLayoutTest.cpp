// The setup wizard's window on the offscreen screen, every page with content in it: nothing
// clipped, nothing off the screen (support/WindowLayoutCheck.h says what is looked at).

#include "fmSetupWizard.h"

#include "support/PackageFolder.h"
#include "support/WindowLayoutCheck.h"

namespace {

class InstallerWindowLayoutTest : public PackageFolder {};

TEST_F(InstallerWindowLayoutTest, NothingIsClipped) {
    WritePackage({QStringLiteral("shop.app"), QStringLiteral("Магазин канцелярских товаров"),
                  TGUID::Parse("{6E1F0A10-3C2B-4D5E-8F70-91A2B3C4D5E9}")});
    // A damaged file's row, with its reason.
    WriteFile(Distrib() + u"broken.app", "QzAppContents");
    TfmSetupWizard wizard;
    wizard.show();
    ASSERT_TRUE(ReachList(wizard));
    // The pages are looked at in turn without running what entering them starts.
    wizard.PageHolder()->RemoveRouter(&wizard);
    EXPECT_EQ(CheckWindowLayout(&wizard), QStringList());
}

} // namespace
