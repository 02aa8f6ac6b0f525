#pragma once
// The business tree dialog (form "Data Modules") of the provider, procedure and module property
// editors: the server's tree of business modules with their providers and server procedures,
// from which the edited property is chosen, and from whose pop-up menu components are created on
// the form under design.
//
// The mode follows the edited property: "BusinessModule" 0 (a module), "ProviderName" 1 (a
// provider), "ProcName" 2 (a procedure). OK is enabled only for a node of the mode's kind whose
// provider type fits the component: type 1 (data packets) for a client dataset, type 2 (ADO) for
// an ADO client dataset, either for a provider item of the provider manager.
//
// The broker whose server gives the tree: for mode 0 the component when it is a broker, else one
// made by the dialog for the property's value; for mode 1 the remote broker of a dataset, else
// one made for the component's "BusinessModule"; for mode 2 the broker of the server-procedure
// component. Without a broker, or when the server cannot answer, the tree stays empty.

#include <variant/Variant.h>

#include <QDialog>
#include <QPoint>
#include <functional>
#include <memory>

class IScriptDesignHost;
class QAction;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TObject;
class TQzConnectionBroker;

class TfrmBusinessTree : public QDialog {
    Q_OBJECT
public:
    enum TMode { bmModule = 0, bmProvider = 1, bmProcedure = 2 };
    // `host` is the designer whose form holds the component (nullptr: none; then nothing is
    // created and only the component's own property is set).
    TfrmBusinessTree(TObject& component, const QString& propertyName, IScriptDesignHost* host,
                     QWidget* parent = nullptr);
    ~TfrmBusinessTree() override;

    TMode Mode() const noexcept { return m_mode; }
    TQzConnectionBroker* Broker() const noexcept { return m_broker; }
    // Asks the broker's server for the tree (nothing without a broker; a failure is logged and
    // leaves the tree empty) and shows it.
    void LoadFromServer();
    // Shows the tree of a server's answer: the tree's stream as bytes; Empty or Null: no nodes.
    void LoadTree(const Variant& answer);

    QTreeWidget* Tree() const noexcept { return m_tree; }
    QPushButton* OKButton() const noexcept { return m_ok; }
    // A node by its path of names ("Shop/Orders"); nullptr when none.
    QTreeWidgetItem* Node(const QString& path) const;
    // Makes the node current (OK follows it).
    void SetCurrent(QTreeWidgetItem* node);
    // Whether OK may take the node.
    bool Fits(const QTreeWidgetItem* node) const;

    // The pop-up menu of a node with its three commands set for it.
    QMenu* PopupFor(QTreeWidgetItem* node);
    QAction* SelectAction() const noexcept { return m_select; }
    QAction* CreateAction() const noexcept { return m_create; }
    QAction* CreateBusinessAction() const noexcept { return m_createBusiness; }
    // The commands themselves, on a node.
    void SelectNode(QTreeWidgetItem* node);
    void CreateComponent(QTreeWidgetItem* node);
    void CreateBusinessComponent(QTreeWidgetItem* node);

    // OK's assignment to the component for the current node.
    void Assign();

private:
    void AssignAndClose();
    void Run(const std::function<void()>& command);
    void ShowTree();
    void Paint();
    void UpdateOK();
    int ComponentProviderType() const; // 1, 2, 0 for both (a provider item), -1 another component
    TObject* FormBroker(const QString& module) const;
    TObject* FormBusinessData(const QString& module) const;
    void SetProperty(TObject& object, const QString& name, const Variant& value);
    void BindToModuleBroker(TObject& object, const QString& property, const QTreeWidgetItem* node);
    TObject* Create(const QString& className, const QString& prefix, const QString& nodeName);
    QString ParentModule(const QTreeWidgetItem* node) const;

    TObject& m_component;
    QString m_property;
    IScriptDesignHost* m_host;
    TMode m_mode = bmModule;
    TQzConnectionBroker* m_broker = nullptr;
    std::unique_ptr<TQzConnectionBroker> m_ownBroker;
    QString m_value;
    QString m_module;
    QByteArray m_treeStream;
    int m_offset = 0;
    QTreeWidget* m_tree = nullptr;
    QPushButton* m_ok = nullptr;
    QMenu* m_menu = nullptr;
    QAction* m_select = nullptr;
    QAction* m_create = nullptr;
    QAction* m_createBusiness = nullptr;
};
