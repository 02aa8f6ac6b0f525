#pragma once
// The base form of every view-kind editor shown on the last page of the view wizard: it holds the
// wrapper being edited, the view node (whose parameters are the editor's), the design dataset
// the field lists come from, and a provider manager for the kinds that design over the view's
// own datasets. The wizard takes the client panel into its page and, when the user finishes,
// asks the editor to write the controls it does not write at once (DoCheckSaveWrapper).

#include <QWidget>
#include <memory>

class TCustomReportWrapper;
class TDataSet;
class TQzParams;
class TQzProviderManager;
class TQzReportNode;

class TfrmBaseWrapperEd : public QWidget {
    Q_OBJECT
public:
    // For the band and spreadsheet reports the provider manager gets a copy of the node's
    // providers and is activated. A derived editor builds its controls and then calls
    // SetDataSet, which fills them.
    TfrmBaseWrapperEd(QWidget* owner, TCustomReportWrapper& wrapper, TQzReportNode& node);
    ~TfrmBaseWrapperEd() override;

    TCustomReportWrapper& Wrapper() const noexcept { return *m_wrapper; }
    TQzReportNode& Node() const noexcept { return *m_node; }
    TQzParams& GetParams() const;
    TDataSet* DataSet() const noexcept { return m_dataSet; }
    // Stores the dataset (nullptr: none) and fills the controls from it and the wrapper.
    void SetDataSet(TDataSet* dataSet);
    TQzProviderManager& PM() const noexcept { return *m_pm; }
    QWidget* pnlClientArea() const noexcept { return m_clientArea; }

    // Opens every dataset of the provider manager in order, structure only for the server's
    // query datasets and all records for client datasets; a dataset that fails shows its error
    // and the others are still opened.
    void OpenDataSets();

    // Writes what the controls hold and the wrapper does not yet.
    virtual void DoCheckSaveWrapper() {}

protected:
    virtual void DoDataSetChanged() {}
    // The wrapper as the editor's own class; EInvalidCast for another class.
    template <class T> T& WrapperAs() const;

private:
    [[noreturn]] void RaiseWrapperClass(const QString& wanted) const;

    TCustomReportWrapper* m_wrapper;
    TQzReportNode* m_node;
    TDataSet* m_dataSet = nullptr;
    std::unique_ptr<TQzProviderManager> m_pm;
    QWidget* m_clientArea;
};

template <class T> T& TfrmBaseWrapperEd::WrapperAs() const {
    auto* wrapper = dynamic_cast<T*>(m_wrapper);
    if (!wrapper) RaiseWrapperClass(T::StaticClass().Name());
    return *wrapper;
}
