// The default script of a node: each kind's skeleton written, loaded and run by the real
// interpreter with the forms package loaded as the console loads it, declaring exactly the
// events the runner raises for that kind; an existing file replaced only when the user agrees.

#include "formedit/DefMDScript.h"

#include <corelib/QzIniFiles.h>
#include <coreui/QzDialogAnswers.h>
#include <formrun/FormRunUtils.h>
#include <formrun/MDScriptHandler.h>
#include <script/ScriptRegistry.h>

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

namespace {

// Opens without the Text flag, so line ends come back byte for byte and the CRLF checks see what
// was really written. A file that cannot be opened reads as empty.
QByteArray Read(const QString& file) {
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// Every event the form script handler raises, each with a call as the runner makes it.
const std::map<QString, std::function<void(TMDScriptHandler&)>> RunnerEvents = {
    {QStringLiteral("OnBeforeActionExecute"),
     [](TMDScriptHandler& h) {
         // Goes in by reference as true and must come back true, whether the script has an empty
         // handler or none for this event.
         bool allow = true;
         h.DoBeforeActionExecute(nullptr, TConsoleAction(15), allow);
         EXPECT_TRUE(allow);
     }},
    {QStringLiteral("OnAfterActionExecute"), [](TMDScriptHandler& h) { h.DoAfterActionExecute(nullptr, TConsoleAction(15)); }},
    {QStringLiteral("OnGridInitialized"), [](TMDScriptHandler& h) { h.DoGridInitialized(Variant()); }},
    {QStringLiteral("OnFormViewCreate"), [](TMDScriptHandler& h) { h.DoFormViewCreate(Variant()); }},
    {QStringLiteral("OnGetAdditionalCaption"),
     [](TMDScriptHandler& h) {
         QString caption = QStringLiteral("Заголовок");
         h.DoGetAdditionalCaption(caption);
         EXPECT_EQ(caption, QStringLiteral("Заголовок"));
     }},
    {QStringLiteral("OnCallLookupDict"),
     [](TMDScriptHandler& h) {
         TLookupDblClickMode mode = dcmSelectValue;
         bool allow = true;
         h.DoCallLookupDict(nullptr, nullptr, mode, allow);
         EXPECT_TRUE(allow);
     }},
    {QStringLiteral("OnValidateLookupDict"),
     [](TMDScriptHandler& h) { EXPECT_TRUE(h.DoValidateLookupDict(nullptr, nullptr, dcmSelectValue)); }},
    {QStringLiteral("OnParamsInitialized"), [](TMDScriptHandler& h) { h.DoParamsInitialized(nullptr, nullptr); }},
    {QStringLiteral("OnCreate"), [](TMDScriptHandler& h) { h.DoCreate(Variant()); }},
    {QStringLiteral("OnDestroy"), [](TMDScriptHandler& h) { h.DoDestroy(); }},
};

// The events stand in the order in which the skeleton lists its procedures: the test compares the
// two lists as wholes, so a changed order fails too.
struct TKindEvents {
    TMDDocType kind;
    QStringList events;
};

const TKindEvents KindEvents[] = {
    {mdtTable,
     {"OnBeforeActionExecute", "OnAfterActionExecute", "OnGridInitialized", "OnFormViewCreate",
      "OnGetAdditionalCaption", "OnCallLookupDict", "OnValidateLookupDict", "OnParamsInitialized", "OnCreate",
      "OnDestroy"}},
    {mdtView,
     {"OnBeforeActionExecute", "OnAfterActionExecute", "OnGridInitialized", "OnParamsInitialized", "OnCreate",
      "OnDestroy"}},
    {mdtInsert, {"OnParamsInitialized"}},
    {mdtExtProc, {"OnParamsInitialized", "OnCreate", "OnDestroy"}},
    {mdtAssign, {"OnParamsInitialized", "OnCreate", "OnDestroy"}},
    {mdtExternalView, {"OnParamsInitialized", "OnCreate", "OnDestroy"}},
};

class DefaultNodeScript : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to come before any script runs: the assertion below checks that loading has
        // registered the script package, and a failure there skips the test body.
        m_package = LoadPackage(QStringLiteral(FORMRUN_PACKAGE));
        ASSERT_TRUE(ScriptRegistry().IsPackageRegistered(FormRunScriptPackage));
    }
    void TearDown() override {
        // GoogleTest calls TearDown even after a fatal failure in SetUp, so the pointer can still
        // be null here.
        if (m_package) UnloadPackage(m_package);
    }

    void* m_package = nullptr;
    // Deletes itself with its files when the fixture is destroyed, which is after TearDown has
    // unloaded the package.
    QTemporaryDir m_folder;
};

} // namespace

TEST_F(DefaultNodeScript, EachKindsSkeletonRunsAndDeclaresExactlyItsEvents) {
    // Any message box would be a failing script: none may come.
    TQzDialogAnswerScope noBoxes(std::vector<TQzDialogAnswer>{});
    for (const TKindEvents& k : KindEvents) {
        SCOPED_TRACE(int(k.kind));
        EXPECT_EQ(DefMDScriptProcedures(k.kind), k.events);
        // The kind's number goes into the name, so each pass writes a new file and no question
        // about replacing one comes up.
        const QString file = m_folder.filePath(QStringLiteral("Kind%1.pas").arg(int(k.kind)));
        ASSERT_TRUE(CreateDefMDScriptFile(file, k.kind));
        const QByteArray bytes = Read(file);
        EXPECT_TRUE(bytes.startsWith("procedure ")) << "no unit header";
        EXPECT_FALSE(bytes.contains("end."));
        // Counts procedures by their ending: ten for mdtTable, one for mdtInsert.
        EXPECT_EQ(bytes.count("end;\r\n\r\n"), k.events.size()) << "each procedure ends with one empty line";
        // Equal counts mean that no line feed stands without its carriage return.
        EXPECT_EQ(bytes.count('\n'), bytes.count("\r\n"));
        for (char c : bytes)
            EXPECT_LT(static_cast<unsigned char>(c), 0x80) << "single-byte ASCII";

        // A new handler for each kind, so no procedure of the previous script can answer
        // MethodExists; it is also gone before TearDown unloads the package.
        TMDScriptHandler handler;
        handler.SetScriptFile(file);
        ASSERT_TRUE(handler.Run()) << bytes.toStdString();
        // All ten events are raised for every kind, not only the declared ones. For mdtInsert nine
        // of the calls find no procedure and must still pass without an error or a changed
        // argument.
        for (const auto& [event, call] : RunnerEvents) {
            EXPECT_EQ(handler.Scripter().MethodExists(event), k.events.contains(event)) << event.toStdString();
            call(handler);
        }
    }
    EXPECT_TRUE(noBoxes.Requests().empty());
}

TEST_F(DefaultNodeScript, AnExistingFileIsReplacedOnlyWhenTheUserAgrees) {
    const QString file = m_folder.filePath(QStringLiteral("Goods.pas"));
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("begin end.");
    // Closed before the call, so that the old text is on disk and the file is not held open while
    // it is being replaced.
    old.close();

    TQzDialogAnswerScope no({TQzDialogAnswer::Press(1)});
    // Button 1 declines: the result is false and the old bytes stay.
    EXPECT_FALSE(CreateDefMDScriptFile(file, mdtTable));
    EXPECT_EQ(Read(file), QByteArray("begin end."));
    // Fatal on purpose, because the next line indexes the first request.
    ASSERT_EQ(no.Requests().size(), 1u);
    EXPECT_EQ(no.Requests()[0].Text, QStringLiteral("Файл \"Goods.pas\" будет заменен.\nПродолжить?"));

    // Button 0 agrees. The answers belong to this newer scope, while the earlier one stays alive
    // until the end of the test.
    TQzDialogAnswerScope yes({TQzDialogAnswer::Press(0)});
    EXPECT_TRUE(CreateDefMDScriptFile(file, mdtInsert));
    // Comparing the whole file shows that the old text was replaced, not appended to or left
    // behind as a tail.
    EXPECT_EQ(Read(file), DefMDScriptText(mdtInsert).toLatin1());
    EXPECT_EQ(DefMDScriptProcedures(mdtInsert), QStringList{QStringLiteral("OnParamsInitialized")});

    // A folder that does not exist raises an exception; false is kept for the user's refusal.
    EXPECT_THROW(CreateDefMDScriptFile(m_folder.filePath(QStringLiteral("no/such/folder/A.pas")), mdtView),
                 EFCreateError);
}
