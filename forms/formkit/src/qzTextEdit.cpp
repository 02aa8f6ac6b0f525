/*
 * Edits the text of one dataset field in a plain text box. The run parameters give the field, or
 * another one of the same dataset, and its text is loaded while the form is built. OK puts the
 * text into the field, switching the dataset to editing when needed, but does not post the record.
 * The field is held through its guard, because its dataset may go away while the window is open.
 */
#include "formkit/qzTextEdit.h"

#include "FormKitLog.h"
#include "OfficeFiles.h"

#include <coreui/ModalResults.h>
#include <coreui/QzBtnsPnl.h>
#include <coreui/QzDialogs.h>
#include <dataset/DataSet.h>
#include <dataset/Fields.h>
#include <formrun/MDScriptHandler.h>

#include <QPlainTextEdit>
#include <QVBoxLayout>

TfrmTextEdit::TfrmTextEdit(const std::shared_ptr<IConsoleModule>& module)
    : TfmConsoleFormBase(module), m_text(new QPlainTextEdit(this)), m_buttons(new TQzButtonsPanel(this)) {
    setObjectName(QStringLiteral("frmTextEdit"));
    setWindowTitle(QStringLiteral("Редактор текста"));
    resize(460, 320);
    m_text->setObjectName(QStringLiteral("edText"));
    m_buttons->setObjectName(QStringLiteral("ButtonsPanel"));
    m_buttons->CreateButtons({btOk, btCancel}, btOk);
    m_buttons->Buttons().Items(0)->SetModalResult(mrNone);
    m_buttons->OnButtonClick = [this](QObject*, int index) {
        if (index == 0) WriteText();
        SetModalResult(index == 0 ? mrOk : mrCancel);
        if (!IsShownModal()) close();
    };
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_buttons);
    if (TQzParams* params = RunParams()) Setup(*params);
}

TfrmTextEdit::~TfrmTextEdit() = default;

void TfrmTextEdit::Setup(const TQzParams& runParams) {
    if (const QString caption = RunParamText(runParams, QStringLiteral("_ForceModuleCaption_")).trimmed();
        !caption.isEmpty())
        setWindowTitle(Module() ? caption + QStringLiteral(" - ") + Module()->GetModuleCaption() : caption);
    auto* field = dynamic_cast<TField*>(RunParamObject(runParams, MDBrowserCurFieldName));
    // MemoFieldName moves the editing to another field of the same record; a name the dataset does
    // not have leaves the given field in place.
    if (field && field->DataSet())
        if (const QString other = RunParamText(runParams, QStringLiteral("MemoFieldName")).trimmed();
            !other.isEmpty())
            if (TField* memo = field->DataSet()->FindField(other)) field = memo;
    // Without a field the box starts empty and WriteText later finds nothing to write into.
    m_field = field ? field->Guard() : nullptr;
    m_text->setPlainText(field ? field->AsString() : QString());
}

TField* TfrmTextEdit::Field() const {
    return m_field ? dynamic_cast<TField*>(m_field->object.load()) : nullptr;
}

bool TfrmTextEdit::WriteText() {
    TField* field = Field();
    TDataSet* dataSet = field ? field->DataSet() : nullptr;
    // Checked before Edit, so a closed or read-only dataset is left alone without a message.
    if (!dataSet || dataSet->ReadOnly() || !dataSet->Active()) return false;
    try {
        // A record already being edited or inserted goes on in its state.
        if (dataSet->State() != TDataSetState::dsEdit && dataSet->State() != TDataSetState::dsInsert)
            dataSet->Edit();
        field->SetAsString(m_text->toPlainText());
    } catch (const Exception& e) {
        qCInfo(lcFormKit) << "text of" << field->FieldName() << "not written:" << e.Message();
        ErrorMsg(e.Message());
        return false;
    }
    return true;
}
