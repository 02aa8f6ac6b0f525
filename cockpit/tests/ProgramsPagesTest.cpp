// What the applications and favourites pages decide before any page shows: which catalogs and
// in what order, where a server description's favourites file lies, and which files of the
// allowed catalogs the console keeps up to date.

#include <ProgramsPages.h>

#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <corelib/ConsoleSettings.h>
#include <modkit/QzRunner.h>
#include <support/ModKitFakes.h>

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The literals hold Cyrillic text in UTF-8: "Демо" is eight bytes and must become four characters,
// where a Latin-1 conversion would give eight wrong ones.
QString S(const char* text) {
    return QString::fromUtf8(text);
}

TEST(ProgramsPages, AllowedCatalogsFollowTheKeyAndTheServer) {
    const QStringList offered{S("SHOP.SVR"), S("TOOLS.SVR"), S("ARCHIVE.SVR")};
    struct Row {
        const char* name;
        const char* key;
        QStringList expected;
    };
    // A key that names nothing, empty or only separators, means the whole offer, while a key with
    // only unknown names gives an empty list instead of falling back to it. Case does not matter
    // and the result takes the server's spelling: "Archive.svr,shop.svr" gives ARCHIVE.SVR, then
    // SHOP.SVR, the reverse of the server's order.
    const std::vector<Row> rows = {
        {"пустой ключ: все в порядке сервера", "", offered},
        {"одни пробелы и запятые", " , ,", offered},
        {"порядок ключа", "Archive.svr,shop.svr", {S("ARCHIVE.SVR"), S("SHOP.SVR")}},
        {"не предложенный сервером отброшен", "MISSING.SVR, TOOLS.SVR", {S("TOOLS.SVR")}},
        {"только не предложенные", "MISSING.SVR", {}},
        {"повтор показан раз", "SHOP.SVR,SHOP.SVR", {S("SHOP.SVR")}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(AllowedContentsNames(offered, S(row.key)), row.expected) << row.name;
}

TEST(ProgramsPages, AFavouritesFileForEachServerDescriptionInTheUsersFolder) {
    // The folder comes from the function's own answer, so the test need not know where it lies;
    // the next check still requires an absolute path with the file directly in that folder.
    const QString folder = QFileInfo(FavoritesFileName(S("Демо"))).absolutePath();
    EXPECT_EQ(FavoritesFileName(S("Демо")), folder + S("/Демо.fvr"));
    EXPECT_NE(FavoritesFileName(S("Демо")), FavoritesFileName(S("Склад")));
    // A name with separators stays in the folder.
    for (const char* name : {"../up", "a/b", "c\\d", "/abs"})
        EXPECT_EQ(QFileInfo(FavoritesFileName(S(name))).absolutePath(), folder) << name;
}

TEST(ProgramsPages, ApplicationFilesOfTheRunnersAndTheReports) {
    TestRunner scripts(S(".psc;.pas"));
    RegisterModuleRunner(&scripts, scripts.Extensions());
    TestRunner byClass; // no extensions: contributes nothing
    RegisterModuleRunner(&byClass, QString());
    TQzContents programs;
    auto addFile = [](TQzContentsFileNode* node, const char* name, TQzFileDir kind,
                      TQzContentsFileFlags flags) {
        TQzFileList& list = *node->FileList();
        list.SetFileFlags(list.Add(S(name), kind), flags);
    };
    auto* shop =
        static_cast<TQzContentsFileNode*>(programs.AddChild(nullptr, &TQzContentsFileNode::StaticClass()));
    addFile(shop, "sale.pas", fdUnits, 0);
    addFile(shop, "price.xls", fdReports, cfExcludeFromInstall);
    addFile(shop, "notes.txt", fdUnits, 0);
    // A registered extension inside the name is not enough; this one ends in .bak and is left out.
    addFile(shop, "sale.pas.bak", fdUnits, 0);
    addFile(shop, "stock.psc", fdReports, 0); // a script kept as a report: not a unit
    auto* tools =
        static_cast<TQzContentsFileNode*>(programs.AddChild(nullptr, &TQzContentsFileNode::StaticClass()));
    addFile(tools, "calc.psc", fdUnits, cfRemoteModule);
    addFile(tools, "letter.doc", fdReports, 0);
    addFile(tools, "form.rtf", fdReports, 0);

    TQzFileList files;
    // The expected list lacks this entry, so filling has to replace what the list held, not add to
    // it.
    files.Add(S("stale.pas"), fdUnits);
    FillApplicationFiles(programs, files);
    // Units of both catalogs come before the reports, so calc.psc of the second stands ahead of
    // price.xls of the first; the indexes 1 and 2 below rely on that.
    EXPECT_EQ(files.ToStringList(),
              (QStringList{S("sale.pas"), S("calc.psc"), S("price.xls"), S("letter.doc"), S("form.rtf")}));
    EXPECT_EQ(files.GetFileFlags(1), cfRemoteModule);
    EXPECT_EQ(files.GetFileDir(1), fdUnits);
    EXPECT_EQ(files.GetFileFlags(2), cfExcludeFromInstall);
    EXPECT_EQ(files.GetFileDir(2), fdReports);
    // The runners are locals registered by address, so they are taken out before they go out of
    // scope. A failed EXPECT does not end the test, so these lines still run after one.
    UnRegisterModuleRunner(&byClass);
    UnRegisterModuleRunner(&scripts);
}

} // namespace
