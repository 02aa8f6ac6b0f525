// Image lists of named pictures and the actions that take their pictures from them.

#include "coreui/QzAction.h"
#include "coreui/QzImageList.h"

#include <corelib/BitmapResources.h>

#include <variant/Exceptions.h>

#include <QAction>
#include <gtest/gtest.h>
#include <memory>

namespace {

// qRgb sets alpha to 255, so a pixel equals this constant only when it is opaque as well as olive.
const QRgb Olive = qRgb(0x80, 0x80, 0x00);

// QImage equality compares the pixel format along with the pixels, so the tests keep to ARGB32:
// here for the solid images, and through convertToFormat for pictures read back from an icon.
QImage Solid(QColor color, int size = 16) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// A picture as an image list keeps it: the bottom-left pixel's colour made transparent.
QImage Masked(const QString& name) {
    // The expected picture goes through a throwaway list so that it gets the same masking as the
    // one under test; comparing with the raw resource would make the result depend on that
    // masking. The returned QImage is a value and outlives the list.
    TCustomImageList list;
    AddBitmapToImageList(list, FindBitmapResource(name));
    return list.Image(0);
}

TEST(QzPictures, EveryPictureOfTheSystemIs16By16WithATransparentCorner) {
    // The order has no effect on the test; each name is looked up on its own.
    const char* names[] = {"Qz_ABOUT",
                           "Qz_ADDMODULE",
                           "Qz_APPLIST",
                           "Qz_APPLYFILTER",
                           "Qz_APPQUICKRUN",
                           "Qz_APPRUN",
                           "Qz_ATTACH",
                           "Qz_AUTOFILL",
                           "Qz_AUTOFILTER",
                           "Qz_BACK",
                           "Qz_BARCHART",
                           "Qz_CALCULATOR",
                           "Qz_CHANGEPASSWORD",
                           "Qz_CLEARDATA",
                           "Qz_CLOSE",
                           "Qz_CLOSEWND",
                           "Qz_CONNECTED",
                           "Qz_CONTENTPARAMS",
                           "Qz_CONTENTSGROUP",
                           "Qz_COPY",
                           "Qz_COPYRECORD",
                           "Qz_CUT",
                           "Qz_DATABASEEDIT",
                           "Qz_DBSOURCE",
                           "Qz_DBSOURCES",
                           "Qz_DCUBE",
                           "Qz_DELETE",
                           "Qz_DELFILTER",
                           "Qz_DELRECORD",
                           "Qz_DIALOG",
                           "Qz_DISCONNECTED",
                           "Qz_EDITDATA",
                           "Qz_EMPTY",
                           "Qz_EXCEL",
                           "Qz_EXECUTE",
                           "Qz_EXIT",
                           "Qz_EXPORTTOEXCEL",
                           "Qz_EXPORTTOTABLE",
                           "Qz_EXPORTTOWORD",
                           "Qz_FAVORITIES",
                           "Qz_FAVORITIESOPEN",
                           "Qz_FIND",
                           "Qz_FINDNEXT",
                           "Qz_FOLDERCLOSED",
                           "Qz_FOLDEROPENED",
                           "Qz_FOLDERUP",
                           "Qz_FORM",
                           "Qz_FORWARD",
                           "Qz_FULLSCREEN",
                           "Qz_GOTOFIRST",
                           "Qz_GOTOLAST",
                           "Qz_GOTONEXT",
                           "Qz_GOTOPREV",
                           "Qz_HDRNEXT",
                           "Qz_HDRPRIOR",
                           "Qz_HELP",
                           "Qz_HELPFIND",
                           "Qz_HIDELEFTPANEL",
                           "Qz_HOME",
                           "Qz_HTML",
                           "Qz_ICQ_GROUP",
                           "Qz_ICQ_MESSAGE",
                           "Qz_ICQ_NA",
                           "Qz_ICQ_OFFLINE",
                           "Qz_ICQ_ONLINE",
                           "Qz_ICQ_YELLOW",
                           "Qz_IMPORTFROMTABLE",
                           "Qz_LINECHART",
                           "Qz_LOADDATA",
                           "Qz_LOADFROMFILE",
                           "Qz_MAIL",
                           "Qz_MAXIMIZEWND",
                           "Qz_MINIMIZEWND",
                           "Qz_NETFOLDERCLOSED",
                           "Qz_NETFOLDEROPENED",
                           "Qz_NEWFOLDER",
                           "Qz_NEWRECORD",
                           "Qz_NEWROOTFOLDER",
                           "Qz_NORMALVIEW",
                           "Qz_ONEUSER",
                           "Qz_OPEN",
                           "Qz_ORGCHART",
                           "Qz_PANOREL",
                           "Qz_PASTE",
                           "Qz_PIECHART",
                           "Qz_PLANNER",
                           "Qz_POINTCHART",
                           "Qz_POSTDATA",
                           "Qz_PRINT",
                           "Qz_PRINTPREVIEW",
                           "Qz_PRINTSETUP",
                           "Qz_PROCESS",
                           "Qz_PROPERTIES",
                           "Qz_RECORDSLIST",
                           "Qz_REFRESH",
                           "Qz_RENAME",
                           "Qz_REPLACE",
                           "Qz_REPORT",
                           "Qz_REPORTLINKS",
                           "Qz_RESTOREWND",
                           "Qz_SAVEALLDATA",
                           "Qz_SAVEDATA",
                           "Qz_SAVETOFILE",
                           "Qz_SERVERCONNECT",
                           "Qz_SERVERDISCONNECT",
                           "Qz_SETTINGS",
                           "Qz_SHORTCUTS",
                           "Qz_SHOWLEFTPANEL",
                           "Qz_SORTAZ",
                           "Qz_SORTZA",
                           "Qz_SQLEXTVIEW",
                           "Qz_SQLPROCEDURE",
                           "Qz_SQLTABLE",
                           "Qz_SQLVIEW",
                           "Qz_TASK",
                           "Qz_TASKDONE",
                           "Qz_TASKLIST",
                           "Qz_TOOLS",
                           "Qz_TVCOLLAPSE",
                           "Qz_TVEXPAND",
                           "Qz_TVFULLCOLLAPSE",
                           "Qz_TVFULLEXPAND",
                           "Qz_TWOUSERS",
                           "Qz_UNDO",
                           "Qz_UNDODATA",
                           "Qz_WHATISTHIS",
                           "Qz_WINBACK",
                           "Qz_WINCASCADE",
                           "Qz_WINFWD",
                           "Qz_WINHORARRANGE",
                           "Qz_WINTEMPLATES",
                           "Qz_WINVERTARRANGE"};
    // The count guards the table itself: a line lost in an edit would otherwise just shrink the
    // loop below without a failure. Adding or removing a name means changing this number too.
    EXPECT_EQ(std::size(names), 132u);
    for (const char* name : names) {
        const QImage picture = FindBitmapResource(QLatin1String(name));
        // The size is asserted, not just expected, because pixel(0, 15) is out of range for a null
        // or smaller image. The name in the message tells which of the pictures stopped the loop.
        ASSERT_EQ(picture.size(), QSize(16, 16)) << name;
        // Rows count from the top, so in a picture 16 high y = 15 is the bottom row and (0, 15)
        // the bottom-left corner.
        EXPECT_EQ(qAlpha(picture.pixel(0, 15)), 0) << name;
    }
}

TEST(QzPictures, BitmapOnOliveGroundAndMissingOnesLeaveTheGround) {
    QImage bitmap;
    // The bitmap starts out null, so the size checked next can only come from the call: a missing
    // picture still yields a full 16 by 16 ground.
    GetQzImagesBitmap(QStringLiteral("Qz_NOSUCHPICTURE"), bitmap);
    ASSERT_EQ(bitmap.size(), QSize(16, 16));
    // ASSERT leaves the test at the first wrong pixel, which keeps a bad ground from reporting up
    // to 256 failures.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(bitmap.pixel(x, y), Olive);

    // The lower-case name shows that the lookup ignores case. The same bitmap is passed again, so
    // the call also has to replace what the previous one left in it.
    GetQzImagesBitmap(QStringLiteral("qz_folderclosed"), bitmap);
    // The two checks belong together: the corner shows that transparent pixels take the ground
    // colour, and the comparison with a plain olive square shows that a picture was drawn on it at
    // all.
    EXPECT_EQ(bitmap.pixel(0, 15), Olive);
    EXPECT_NE(bitmap, Solid(QColor(Olive)));

    QIcon icon;
    GetQzImagesIcon(QStringLiteral("Qz_HELP"), icon);
    EXPECT_FALSE(icon.isNull());
    // The icon still holds the help picture here, so a missing name must clear it and not merely
    // leave it alone. This differs from the bitmap call, which answers a missing name with the
    // bare ground.
    GetQzImagesIcon(QStringLiteral("Qz_NOSUCHPICTURE"), icon);
    EXPECT_TRUE(icon.isNull());
}

TEST(QzImageList, UserImagesComeFirstThenTheNamesInOrder) {
    TQzImageList list;
    list.UserImages().Add(Solid(Qt::red));
    list.UserImages().Add(Solid(Qt::green));
    // The named pictures are placed after the two user images, so Qz_OPEN gets index 2 + 0 = 2 and
    // Qz_CLOSE 2 + 1 = 3.
    list.SetResourceNames({QStringLiteral("Qz_OPEN"), QStringLiteral("Qz_CLOSE")});

    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list.Image(0), Solid(Qt::red));
    EXPECT_EQ(list.Image(2), Masked(QStringLiteral("Qz_OPEN")));
    EXPECT_EQ(list.Image(3), Masked(QStringLiteral("Qz_CLOSE")));
    // The index returned counts the user images too, so it can be passed to Image() directly. The
    // name is matched without regard to case.
    EXPECT_EQ(list.GetImageIndexes(QStringLiteral("qz_close")), 3);
    // Qz_HELP exists as a picture but was not given to this list: the search covers the list's own
    // names, not the resources. An empty name gives -1 as well.
    EXPECT_EQ(list.GetImageIndexes(QStringLiteral("Qz_HELP")), -1);
    EXPECT_EQ(list.GetImageIndexes(QString()), -1);

    // A user image added later moves the named pictures along.
    list.UserImages().Add(Solid(Qt::blue));
    // Nothing but the user images was touched, so the list has to notice their change by itself.
    // Blue takes index 2, which Qz_OPEN held before, and Qz_OPEN moves to 3.
    ASSERT_EQ(list.Count(), 5);
    EXPECT_EQ(list.Image(2), Solid(Qt::blue));
    EXPECT_EQ(list.GetImageIndexes(QStringLiteral("Qz_OPEN")), 3);
    EXPECT_EQ(list.Image(3), Masked(QStringLiteral("Qz_OPEN")));
}

TEST(QzImageList, AnUnknownNameRaisesAndLeavesNamesAndPicturesAsTheyWere) {
    TQzImageList list;
    list.SetResourceNames({QStringLiteral("Qz_OPEN")});
    try {
        // The valid name stands first on purpose of the check: a list that took over names one by
        // one would already hold Qz_CLOSE when the second one fails.
        list.SetResourceNames({QStringLiteral("Qz_CLOSE"), QStringLiteral("Qz_NOSUCHPICTURE")});
        // Without this line a call that does not throw would pass through the try block unnoticed.
        ADD_FAILURE() << "an unknown picture was accepted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalidate Error!"));
    }
    // Names, pictures and the index lookup are checked separately, since each could be left half
    // changed by a failed call.
    EXPECT_EQ(list.ResourceNames(), QStringList{QStringLiteral("Qz_OPEN")});
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Image(0), Masked(QStringLiteral("Qz_OPEN")));
    EXPECT_EQ(list.GetImageIndexes(QStringLiteral("Qz_CLOSE")), -1);
}

TEST(QzImageList, PicturesOfAnotherSizeAreDroppedWithTheirNames) {
    // The pictures are 16 by 16, so neither fits a list of 24 by 24. Unlike an unknown name this
    // raises nothing; the names are dropped along with the pictures, which keeps both in step.
    TQzImageList large(nullptr, 24, 24);
    large.SetResourceNames({QStringLiteral("Qz_OPEN"), QStringLiteral("Qz_CLOSE")});
    EXPECT_EQ(large.Count(), 0);
    EXPECT_TRUE(large.ResourceNames().isEmpty());

    TQzImageList list;
    list.UserImages().Add(Solid(Qt::red));
    list.SetResourceNames({QStringLiteral("Qz_OPEN")});
    // Resizing a filled list has the same outcome as filling one of the wrong size. The new size
    // is passed on to the user images, which are emptied too, so the red one is gone and no index
    // stays valid.
    list.SetSize(24, 24);
    EXPECT_EQ(list.UserImages().Width(), 24);
    EXPECT_EQ(list.UserImages().Count(), 0);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.GetImageIndexes(QStringLiteral("Qz_OPEN")), -1);
}

// Gives each test a list with red at index 0, Qz_OPEN at 1, Qz_TVFULLEXPAND at 2 and Qz_HELP at 3;
// the indexes expected below rest on this order. The action list keeps working with the address of
// the images, so it is declared after them and destroyed before them.
struct ActionsFixture : ::testing::Test {
    TQzImageList images;
    TActionList actions;

    ActionsFixture() {
        images.UserImages().Add(Solid(Qt::red));
        images.SetResourceNames(
            {QStringLiteral("Qz_OPEN"), QStringLiteral("Qz_TVFULLEXPAND"), QStringLiteral("Qz_HELP")});
        actions.SetImages(&images);
    }
};

TEST_F(ActionsFixture, ConsoleActionsTakeThePictureOfTheirCode) {
    TQzConsoleAction open;
    // The code is set before the action has a list, so the index can only be found once
    // SetActionList supplies the pictures. Code 28 leads to Qz_OPEN, which is index 1 in the
    // fixture.
    open.SetConsoleAction(28); // actOpen
    open.SetActionList(&actions);
    EXPECT_EQ(open.ImageIndex(), 1);
    EXPECT_EQ(open.icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32),
              Masked(QStringLiteral("Qz_OPEN")));

    // The action had a picture a moment ago, so a code without one must reset the index and empty
    // the icon, or the old picture would stay on show.
    open.SetConsoleAction(10); // actSortCancel: no picture
    EXPECT_EQ(open.ImageIndex(), -1);
    EXPECT_TRUE(open.icon().isNull());
    open.SetConsoleAction(45); // actHelp
    EXPECT_EQ(open.ImageIndex(), 3);
    // A code outside the table is treated like one without a picture: the index goes back from 3
    // to -1 and nothing is raised.
    open.SetConsoleAction(200); // registered at run time: not in the table
    EXPECT_EQ(open.ImageIndex(), -1);

    TQzContentsAction expand;
    // Here the list comes first and the code second, the reverse of the console action above; both
    // orders must lead to the picture.
    expand.SetActionList(&actions);
    expand.SetContentsAction(4); // actFullExpand
    EXPECT_EQ(expand.ImageIndex(), 2);
    // Contents actions have their own numbering: 2 leads to Qz_HELP here, the picture that console
    // code 45 has, and both end at index 3.
    expand.SetContentsAction(2); // actShowAppHelp
    EXPECT_EQ(expand.ImageIndex(), 3);
}

TEST_F(ActionsFixture, SuspendedConsoleActionsKeepTheirOwnPicture) {
    TQzConsoleAction registered;
    // Suspension comes before the list, the code and the text, because each of these steps could
    // otherwise replace the index given by hand.
    registered.SetImageUpdatesSuspended(true);
    registered.SetActionList(&actions);
    registered.SetImageIndex(0);
    // In the test above code 28 moves an action to index 1. Here the index must stay 0, also after
    // the text changes.
    registered.SetConsoleAction(28);
    registered.setText(QStringLiteral("Открыть"));
    EXPECT_EQ(registered.ImageIndex(), 0);
    EXPECT_EQ(registered.icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32),
              Solid(Qt::red));
}

TEST_F(ActionsFixture, ANamedActionFollowsItsNameAndTheListsPictures) {
    TQzAction help;
    // The name is stored while there is no list to search; the index 3 appears when the action
    // joins one.
    help.SetResourceName(QStringLiteral("qz_help"));
    help.SetActionList(&actions);
    EXPECT_EQ(help.ImageIndex(), 3);

    // A second user image shifts Qz_HELP from 3 to 4. The action itself is not touched, so the
    // change has to reach it through the action list, and its icon must still show the help
    // picture.
    images.UserImages().Add(Solid(Qt::green)); // the named pictures move along
    EXPECT_EQ(help.ImageIndex(), 4);
    EXPECT_EQ(help.icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32),
              Masked(QStringLiteral("Qz_HELP")));

    // An action accepts an unknown name and merely loses its picture, whereas
    // TQzImageList::SetResourceNames raises for one.
    help.SetResourceName(QStringLiteral("Qz_NOSUCHPICTURE"));
    EXPECT_EQ(help.ImageIndex(), -1);
    EXPECT_TRUE(help.icon().isNull());

    // In a list of plain images the index stays as given.
    TCustomImageList plain;
    // A TCustomImageList has no names to search, so Qz_HELP cannot be resolved there. The index 0
    // set by hand must survive joining the list instead of turning into -1.
    plain.Add(Solid(Qt::blue));
    TActionList other;
    other.SetImages(&plain);
    TQzAction own;
    own.SetResourceName(QStringLiteral("Qz_HELP"));
    own.SetImageIndex(0);
    own.SetActionList(&other);
    EXPECT_EQ(own.ImageIndex(), 0);
    EXPECT_FALSE(own.icon().isNull());
}

TEST(ActionList, CheckingAnActionUnchecksItsGroup) {
    TActionList list;
    TAction first, second, alone;
    for (TAction* action : {&first, &second, &alone}) {
        action->setCheckable(true);
        action->SetActionList(&list);
    }
    // Only these two share group 1; the third action keeps the group it was created with.
    first.SetGroupIndex(1);
    second.SetGroupIndex(1);
    first.setChecked(true);
    alone.setChecked(true);
    // Checking the second action must uncheck the first, its partner in group 1, and leave the
    // third checked although that one was checked in between.
    second.setChecked(true);
    EXPECT_FALSE(first.isChecked());
    EXPECT_TRUE(second.isChecked());
    EXPECT_TRUE(alone.isChecked());

    int runs = 0;
    // The handler holds references to locals, so it may run only while this test's frame is alive.
    second.OnExecute = [&](QObject* sender) {
        EXPECT_EQ(sender, &second);
        ++runs;
    };
    second.trigger();
    // Disabled, the action refuses: Execute answers false and the handler is not called, so the
    // count stays at the 1 left by trigger().
    second.setEnabled(false);
    EXPECT_FALSE(second.Execute());
    EXPECT_EQ(runs, 1);
}

TEST(ActionList, ActionsAndListsMayBeFreedInEitherOrder) {
    auto list = std::make_unique<TActionList>();
    auto gone = std::make_unique<TAction>();
    TAction kept;
    gone->SetActionList(list.get());
    kept.SetActionList(list.get());
    // The action goes first here: it must leave the list on destruction, or the list would keep a
    // dangling pointer. The remaining action moves from index 1 to 0.
    gone.reset();
    ASSERT_EQ(list->ActionCount(), 1);
    EXPECT_EQ(list->Actions(0), &kept);
    // Now the list goes first and must clear the pointer held by its action; otherwise that action
    // would reach into a freed list when it is destroyed at the end of the test.
    list.reset();
    EXPECT_EQ(kept.ActionList(), nullptr);
}

} // namespace
