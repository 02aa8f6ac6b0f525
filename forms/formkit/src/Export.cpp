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
    RegisterMDFormClass(FormClassOf<TfrmMDTreeBrowser>(MDTreeBrowserFormClassName), MDBrowserFormClassName);
    // Its picker counterpart, opened by linked items and custom editors of columns.
    RegisterFormClass(FormClassOf<TfrmMDTreeSelector>(MDTreeSelectorFormClassName));
    // The exports to Excel and Word and the import from Excel, opened by their class names.
    RegisterFormClass(FormClassOf<TfrmXLSExport>(XLSExportClassName));
    RegisterFormClass(FormClassOf<TfrmXlsImport>(XlsImportClassName));
    RegisterFormClass(FormClassOf<TfrmDocExport>(DocExportClassName));
    // The record editor, the two pickers of a column's custom editor and the exchange loader.
    RegisterFormClass(FormClassOf<TfrmMDRecordEditor>(MDRecordEditorClassName));
    RegisterFormClass(FormClassOf<TfrmTextEdit>(TextEditClassName));
    RegisterFormClass(FormClassOf<svrUsers::TfrmSvrUsers>(SvrUsersClassName));
    RegisterFormClass(FormClassOf<TS1ETL>(S1ETLClassName));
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
