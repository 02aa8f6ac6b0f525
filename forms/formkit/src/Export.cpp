// The package the console loads from the "Runners" section of its ini file: the form classes of
// the forms extensions, opened by "<class>.class" modules of catalog nodes.

#include "formkit/DocExport.h"
#include "formkit/MDRecordEditor.h"
#include "formkit/S1ETL.h"
#include "formkit/XlsExport.h"
#include "formkit/XlsImport.h"
#include "formkit/frmMDTreeBrowser.h"
#include "formkit/frmMDTreeSelector.h"
#include "formkit/qzTextEdit.h"
#include "formkit/svrUsers.h"

#include <formrun/MDNodeRunner.h>
#include <modkit/FormClasses.h>

#include <corelib/PackageEntry.h>

void VornaPackageRegister() {
    // A descendant of the browser: "_ForceFormClass_" of a table node may choose it too.
    RegisterMDFormClass(
        FormClassOf<TfrmMDTreeBrowser>(MDTreeBrowserFormClassName, QStringLiteral("Дерево записей")),
        MDBrowserFormClassName);
    // Its picker counterpart, opened by linked items and custom editors of columns.
    RegisterFormClass(
        FormClassOf<TfrmMDTreeSelector>(MDTreeSelectorFormClassName, QStringLiteral("Выбор из дерева")));
    // The exports to Excel and Word and the import from Excel, opened by their class names.
    RegisterFormClass(
        FormClassOf<TfrmXLSExport>(XLSExportClassName, QStringLiteral("Экспорт данных в Excel")));
    RegisterFormClass(
        FormClassOf<TfrmXlsImport>(XlsImportClassName, QStringLiteral("Импорт записей из файла Excel")));
    RegisterFormClass(FormClassOf<TfrmDocExport>(DocExportClassName, QStringLiteral("Экспорт в MS Word")));
    // The record editor, the two pickers of a column's custom editor and the exchange loader.
    RegisterFormClass(
        FormClassOf<TfrmMDRecordEditor>(MDRecordEditorClassName, QStringLiteral("Карточка записи")));
    RegisterFormClass(FormClassOf<TfrmTextEdit>(TextEditClassName, QStringLiteral("Редактор текста")));
    RegisterFormClass(
        FormClassOf<svrUsers::TfrmSvrUsers>(SvrUsersClassName, QStringLiteral("Пользователи сервера")));
    RegisterFormClass(FormClassOf<TS1ETL>(S1ETLClassName, QStringLiteral("Импорт файла обмена 1С")));
}

void VornaPackageUnregister() {
    UnRegisterFormClass(S1ETLClassName);
    UnRegisterFormClass(SvrUsersClassName);
    UnRegisterFormClass(TextEditClassName);
    UnRegisterFormClass(MDRecordEditorClassName);
    UnRegisterFormClass(DocExportClassName);
    UnRegisterFormClass(XlsImportClassName);
    UnRegisterFormClass(XLSExportClassName);
    UnRegisterFormClass(MDTreeSelectorFormClassName);
    UnRegisterMDFormClass(MDTreeBrowserFormClassName);
}

const char* VornaPackageDescription() {
    return "Расширения форм";
}
