// The administration manager's windows on the offscreen screen: nothing clipped, nothing off the
// screen (support/WindowLayoutCheck.h says what is looked at).

#include "AdminSite.h"
#include "NumeratorDialogs.h"
#include "fmProfileEdit.h"
#include "fmSysCorrect.h"
#include "fmUserMgr.h"

#include "support/AdminToolSite.h"
#include "support/WindowLayoutCheck.h"

#include <coreui/QzUserManagerLoginDialog.h>

#include <QTabWidget>

namespace {

class AdminWindowLayoutTest : public AdminToolSite {};

TEST_F(AdminWindowLayoutTest, NothingIsClipped) {
    TfmUserManager window(Site());
    window.ServerRunning = [] { return false; };
    for (int page = 0; page < window.Pages()->count(); ++page) {
        window.Pages()->setCurrentIndex(page);
        EXPECT_EQ(CheckWindowLayout(&window), QStringList()) << page;
    }
    window.hide();

    TfmLogin login;
    EXPECT_EQ(CheckWindowLayout(&login), QStringList());
    TfmProfileDialog profile;
    EXPECT_EQ(CheckWindowLayout(&profile), QStringList());
    TsfmCounterEntry counter;
    EXPECT_EQ(CheckWindowLayout(&counter), QStringList());
    TsfmNumeratorEntry series;
    EXPECT_EQ(CheckWindowLayout(&series), QStringList());
    TfmSysTableCorrect check(Site().Security(), Site().Contents(), ContentsFolder());
    EXPECT_EQ(CheckWindowLayout(&check), QStringList());
    // Its end, with the summary of what it found.
    check.Start();
    EXPECT_EQ(CheckWindowLayout(&check), QStringList());
}

} // namespace
