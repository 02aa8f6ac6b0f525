/*
 * Hosts the band report designer for a view and decides where its layout is kept. LayoutName makes
 * that choice: an empty name means the wrapper, any other a file on the application server, and
 * StoredLayout, SaveReport and ShowPlace all follow it. The button runs DesignReport, which has
 * PrepareDesigner load the layout, fill in datasets and parameters and hook up the callbacks
 * before the modal loop starts. Each save in the designer goes through SaveReport at once,
 * whatever result the dialog later ends with.
 */
#include "viewdesign/frmQzFastReport.h"

#include "ViewDesignLog.h"
#include "viewdesign/DrillDownForm.h"

#include <viewrun/ServerLayout.h>
#include <viewrun/UserRepClasses.h>
#include <viewrun/frmEndUserRepBase.h>

#include <catalog/QzReportTree.h>
#include <corelib/ConsoleSettings.h>
#include <corelib/QzParams.h>
#include <coreui/ModalResults.h>
#include <coreui/QzDialogs.h>
#include <coreui/QzFileDialogs.h>
#include <dataclient/QzDBClient.h>
#include <dataclient/QzProviders.h>
#include <dataset/DataSet.h>
#include <reports/ReportDataSets.h>
#include <reports/ReportDesigner.h>
#include <reports/ReportErrors.h>
#include <reports/ReportExpressionEditor.h>
#include <variant/Guid.h>

#include <QBuffer>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

const QString ServerLayoutParam = QStringLiteral("_FRFUse_");

// The designer's filter "Отчет (*.frf)" as the file prompts take it: "Отчет (*.frf)|*.frf".
QString PromptFilter(const QString& filter) {
    // Captures the text between the first pair of parentheses. "A (*.frf *.txt)" yields "*.frf
    // *.txt", which is split at the space and joined to "A (*.frf *.txt)|*.frf;*.txt". A filter
    // without parentheses gets "|*.*".
    static const QRegularExpression masks(QStringLiteral("\\(([^)]*)\\)"));
    const QRegularExpressionMatch match = masks.match(filter);
    if (!match.hasMatch()) return filter + QStringLiteral("|*.*");
    return filter + u'|' + match.captured(1).split(u' ', Qt::SkipEmptyParts).join(u';');
}

QString AskFileName(QWidget* parent, const QString& caption, const QString& filter, bool save) {
    TQzFilePrompt prompt;
    prompt.Title = caption;
    prompt.Filter = PromptFilter(filter);
    const bool chosen =
        save ? QzFileDialogs().PromptSave(prompt, parent) : QzFileDialogs().PromptOpen(prompt, parent);
    // An empty string tells the designer that no file was chosen.
    return chosen ? prompt.FileName : QString();
}

QMessageBox::StandardButton AskYesNoCancel(const QString& text) {
    switch (YesNoCancelMsg(text)) {
    case mrYes:
        return QMessageBox::Yes;
    case mrNo:
        return QMessageBox::No;
    // Any answer other than yes or no counts as Cancel.
    default:
        return QMessageBox::Cancel;
    }
}

// The expression builder of the drill-down editor works on the open designer's data and
// dictionary, and only while it is open.
class TExpressionBuilderScope {
public:
    // Keeps the builder that was set before and puts it back in the destructor. The new one refers
    // to the designer, so this object must be destroyed before the designer is.
    explicit TExpressionBuilderScope(TfrDesigner& designer) : m_saved(DrillDownExpressionBuilder()) {
        SetDrillDownExpressionBuilder([&designer](QWidget* parent, QString& expression) {
            QString edited;
            // The result goes to a separate string, so a cancelled or empty edit returns false and
            // leaves the caller's expression untouched.
            if (!frEditExpression(parent, designer.DataOwner(), &designer.Report().Variables(), edited) ||
                edited.isEmpty())
                return false;
            expression = frBracketed(edited);
            return true;
        });
    }
    ~TExpressionBuilderScope() { SetDrillDownExpressionBuilder(m_saved); }
    // A copy would restore the saved builder a second time, possibly while another scope is
    // active.
    TExpressionBuilderScope(const TExpressionBuilderScope&) = delete;
    TExpressionBuilderScope& operator=(const TExpressionBuilderScope&) = delete;

private:
    TDrillDownExpressionBuilder m_saved;
};

} // namespace

TfrmQzFastReport::TfrmQzFastReport(QWidget* owner, TCustomReportWrapper& wrapper, TQzReportNode& node)
    : TfrmBaseWrapperEd(owner, wrapper, node), m_reportData(std::make_unique<TfrDataOwner>()) {
    setObjectName(QStringLiteral("frmQzFastReport"));
    setWindowTitle(EditorCaption());
    WrapperAs<TQzFastReportWrapper>();
    // The base made the provider manager's datasets already; later ones join as they are made.
    TProviders& providers = PM().Providers();
    for (int i = 0; i < providers.Count(); ++i) {
        const TProviderItem* item = providers.Items(i);
        if (item->GetDataSet()) m_reportData->AddDataSet(item->GetDataSet());
        // Nested datasets are added separately, since the provider's own dataset does not bring
        // them into the data owner here.
        for (int n = 0; n < item->GetNestedDataSetCount(); ++n)
            if (TDataSet* nested = item->GetNestedDataSets(n)) m_reportData->AddDataSet(nested);
    }
    PM().AfterCreateDataSet = [this](TObject*, TDataSet* dataSet) {
        if (dataSet) m_reportData->AddDataSet(dataSet);
    };

    auto* layout = new QVBoxLayout(pnlClientArea());
    m_place = new QLabel(pnlClientArea());
    m_place->setObjectName(QStringLiteral("lblLayoutPlace"));
    m_place->setWordWrap(true);
    m_design = new QPushButton(QStringLiteral("Настройка отчета..."), pnlClientArea());
    m_design->setObjectName(QStringLiteral("btnDesignReport"));
    layout->addWidget(m_place);
    layout->addWidget(m_design, 0, Qt::AlignLeft);
    layout->addStretch(1);
    ShowPlace();
    connect(m_design, &QPushButton::clicked, this, [this] {
        // Errors are shown here so that they do not leave the slot and pass through Qt's event
        // loop; the place label is refreshed either way.
        try {
            DesignReport();
        } catch (const Exception& e) {
            qCWarning(lcViewDesign) << "report designer:" << e.Message();
            ErrorMsg(e.Message());
        }
        ShowPlace();
    });
    SetDataSet(nullptr);
}

TfrmQzFastReport::~TfrmQzFastReport() {
    // The hook captures this form and adds to m_reportData, which is destroyed right after this
    // body, so it must be cleared first.
    PM().AfterCreateDataSet = nullptr;
}

// The mere presence of the parameter selects server storage; its value is not looked at. The file
// name is the node's GUID with ".frf", so renaming the view does not lose its layout.
QString TfrmQzFastReport::LayoutName() const {
    const TQzParams* params = Node().Params();
    if (!params || !params->FindParam(ServerLayoutParam)) return {};
    return GUIDToString(Node().ID()) + QStringLiteral(".frf");
}

// Gives the bytes the designer starts from. With server storage, no connection or a failed read
// gives an empty layout, a missing file gives the wrapper's own, and a file over the size limit
// throws.
QByteArray TfrmQzFastReport::StoredLayout() const {
    const QString name = LayoutName();
    const QByteArray& ownLayout = WrapperAs<TQzFastReportWrapper>().Data();
    if (name.isEmpty()) return ownLayout;
    // Without a connection the design starts empty; saving it tells the user there is none.
    TIntrConnectionBroker* broker = GetBrokerEntry();
    if (!broker) return {};
    QByteArray layout;
    TServerLayoutRead read = TServerLayoutRead::Missing;
    try {
        read = ReadServerLayout(*broker, name, TfrmEndUserRepBase::MaxServerLayoutBytes, layout);
    } catch (const Exception& e) {
        qCWarning(lcViewDesign) << "server layout" << name << "not read:" << e.Message();
        return {};
    }
    switch (read) {
    case TServerLayoutRead::Missing:
        // Until the server holds the file, the view shows its own layout: the design starts there.
        return ownLayout;
    case TServerLayoutRead::TooLarge:
        qCWarning(lcViewDesign) << "server layout" << name << "is larger than"
                                << TfrmEndUserRepBase::MaxServerLayoutBytes << "bytes";
        // The limit is divided down to whole megabytes for the message; a limit of 5242880 bytes
        // would read as 5.
        throw EReportError(QStringLiteral("макет на сервере больше %1 МБ")
                               .arg(TfrmEndUserRepBase::MaxServerLayoutBytes / (1024 * 1024)));
    case TServerLayoutRead::Read:
        break;
    }
    return layout;
}

// The designer's save callback returns nothing, so every failure to store on the server is
// reported by an exception. The wrapper's own layout is not touched when the server is the target.
void TfrmQzFastReport::SaveReport(const QByteArray& layout) {
    const QString name = LayoutName();
    if (name.isEmpty()) {
        WrapperAs<TQzFastReportWrapper>().SetData(layout);
        return;
    }
    TIntrConnectionBroker* broker = GetBrokerEntry();
    if (!broker) throw EReportError(QStringLiteral("Нет соединения с сервером приложений"));
    QBuffer buffer;
    buffer.setData(layout);
    // The buffer has to be open for reading before PutStream can take the layout from it.
    buffer.open(QIODevice::ReadOnly);
    bool stored = false;
    try {
        stored = broker->PutStream(fdReports, name, &buffer);
    } catch (const Exception& e) {
        throw EReportError(e.Message());
    }
    // A refusal without an exception must not pass for a successful save.
    if (!stored) throw EReportError(QStringLiteral("Сервер не принял файл отчета \"%1\"").arg(name));
}

void TfrmQzFastReport::PrepareDesigner(TfrDesigner& designer) {
    // The data owner is set before Open, so the datasets are already there when the layout is
    // loaded.
    designer.SetDataOwner(m_reportData.get());
    designer.Report().Title = Node().GetText();
    try {
        designer.Open(StoredLayout());
    } catch (const Exception& e) {
        // The designer starts from a new report; the damaged layout stays where it is until saved over.
        qCWarning(lcViewDesign) << "layout of" << Node().GetText() << "not read:" << e.Message();
        ErrorMsg(QStringLiteral("Макет отчета не прочитан: %1").arg(e.Message()));
    }
    OpenDataSets();
    // Done after Open, because the loaded layout may bring its own dictionary. Old parameters are
    // removed before the current ones are added, so those saved with the layout do not linger
    // beside them.
    RemoveParamsFromReportDict(designer.Report());
    AddParamsToReportDict(designer.Report(), GetParams(), {});

    // The callbacks capture this form and the designer by reference; that holds because the
    // designer lives only inside DesignReport.
    designer.OnSave = [this](const QByteArray& layout) { SaveReport(layout); };
    designer.OnDrillDown = [&designer](QString& tag) { return TfrmDrillDownForm::Execute(tag, &designer); };
    // A view that already holds a layout writes "Сохранить как..." to a file; a new one stores it.
    designer.SaveAsToFile = !WrapperAs<TQzFastReportWrapper>().Data().isEmpty();
    designer.OnQuestion = AskYesNoCancel;
    designer.OnError = [](const QString& message) { ErrorMsg(message); };
    designer.OnAskFileName = [&designer](const QString& caption, const QString& filter) {
        return AskFileName(&designer, caption, filter, true);
    };
    designer.OnAskOpenFileName = [&designer](const QString& caption, const QString& filter) {
        return AskFileName(&designer, caption, filter, false);
    };
}

bool TfrmQzFastReport::DesignReport() {
    TfrDesigner designer(pnlClientArea()->window());
    designer.setObjectName(QStringLiteral("frDesigner"));
    PrepareDesigner(designer);
    // Declared after the designer and therefore destroyed before it, which takes its reference out
    // of the global builder in time.
    const TExpressionBuilderScope builder(designer);
    return designer.exec() == QDialog::Accepted;
}

// Reads LayoutName afresh, so the label names the same place that the next load or save will use.
void TfrmQzFastReport::ShowPlace() {
    const QString name = LayoutName();
    m_place->setText(name.isEmpty() ? QStringLiteral("Макет отчета хранится в представлении.")
                                    : QStringLiteral("Макет отчета хранится на сервере: %1").arg(name));
}
