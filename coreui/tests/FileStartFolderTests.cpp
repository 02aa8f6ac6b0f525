// Where the file prompts start: the last folder chosen for the kind of file (kept in the user's
// placement file for the next session), else the user's documents folder.

#include "coreui/QzFileDialogs.h"
#include "coreui/WindowPlacement.h"

#include <corelib/IniFiles.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString DocumentsOrHome() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

TEST(FileStartFolder, KindIsTheDefaultExtensionElseTheFiltersFirstMask) {
    const struct {
        const char* defaultExt;
        const char* filter;
        const char* kind;
    } cases[] = {
        {"PDF", "Файл PDF (*.pdf)|*.pdf", "pdf"},
        {"", "Excel|*.xls|HTML|*.htm", "xls"},
        {"", "Файл PDF (*.pdf);;Таблица CSV (*.csv)", "pdf"},
        {"", "Все файлы (*.*)|*.*", "*"},
        {"", "", "*"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QzFileKind(QString::fromUtf8(c.defaultExt), QString::fromUtf8(c.filter)), QString::fromUtf8(c.kind))
            << c.filter;
}

TEST(FileStartFolder, LastChosenFolderOfTheKindWhileItExistsElseDocuments) {
    QTemporaryDir home;
    const QString sizes = home.filePath(QStringLiteral("placement.ini"));
    SetWindowSizeFile(sizes);
    EXPECT_EQ(QzFileStartFolder(QStringLiteral("odt")), DocumentsOrHome());

    QTemporaryDir chosen;
    QzNoteFileFolder(QStringLiteral("odt"), chosen.filePath(QStringLiteral("Отчет.odt")));
    EXPECT_EQ(QzFileStartFolder(QStringLiteral("odt")), chosen.path());
    EXPECT_EQ(QzFileStartFolder(QStringLiteral("ods")), DocumentsOrHome()); // other kinds keep theirs

    // The next session starts there too.
    EXPECT_EQ(TMemIniFile(sizes).ReadString(QStringLiteral("FileDialogFolders"), QStringLiteral("odt"), QString()),
              chosen.path());
    TMemIniFile earlier(sizes);
    earlier.WriteString(QStringLiteral("FileDialogFolders"), QStringLiteral("ods"), home.path());
    earlier.UpdateFile();
    EXPECT_EQ(QzFileStartFolder(QStringLiteral("ods")), home.path());

    // A folder that is gone is not offered.
    ASSERT_TRUE(QDir(chosen.path()).removeRecursively());
    EXPECT_EQ(QzFileStartFolder(QStringLiteral("odt")), DocumentsOrHome());
    SetWindowSizeFile(QString());
}

} // namespace
