// Help for module windows from their catalog node's help reference, the node property window,
// and the what-is-this mode's help contexts and catalog nodes.

#include <ConsoleHelp.h>
#include <SmallWindows.h>
#include <WhatIsThis.h>

#include "support/ModalDriver.h"

#include <catalog/QzContentNodes.h>
#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <catalogui/QzVirtualTree.h>
#include <corelib/QzAppServerTree.h>
#include <coreui/Forms.h>
#include <coreui/QzDialogAnswers.h>
#include <modkit/QzWebNSHandler.h>
#include <variant/SysUtils.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <gtest/gtest.h>
#include <optional>

namespace {

QString S(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// One case of the table below: name is printed when the case fails, and an empty expected means
// that the reference must give no help request at all.
struct HelpRow {
    const char* name;
    const char* reference;
    std::optional<THtmlHelpRequest> expected; // file names relative to the help folder
};

// The folder is just a string here and this test creates no files, so the requests are compared as
// plain values. Whether the page exists is settled later, when a request is turned into a page.
TEST(ConsoleHelp, TheNodesHelpReferenceChoosesContextOrTopic) {
    const QString folder = S("/opt/vorna/Help/");
    const QString console = folder + S("Cockpit.chm");
    // A number after the colon asks for a help context, so "Склад.chm:42" gives context 42 with an
    // empty topic. Other text is a topic: "ostatki" gets ".htm" added, while "page.HTML" keeps its
    // own extension. Having no colon, "page.HTML" is looked up in the console's file. A file part
    // that climbs out of the help folder gives no request, even with a valid number after it.
    const std::vector<HelpRow> rows = {
        {"context", "Склад.chm:42", THtmlHelpRequest{folder + S("Склад.chm"), kHelpContext, 42, {}}},
        {"topic without extension", "Склад.chm:ostatki",
         THtmlHelpRequest{folder + S("Склад.chm"), kDisplayTopic, 0, folder + S("Склад.chm::/ostatki.htm")}},
        {"topic with extension, console's file", "page.HTML",
         THtmlHelpRequest{console, kDisplayTopic, 0, console + S("::/page.HTML")}},
        {"no help", "", std::nullopt},
        {"a file outside the help folder", "../../etc/x.chm:1", std::nullopt},
    };
    for (const HelpRow& row : rows) {
        TCustomQzDocumentNode node;
        node.SetHelpReference(S(row.reference));
        EXPECT_EQ(NodeHelpRequest(&node, folder, console), row.expected) << row.name;
    }
    // A text node and a null form must both come back as "no help" instead of a request for the
    // console's file.
    TQzTextNode folderNode;
    EXPECT_EQ(NodeHelpRequest(&folderNode, folder, console), std::nullopt);
    EXPECT_EQ(ModuleFormHelpRequest(nullptr, folder, console), std::nullopt);
}

// Creates a page that merely has to exist; its text is not compared by the tests. The function
// returns void because ASSERT_TRUE can be used only in such functions, and a failure here ends
// this helper but not the calling test. The file is closed when the function returns, so the
// caller finds it complete.
void WriteFile(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write("<html><body>Справка</body></html>");
}

// The help is HTML: a ".chm" name of a catalog leads to the HTML page beside it.
TEST(ConsoleHelp, RequestsLeadToHtmlPagesAndAnchors) {
    QTemporaryDir dir;
    // The names below are appended directly, so the folder must end with a slash.
    const QString folder = dir.path() + u'/';
    WriteFile(folder + S("Cockpit.html"));
    WriteFile(folder + S("Склад.htm"));
    WriteFile(folder + S("ostatki.htm"));
    // The outcome depends on which pages were written above: Cockpit exists as .html and Склад as
    // .htm, so both replacements for a .chm name are tried. Context 42 becomes the anchor
    // "context-42". The topic ostatki has its own page and needs no anchor. The topic prihod has
    // none, so it becomes the anchor "prihod" on Склад.htm. "../x.htm" is cut down to the anchor
    // "x" and does not lead above the folder.
    const struct {
        const char* name;
        THtmlHelpRequest request;
        THtmlHelpPage expected;
    } rows[] = {
        {"context of the console",
         {folder + S("Cockpit.html"), kHelpContext, 15, {}},
         {folder + S("Cockpit.html"), S("context-15")}},
        {"a compiled name leads to .html",
         {folder + S("Cockpit.chm"), kHelpContext, 2, {}},
         {folder + S("Cockpit.html"), S("context-2")}},
        {"or to .htm",
         {folder + S("Склад.chm"), kHelpContext, 42, {}},
         {folder + S("Склад.htm"), S("context-42")}},
        {"a topic with its own page",
         {folder + S("Склад.chm"), kDisplayTopic, 0, folder + S("Склад.chm::/ostatki.htm")},
         {folder + S("ostatki.htm"), QString()}},
        {"a topic without a page",
         {folder + S("Склад.chm"), kDisplayTopic, 0, folder + S("Склад.chm::/prihod.htm")},
         {folder + S("Склад.htm"), S("prihod")}},
        {"a topic leading out of the folder",
         {folder + S("Склад.chm"), kDisplayTopic, 0, folder + S("Склад.chm::/../x.htm")},
         {folder + S("Склад.htm"), S("x")}},
        {"the index",
         {folder + S("Cockpit.html"), kDisplayTopic, 0, {}},
         {folder + S("Cockpit.html"), QString()}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(HtmlHelpPage(row.request), row.expected) << row.name;
}

TEST(ConsoleHelp, AMissingPageOrBrowserIsSaid) {
    QTemporaryDir dir;
    const QString page = dir.filePath(S("Cockpit.html"));
    std::vector<QUrl> opened;
    // The viewer below captures this flag by reference, so changing it later makes the same viewer
    // report failure.
    bool browser = true;
    SetHtmlHelpViewer([&](const QUrl& url) {
        opened.push_back(url);
        return browser;
    });
    {
        // The scope lives just for this block, so its request count starts from zero and the one
        // prepared answer serves the one expected box.
        TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
        EXPECT_FALSE(ShowHtmlHelp({dir.filePath(S("Cockpit.chm")), kHelpContext, 15, {}}));
        ASSERT_EQ(answers.Requests().size(), 1u);
        // The request names Cockpit.chm, but the message names Cockpit.html, the page that was
        // looked for. The viewer must not be called for a page that is not there.
        EXPECT_EQ(answers.Requests().at(0).Text, HelpFileMissingText.arg(QFileInfo(page).fileName()));
        EXPECT_TRUE(opened.empty());
    }
    // The same request succeeds as soon as the page exists, so the earlier failure must not be
    // remembered.
    WriteFile(page);
    EXPECT_TRUE(ShowHtmlHelp({dir.filePath(S("Cockpit.chm")), kHelpContext, 15, {}}));
    ASSERT_EQ(opened.size(), 1u);
    // The file and the anchor travel in one URL: the path is the page and the fragment is
    // "context-15".
    EXPECT_EQ(opened.at(0).toLocalFile(), page);
    EXPECT_EQ(opened.at(0).fragment(), S("context-15"));
    // Now the page exists but the viewer returns false. That is a different message, and
    // ShowHtmlHelp passes the failure on to its caller.
    browser = false;
    {
        TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
        EXPECT_FALSE(ShowHtmlHelp({page, kDisplayTopic, 0, {}}));
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_EQ(answers.Requests().at(0).Text, HelpViewerMissingText.arg(QFileInfo(page).fileName()));
    }
    // The viewer outlives the test unless it is reset, and it holds references to the local opened
    // and browser.
    SetHtmlHelpViewer(nullptr);
}

// F1 outside a document: the console's help for an administrator, the application's for anyone
// else, where it can be shown here.
TEST(ConsoleHelp, TheSessionChoosesTheConsolesOrTheApplicationsHelp) {
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    const QString console = folder + S("Cockpit.html");
    WriteFile(console);
    WriteFile(folder + S("Магазин.html"));
    const QString guide = S("http://vornaserver/Help/Guide/Shop.html");
    const QString publicPage = S("http://vornaserver/Guide/Shop.html");
    // The session's values are: connected, administrator, the application's help file. Whenever
    // the application's help cannot be used, the console's page is the answer. Магазин.chm is
    // accepted because Магазин.html lies beside it, yet the result keeps the .chm name. In the
    // Public case with "..%2F", the path starts in the help folder but decodes to one that leaves
    // it, so it is refused.
    const struct {
        const char* name;
        THelpSession session;
        bool serverPages;
        QString expected;
    } rows[] = {
        {"no session", {false, false, guide}, true, console},
        {"the administrator", {true, true, guide}, true, console},
        {"a seller, the guide on the server", {true, false, guide}, true, guide},
        {"a seller, server pages not shown here", {true, false, guide}, false, console},
        {"a seller, a page of Public, which anyone writes", {true, false, publicPage}, true, console},
        {"a seller, a Public page named as if of the help folder",
         {true, false, S("http://vornaserver/Help/..%2FGuide/Shop.html")},
         true,
         console},
        {"a seller, a page of the help folder",
         {true, false, S("Магазин.chm")},
         true,
         folder + S("Магазин.chm")},
        {"a seller, a page that is missing", {true, false, S("Склад.html")}, true, console},
        {"a seller, a page outside the help folder", {true, false, S("../Cockpit.html")}, true, console},
        {"a seller, no help of the application", {true, false, QString()}, true, console},
    };
    QObject mainForm;
    for (const auto& row : rows) {
        // The registration is shared by the whole process and survives from one row to the next,
        // so each row sets it explicitly in one direction or the other.
        if (row.serverPages)
            RegisterHttpNameSpace(&mainForm, true);
        else
            UnregisterHttpNameSpace();
        EXPECT_EQ(SessionHelpFile(row.session, folder, console), row.expected) << row.name;
    }
    // Leaves no registration behind: the next test begins by expecting that a server page cannot
    // be shown.
    UnregisterHttpNameSpace();
}

// A page the server keeps in its help folder goes to the viewer as its address, while the viewer
// answers such addresses; a plain name of a form's or catalog's help file is a page of the help
// folder.
TEST(ConsoleHelp, AServerPageGoesToTheViewerAsItsAddress) {
    std::vector<QUrl> opened;
    SetHtmlHelpViewer([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    const QString guide = S("http://vornaserver/Help/Guide/Shop.html");
    {
        TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
        // Nothing answers server addresses yet, so the guide counts as a missing page. The message
        // names the last part of the address, and the viewer is not called.
        EXPECT_FALSE(ShowHtmlHelp({guide, kDisplayTopic, 0, {}}));
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_EQ(answers.Requests().at(0).Text, HelpFileMissingText.arg(S("Shop.html")));
        EXPECT_TRUE(opened.empty());
    }
    QObject mainForm;
    RegisterHttpNameSpace(&mainForm, true);
    EXPECT_TRUE(ShowHtmlHelp({guide, kDisplayTopic, 0, {}}));
    ASSERT_EQ(opened.size(), 1u);
    // The address reaches the viewer whole, without being turned into a local path.
    EXPECT_EQ(opened.at(0), QUrl(guide));
    UnregisterHttpNameSpace();
    SetHtmlHelpViewer(nullptr);

    // These checks run after the registration was removed, so HelpFilePath judges the name alone.
    // A plain name is joined to the folder, with the slash supplied.
    EXPECT_EQ(HelpFilePath(S("MD.chm"), S("/opt/vorna/Help")), S("/opt/vorna/Help/MD.chm"));
    EXPECT_EQ(HelpFilePath(guide, S("/opt/vorna/Help")), guide);
    // The server's name and its help folder are recognised in any letter case, and the address is
    // returned as it was written.
    EXPECT_EQ(HelpFilePath(S("HTTP://VORNASERVER/help/Shop.html"), S("/opt/vorna/Help")),
              S("HTTP://VORNASERVER/help/Shop.html"));
    EXPECT_EQ(HelpFilePath(S("http://vornaserver/Guide/Shop.html"), S("/opt/vorna/Help")), QString())
        << "a page of Public is no help of the site's";
    // An absolute path is returned unchanged, while a relative one that climbs out of the folder
    // gives an empty string.
    EXPECT_EQ(HelpFilePath(S("/srv/help/Cockpit.html"), S("/opt/vorna/Help")), S("/srv/help/Cockpit.html"));
    EXPECT_EQ(HelpFilePath(S("../Bin/dbconnect.ini"), S("/opt/vorna/Help")), QString());
}

TEST(NodeInfoWindow, ShowsTheNodesPropertiesReadOnly) {
    TCustomQzDocumentNode document;
    document.SetText(S("Остатки"));
    document.SetHint(S("Остатки товаров на складах"));
    // The time is converted to the node's own date format and must come back to the minute, as
    // 05.03.2026 14:07.
    document.SetUpTime(QDateTimeToDateTime(QDateTime(QDate(2026, 3, 5), QTime(14, 7))));
    TfrmShowQzNodeInfo window(&document);
    EXPECT_EQ(window.windowTitle(), S("Остатки - Свойства"));
    EXPECT_EQ(window.NameText(), S("Остатки"));
    EXPECT_EQ(window.IDText(), GUIDToString(document.ID()));
    EXPECT_EQ(window.HintText(), S("Остатки товаров на складах"));
    EXPECT_EQ(window.UpTimeText(), S("05.03.2026 14:07"));

    // A node of the server's tree has an ID and a hint but no update time, so that field stays
    // empty.
    TQzAppServerModuleItemNode provider;
    provider.SetText(S("pvdGoods"));
    provider.SetHint(S("Товары"));
    TfrmShowQzNodeInfo providerWindow(&provider);
    EXPECT_EQ(providerWindow.IDText(), GUIDToString(provider.ID()));
    EXPECT_EQ(providerWindow.HintText(), S("Товары"));
    EXPECT_TRUE(providerWindow.UpTimeText().isEmpty());

    // A bare node is neither of the kinds above: ShowNodeInfo reports false for it.
    TCustomQzNode plain;
    EXPECT_FALSE(ShowNodeInfo(&plain));
}

// Queues a press for the mode started next. A zero timer fires only when an event loop runs, so
// this must be called before TWhatIsThisMode::Run, whose loop then delivers the press. The point
// is in the widget's own coordinates. The event goes straight to the widget, bypassing its window.
void PostLeftPress(QWidget* widget, QPoint point = QPoint(2, 2)) {
    QTimer::singleShot(0, widget, [widget, point] {
        const QPointF at(point);
        QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &press);
    });
}

// The control carries the context number and its form names the file. While the form has no help
// file, the name given to Run is used; after SetHelpFile the form's own file wins, with the same
// context 77.
TEST(WhatIsThis, AHelpContextOpensTheHelpOfTheControlsForm) {
    std::vector<std::tuple<QString, int, QVariant>> calls;
    SetApplicationHelp([&calls](const QString& file, int command, const QVariant& data) {
        calls.emplace_back(file, command, data);
    });
    TForm form;
    auto* control = new QWidget(&form);
    control->setProperty(HelpContextProperty, 77);
    control->resize(20, 20);
    form.show();
    PostLeftPress(control);
    EXPECT_TRUE(TWhatIsThisMode::Run(S("Cockpit.chm")));
    form.SetHelpFile(S("Склад.chm"));
    PostLeftPress(control);
    EXPECT_TRUE(TWhatIsThisMode::Run(S("Cockpit.chm")));
    // The handler holds a reference to the local calls, so it is removed before the test ends.
    SetApplicationHelp(nullptr);
    using Call = std::tuple<QString, int, QVariant>;
    EXPECT_EQ(calls, (std::vector<Call>{Call{S("Cockpit.chm"), HELP_CONTEXT, 77},
                                        Call{S("Склад.chm"), HELP_CONTEXT, 77}}));
}

// On a display the press comes to the window first, then to the control under it.
void PostLeftPressThroughTheWindow(QWidget* window, QPoint point) {
    // The event is sent to the native window, which exists once the widget has been shown, so the
    // caller must show it first. The point is in the window's coordinates, and Qt finds the
    // control under it.
    QTimer::singleShot(0, window, [window, point] {
        const QPointF at(point);
        QMouseEvent press(QEvent::MouseButtonPress, at, window->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window->windowHandle(), &press);
    });
}

TEST(WhatIsThis, TheControlsOwnTextOrNothingToTell) {
    TForm form;
    form.resize(200, 100);
    auto* told = new QWidget(&form);
    // The two controls split the form at x = 100, so a press at x = 50 meets the first and one at
    // x = 150 the second.
    told->setGeometry(0, 0, 100, 100);
    told->setWhatsThis(S("Список товаров склада"));
    // The tool tip is set as well, to prove that the control's own help text takes precedence over
    // it.
    told->setToolTip(S("Товары"));
    auto* silent = new QWidget(&form);
    silent->setGeometry(100, 0, 100, 100);
    form.show();
    QApplication::processEvents();

    QString shown;
    // Set before the press, because the hint window opens inside Run and has to be closed from
    // there. If another kind of window appears, shown stays empty and the comparison fails.
    WhenModal([&shown](QWidget* window) {
        if (auto* hint = qobject_cast<TfrmShowHint*>(window)) shown = hint->Text();
        window->close();
    });
    PostLeftPressThroughTheWindow(&form, QPoint(50, 50));
    EXPECT_TRUE(TWhatIsThisMode::Run());
    EXPECT_EQ(shown, S("Список товаров склада"));

    // The second control has neither help text nor a tool tip, so a message box is expected in
    // place of the hint window.
    TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
    PostLeftPressThroughTheWindow(&form, QPoint(150, 50));
    EXPECT_TRUE(TWhatIsThisMode::Run());
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_EQ(answers.Requests().at(0).Text, NoInformationText);
}

TEST(WhatIsThis, ATextNodeUnderThePressInACatalogTreeShowsItsProperties) {
    TQzContents contents;
    TQzContentsRootNode* root = contents.GetRootNode();
    TCustomQzContentNode* stock = root->AddModule(nullptr, S("Остатки"), QString(), drmMDIChild);
    TQzVirtualTree tree;
    // The hint serves the second half of the test, where the press meets no node.
    tree.setToolTip(S("Дерево каталога"));
    tree.SetSourceTree(&contents);
    tree.resize(200, 200);
    tree.show();
    QWidget* viewport = tree.viewport();
    QString shown;
    WhenModal([&shown](QWidget* window) {
        shown = window->windowTitle();
        window->close();
    });
    // The node's rectangle is given in the viewport's coordinates, so the press is sent to the
    // viewport and not to the tree itself.
    PostLeftPress(viewport, tree.visualRect(tree.NodeByQzNode(stock)).center());
    EXPECT_TRUE(TWhatIsThisMode::Run());
    EXPECT_EQ(shown, S("Остатки - Свойства"));

    // No node at the press: the tree's hint instead.
    WhenModal([&shown](QWidget* window) {
        shown = window->windowTitle();
        window->close();
    });
    // The tree holds one module, shown at the top, so a point 5 pixels above the lower edge of the
    // viewport lies on no node. The window's caption tells the hint from the node's properties.
    PostLeftPress(viewport, QPoint(5, viewport->height() - 5));
    EXPECT_TRUE(TWhatIsThisMode::Run());
    EXPECT_EQ(shown, HintWindowCaption);
}

} // namespace
