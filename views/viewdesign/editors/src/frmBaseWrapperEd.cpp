/*
 * Gives the wrapper editors their common frame: a client area for the derived editor to fill, the
 * wrapper and node it works on, and a provider manager of its own. The constructor loads and
 * activates the manager for the kinds rkFastReport and rkXLReport only. SetDataSet stores the
 * design dataset and lets the derived editor refill its controls through DoDataSetChanged.
 */
#include "viewdesign/frmBaseWrapperEd.h"

#include <catalog/QzReportTree.h>
#include <coreui/QzDialogs.h>
#include <dataclient/QzADOClient.h>
#include <dataclient/QzClientDataSet.h>
#include <dataclient/QzProviders.h>
#include <variant/Exceptions.h>

#include <QLoggingCategory>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcWrapperEditors, "vorna.viewdesign")

TfrmBaseWrapperEd::TfrmBaseWrapperEd(QWidget* owner, TCustomReportWrapper& wrapper, TQzReportNode& node)
    : QWidget(owner), m_wrapper(&wrapper), m_node(&node), m_pm(std::make_unique<TQzProviderManager>()),
      m_clientArea(new QWidget(this)) {
    m_clientArea->setObjectName(QStringLiteral("pnlClientArea"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_clientArea);
    const int kind = node.GetReportKind();
    if (kind == rkFastReport || kind == rkXLReport) {
        // Providers of another class are first brought into a TProviders by Assign, since the
        // manager is given that type.
        if (const auto* providers = dynamic_cast<const TProviders*>(node.Providers())) {
            m_pm->SetProviders(providers);
        } else {
            TProviders copy;
            copy.Assign(*node.Providers());
            m_pm->SetProviders(&copy);
        }
        // Without the server the editor still opens, its dataset lists empty, and says why.
        try {
            m_pm->SetActive(true);
        } catch (const Exception& e) {
            qCWarning(lcWrapperEditors) << "the view's providers did not open:" << e.Message();
            ErrorMsg(e.Message());
        }
    }
}

TfrmBaseWrapperEd::~TfrmBaseWrapperEd() = default;

TQzParams& TfrmBaseWrapperEd::GetParams() const {
    return *m_node->Params();
}

// Calls into the derived editor, which fills its controls there. A derived constructor therefore
// calls this last, once those controls exist; the base constructor cannot do it.
void TfrmBaseWrapperEd::SetDataSet(TDataSet* dataSet) {
    m_dataSet = dataSet;
    DoDataSetChanged();
}

void TfrmBaseWrapperEd::OpenDataSets() {
    TProviders& providers = m_pm->Providers();
    for (int i = 0; i < providers.Count(); ++i) {
        TDataSet* dataSet = providers.Items(i)->GetDataSet();
        if (!dataSet) continue;
        // The try is inside the loop, so a dataset that does not open is reported and the
        // remaining ones are still opened.
        try {
            if (auto* ado = dynamic_cast<TQzADOClientDataSet*>(dataSet)) {
                ado->SetOnlyStructure(true);
            } else if (auto* client = dynamic_cast<TCustomQzClientDataSet*>(dataSet)) {
                client->SetPacketRecords(-1);
            }
            dataSet->Open();
        } catch (const Exception& e) {
            qCWarning(lcWrapperEditors)
                << "design dataset" << dataSet->Name() << "did not open:" << e.Message();
            ErrorMsg(e.Message());
        }
    }
}

void TfrmBaseWrapperEd::RaiseWrapperClass(const QString& wanted) const {
    throw EInvalidCast(
        QStringLiteral("Неверное приведение типа: %1 вместо %2").arg(m_wrapper->ClassName(), wanted));
}
