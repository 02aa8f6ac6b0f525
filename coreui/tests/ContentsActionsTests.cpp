/*
 * Checks the table of built-in contents actions: sampled codes must give the expected names, and
 * each named picture must exist.
 */
#include "coreui/ContentsActions.h"

#include <corelib/BitmapResources.h>

#include <QString>
#include <gtest/gtest.h>

namespace {

TEST(ContentsActions, NamesAndPicturesByCode) {
    const std::tuple<int, const char*, const char*> rows[] = {
        {0, "actRunModule", "Qz_APPRUN"},  {1, "actShowToolbar", ""},
        {8, "actNodeDelete", "Qz_DELETE"}, {12, "actAddRootFolder", "Qz_NEWROOTFOLDER"},
        {14, "actSetStartPage", ""},       {15, "actAddToFavFromContents", "Qz_FAVORITIES"},
    };
    for (const auto& [code, name, image] : rows) {
        // The code is the index into the table, so inserting or reordering entries breaks these
        // rows.
        EXPECT_STREQ(cInternalContentsActions[code].ActionName, name) << code;
        EXPECT_STREQ(cInternalContentsActions[code].ImageName, image) << code;
    }
    for (const auto& action : cInternalContentsActions) {
        EXPECT_LE(qstrlen(action.ActionName), 24u);
        // An empty image name means the action has no picture to look up.
        if (*action.ImageName)
            EXPECT_EQ(FindBitmapResource(QLatin1String(action.ImageName)).size(), QSize(16, 16))
                << action.ImageName;
    }
}

} // namespace
