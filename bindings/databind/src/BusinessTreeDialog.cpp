/*
 * Lets the user pick a business module, provider or procedure from the server's tree and writes
 * its name into a component, or creates matching components on the designed form. The constructor
 * derives the mode from the property name and finds a broker; LoadFromServer asks that broker for
 * the tree as bytes, and ShowTree turns them into items carrying kind and type roles. Fits, Paint
 * and PopupFor read these roles to decide what can be chosen. A reload deletes the items, so node
 * pointers must not be used after LoadFromServer.
 */
#include "databind/BusinessTreeDialog.h"

#include "databind/ComponentNames.h"

#include <corelib/QzAppServerTree.h>
#include <coreui/QzDialogs.h>
#include <dataclient/QzADOClient.h>
#include <dataclient/QzBusinessData.h>
#include <dataclient/QzClientAppServerProc.h>
#include <dataclient/QzClientDataSet.h>
#include <dataclient/QzDBClient.h>
#include <dataclient/QzProviders.h>
#include <script/ScriptDesign.h>

#include <QBuffer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLoggingCategory>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace {

Q_LOGGING_CATEGORY(lcBusinessTree, "vorna.databind")

constexpr int kKindRole = Qt::UserRole + 1;
// Set on child nodes only; for a module the role is unset and TypeOf reads 0.
constexpr int kTypeRole = Qt::UserRole + 2;
constexpr int kOffsetStep = 12;

int KindOf(const QTreeWidgetItem* node) {
    return node ? node->data(0, kKindRole).toInt() : -1;
}
int TypeOf(const QTreeWidgetItem* node) {
    return node ? node->data(0, kTypeRole).toInt() : 0;
}

// A module, a provider by its type (data packets, ADO), anything else.
QIcon NodeIcon(const QStyle& style, int kind, int providerType) {
    if (kind == TfrmBusinessTree::bmModule) return style.standardIcon(QStyle::SP_DirIcon);
    if (kind == TfrmBusinessTree::bmProvider && providerType == 1)
        return style.standardIcon(QStyle::SP_FileIcon);
    if (kind == TfrmBusinessTree::bmProvider && providerType == 2)
        return style.standardIcon(QStyle::SP_DriveHDIcon);
    return style.standardIcon(QStyle::SP_CommandLink);
}

// The two classes are tested separately, so a true result does not allow a cast to just one of
// them.
bool IsDataSet(TObject& o) {
    return dynamic_cast<TCustomQzClientDataSet*>(&o) || dynamic_cast<TQzADOClientDataSet*>(&o);
}

// Datasets hold their broker as RemoteServer, procedures as ConnectionBroker. Null means either a
// component of another class or one with no broker set, and callers treat both alike.
TQzConnectionBroker* RemoteBrokerOf(TObject& o) {
    if (auto* ds = dynamic_cast<TCustomQzClientDataSet*>(&o)) return ds->RemoteServer();
    if (auto* ado = dynamic_cast<TQzADOClientDataSet*>(&o)) return ado->RemoteServer();
    if (auto* proc = dynamic_cast<TCustomQzClientAppServerProc*>(&o)) return proc->ConnectionBroker();
    return nullptr;
}

QString TextProperty(TObject& o, const QString& name) {
    try {
        return GetDesignProperty(o, name).ToString();
    } catch (const Exception&) {
        return QString(); // a component without that property
    }
}

} // namespace

// The widgets and actions must exist before LoadFromServer runs at the end, because filling the
// tree reaches m_tree and m_ok and reads m_mode and m_module. The component is held by reference
// and has to outlive the dialog. A null host is allowed: properties are then written directly and
// nothing can be created.
TfrmBusinessTree::TfrmBusinessTree(TObject& component, const QString& propertyName, IScriptDesignHost* host,
                                   QWidget* parent)
    : QDialog(parent), m_component(component), m_property(propertyName), m_host(host) {
    setObjectName(QStringLiteral("frmBusinessTree"));
    QString caption = QStringLiteral("Data Modules");
    if (IsGlobalAppServerConnected()) caption += u' ' + GetGlobalAppServerName();
    setWindowTitle(caption);

    m_tree = new QTreeWidget(this);
    m_tree->setColumnCount(2);
    m_tree->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Description")});
    m_tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setEnabled(false);
    m_ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tree, 1);
    layout->addLayout(buttons);
    resize(480, 420);

    // One menu serves all nodes; PopupFor sets its states and handlers anew before it is shown.
    m_menu = new QMenu(this);
    m_select = m_menu->addAction(QStringLiteral("Выбрать"));
    m_create = m_menu->addAction(QStringLiteral("Создать компонент..."));
    m_createBusiness = m_menu->addAction(QStringLiteral("Создать бизнес-компонент..."));
    m_createBusiness->setCheckable(true);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ok, &QPushButton::clicked, this, [this] { AssignAndClose(); });
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] { UpdateOK(); });
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* node) {
        if (!Fits(node)) return;
        SetCurrent(node);
        AssignAndClose();
    });
    // A point outside the items gives no node, and then no menu opens. The point is in viewport
    // coordinates, hence the mapping through viewport().
    connect(m_tree, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (QTreeWidgetItem* node = m_tree->itemAt(at))
            PopupFor(node)->popup(m_tree->viewport()->mapToGlobal(at));
    });
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);

    // The mode and the broker whose server gives the tree.
    m_value = TextProperty(component, propertyName);
    // The property name alone decides the mode, ignoring case: "providername" gives bmProvider,
    // and a name other than these two gives bmModule.
    if (propertyName.compare(QStringLiteral("ProviderName"), Qt::CaseInsensitive) == 0)
        m_mode = bmProvider;
    else if (propertyName.compare(QStringLiteral("ProcName"), Qt::CaseInsensitive) == 0)
        m_mode = bmProcedure;
    else
        m_mode = bmModule;
    switch (m_mode) {
    case bmModule:
        // A component that is itself a broker is borrowed, not owned. Another component gets a
        // private broker, set to the property's present value, that lives as long as the dialog.
        m_broker = dynamic_cast<TQzConnectionBroker*>(&component);
        if (!m_broker) {
            m_ownBroker = std::make_unique<TQzConnectionBroker>();
            m_ownBroker->SetBusinessModule(m_value);
            m_broker = m_ownBroker.get();
        }
        break;
    case bmProvider:
        // A dataset's own broker comes first. Without one, or for a component that is no dataset,
        // the BusinessModule property names the module for a private broker. If that is empty or
        // absent too, m_broker stays null and the tree is empty.
        if (IsDataSet(component)) m_broker = RemoteBrokerOf(component);
        if (!m_broker) {
            const QString module = TextProperty(component, QStringLiteral("BusinessModule"));
            if (!module.isEmpty()) {
                m_ownBroker = std::make_unique<TQzConnectionBroker>();
                m_ownBroker->SetBusinessModule(module);
                m_broker = m_ownBroker.get();
            }
        }
        break;
    case bmProcedure:
        // Procedures have no fallback: without a broker the tree stays empty.
        m_broker = RemoteBrokerOf(component);
        break;
    }
    // Has to be known before loading, since ShowTree searches for this module and Paint makes it
    // bold.
    if (m_broker) m_module = m_broker->BusinessModule();
    LoadFromServer();
}

TfrmBusinessTree::~TfrmBusinessTree() = default;

// An Exception from the broker is logged and leaves the answer empty; LoadTree still runs and so
// clears what the tree showed before.
void TfrmBusinessTree::LoadFromServer() {
    Variant answer;
    if (m_broker) {
        try {
            answer = m_broker->GetBusinessTree();
        } catch (const Exception& e) {
            qCWarning(lcBusinessTree, "Дерево бизнес-модулей не получено: %s", qUtf8Printable(e.Message()));
        }
    }
    LoadTree(answer);
}

// The bytes are kept in a member because ShowTree reads them in place through a QBuffer. A null or
// empty answer becomes an empty array, which ShowTree takes as "no tree" and does not parse.
void TfrmBusinessTree::LoadTree(const Variant& answer) {
    m_treeStream = answer.IsEmptyOrNull() ? QByteArray() : answer.Bytes();
    ShowTree();
}

// Rebuilds the items from m_treeStream: modules at the top, their providers and procedures one
// level below; deeper levels are not read. Clearing deletes the old items, so a caller's pointers
// to them dangle afterwards.
void TfrmBusinessTree::ShowTree() {
    m_tree->clear();
    if (!m_treeStream.isEmpty()) {
        try {
            QBuffer stream(&m_treeStream);
            stream.open(QIODevice::ReadOnly);
            TQzAppServerModuleTree tree;
            tree.LoadFromStream(stream);
            for (TCustomQzNode* module = tree.GetFirst(); module; module = module->GetNextSibling()) {
                const auto* m = dynamic_cast<const TQzAppServerBaseNode*>(module);
                // A node of another class is skipped together with its children.
                if (!m) continue;
                auto* top = new QTreeWidgetItem(m_tree, {m->GetText(), m->Hint()});
                top->setData(0, kKindRole, int(bmModule));
                top->setIcon(0, NodeIcon(*style(), bmModule, 0));
                for (TCustomQzNode* child = module->GetFirstChild(); child; child = child->GetNextSibling()) {
                    const auto* item = dynamic_cast<const TQzAppServerModuleItemNode*>(child);
                    if (!item) continue;
                    auto* node = new QTreeWidgetItem(top, {item->GetText(), item->Hint()});
                    // The node type is stored as a number and later compared with bmProvider and
                    // bmProcedure, so both enumerations have to keep the same numbering.
                    node->setData(0, kKindRole, int(item->NodeType()));
                    node->setData(0, kTypeRole, int(item->ProviderType()));
                    node->setIcon(0, NodeIcon(*style(), KindOf(node), TypeOf(node)));
                }
            }
        } catch (const Exception& e) {
            qCWarning(lcBusinessTree, "Дерево бизнес-модулей не прочитано: %s", qUtf8Printable(e.Message()));
            // A failure may come after some items were added; they are removed so that no partial
            // tree is offered.
            m_tree->clear();
        }
    }
    m_tree->expandAll();
    Paint();
    // The kept module, and in the other modes the node of the property's value.
    QTreeWidgetItem* module = nullptr;
    for (int i = 0; i < m_tree->topLevelItemCount() && !module; ++i)
        if (m_tree->topLevelItem(i)->text(0) == m_module) module = m_tree->topLevelItem(i);
    QTreeWidgetItem* focus = module;
    // The kind is compared as well as the text: for the value "Orders" in provider mode, a
    // procedure called "Orders" is passed over. If the kept module is not in the tree, no node is
    // made current here.
    if (m_mode != bmModule) {
        focus = nullptr;
        if (module)
            for (int i = 0; i < module->childCount() && !focus; ++i)
                if (module->child(i)->text(0) == m_value && KindOf(module->child(i)) == m_mode)
                    focus = module->child(i);
    }
    if (focus) SetCurrent(focus);
    UpdateOK();
}

// Only marks nodes; whether one can be chosen is decided by Fits. Grey means the wrong kind or,
// for a provider, the wrong type: a component of type 1 greys a provider of type 2. It has to run
// again when m_module changes, since the bold font follows it.
void TfrmBusinessTree::Paint() {
    const int componentType = ComponentProviderType();
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        QTreeWidgetItem* node = *it;
        const int kind = KindOf(node);
        bool grey = kind != m_mode;
        if (kind == bmProvider && componentType > 0 && TypeOf(node) != componentType) grey = true;
        // The empty brush removes an earlier grey and brings the default colour back.
        const QBrush brush = grey ? QBrush(Qt::gray) : QBrush();
        node->setForeground(0, brush);
        node->setForeground(1, brush);
        QFont font = node->font(0);
        font.setBold(kind == bmModule && node->text(0) == m_module);
        node->setFont(0, font);
    }
}

// Follows names split at "/": "Sales/Orders" finds the top item "Sales", then its child "Orders".
// A missing name ends the walk with null. An empty path still yields one empty name, so front() is
// valid.
QTreeWidgetItem* TfrmBusinessTree::Node(const QString& path) const {
    const QStringList names = path.split(u'/');
    QTreeWidgetItem* found = nullptr;
    for (int i = 0; i < m_tree->topLevelItemCount() && !found; ++i)
        if (m_tree->topLevelItem(i)->text(0) == names.front()) found = m_tree->topLevelItem(i);
    for (qsizetype n = 1; n < names.size() && found; ++n) {
        QTreeWidgetItem* child = nullptr;
        for (int i = 0; i < found->childCount() && !child; ++i)
            if (found->child(i)->text(0) == names[n]) child = found->child(i);
        found = child;
    }
    return found;
}

// currentItemChanged is not emitted when the node is already current, so the button is updated
// explicitly.
void TfrmBusinessTree::SetCurrent(QTreeWidgetItem* node) {
    m_tree->setCurrentItem(node);
    UpdateOK();
}

// Positive results are compared with the type stored in a node: 2 for an ADO dataset, 1 for the
// other client datasets. With 0 (a provider item) or -1 (another class) the type sets no limit.
// The ADO test comes first, so an object passing both counts as 2.
int TfrmBusinessTree::ComponentProviderType() const {
    if (dynamic_cast<TQzADOClientDataSet*>(&m_component)) return 2;
    if (dynamic_cast<TCustomQzClientDataSet*>(&m_component)) return 1;
    if (dynamic_cast<TProviderItem*>(&m_component)) return 0;
    return -1;
}

// Shared by the OK button, the double click, Assign and the menu. In provider mode a component of
// type 1 accepts a provider of type 1 and refuses type 2, while a TProviderItem accepts either.
bool TfrmBusinessTree::Fits(const QTreeWidgetItem* node) const {
    if (!node || KindOf(node) != m_mode) return false;
    if (m_mode != bmProvider) return true;
    const int componentType = ComponentProviderType();
    return componentType <= 0 || TypeOf(node) == componentType;
}

void TfrmBusinessTree::UpdateOK() {
    m_ok->setEnabled(Fits(m_tree->currentItem()));
}

// A module node is its own answer, so callers need not know which level they hold.
QString TfrmBusinessTree::ParentModule(const QTreeWidgetItem* node) const {
    if (!node) return QString();
    return node->parent() ? node->parent()->text(0) : node->text(0);
}

// If several brokers serve the module, the first in the host's name order wins. An empty module
// name finds nothing, which keeps brokers without a module from matching.
TObject* TfrmBusinessTree::FormBroker(const QString& module) const {
    if (!m_host || module.isEmpty()) return nullptr;
    for (const QString& name : m_host->DesignedNames())
        if (auto* broker = dynamic_cast<TQzConnectionBroker*>(m_host->DesignedObject(name)))
            if (broker->BusinessModule() == module) return broker;
    return nullptr;
}

// Compares the module of the data's broker, not the broker object, so data bound to a second
// broker of the same module counts too.
TObject* TfrmBusinessTree::FormBusinessData(const QString& module) const {
    if (!m_host || module.isEmpty()) return nullptr;
    for (const QString& name : m_host->DesignedNames())
        if (auto* data = dynamic_cast<TCustomQzBusinessData*>(m_host->DesignedObject(name)))
            if (data->ConnectionBroker() && data->ConnectionBroker()->BusinessModule() == module) return data;
    return nullptr;
}

// An object the host knows by name is changed through the host, another one directly. Exceptions
// pass through; AssignAndClose and Run catch them.
void TfrmBusinessTree::SetProperty(TObject& object, const QString& name, const Variant& value) {
    if (m_host && !m_host->DesignedNameOf(object).isEmpty())
        m_host->SetDesignedProperty(object, name, value);
    else
        SetDesignProperty(object, name, value);
}

// The broker on the form for the node's module becomes the object's remote broker; without one
// nothing is bound.
void TfrmBusinessTree::BindToModuleBroker(TObject& object, const QString& property,
                                          const QTreeWidgetItem* node) {
    if (TObject* broker = FormBroker(ParentModule(node)))
        SetProperty(object, property, Variant::FromObject(broker));
}

void TfrmBusinessTree::Assign() {
    QTreeWidgetItem* node = m_tree->currentItem();
    // AssignAndClose accepts the dialog even after this early return, so its callers let it run
    // only for a fitting node.
    if (!Fits(node)) return;
    const bool dataSet = IsDataSet(m_component);
    const bool proc = dynamic_cast<TCustomQzClientAppServerProc*>(&m_component) != nullptr;
    if (dataSet || proc) {
        // A broker that already serves the module is kept. Otherwise the form's broker is bound
        // before the name is written; if the form has none, the old binding stays and only the
        // name changes.
        TQzConnectionBroker* broker = RemoteBrokerOf(m_component);
        if (!broker || broker->BusinessModule() != ParentModule(node))
            BindToModuleBroker(m_component,
                               dataSet ? QStringLiteral("RemoteServer") : QStringLiteral("ConnectionBroker"),
                               node);
        SetProperty(m_component, dataSet ? QStringLiteral("ProviderName") : QStringLiteral("ProcName"),
                    Variant(node->text(0)));
    } else if (dynamic_cast<TQzConnectionBroker*>(&m_component)) {
        SetProperty(m_component, QStringLiteral("BusinessModule"), Variant(node->text(0)));
    } else {
        SetProperty(m_component, m_property, Variant(node->text(0)));
    }
}

// A value the component refuses is shown and the dialog stays open.
void TfrmBusinessTree::AssignAndClose() {
    try {
        Assign();
    } catch (const Exception& e) {
        ErrorMsg(e.Message());
        return;
    }
    accept();
}

// A command of the pop-up menu: a refusal is shown, what was done before it stays.
void TfrmBusinessTree::Run(const std::function<void()>& command) {
    try {
        command();
    } catch (const Exception& e) {
        ErrorMsg(e.Message());
    }
}

QMenu* TfrmBusinessTree::PopupFor(QTreeWidgetItem* node) {
    const int kind = KindOf(node);
    const int componentType = ComponentProviderType();
    // Stricter than Fits for providers: with a component type of 0 or -1 the OK button can still
    // work but this command cannot, because SelectNode handles providers for datasets only.
    m_select->setEnabled(kind == m_mode && (kind != bmProvider || (componentType > 0 && Fits(node))));
    m_create->setEnabled(m_host && node);
    const QString module = kind == bmModule ? node->text(0) : QString();
    m_createBusiness->setVisible(kind == bmModule);
    m_createBusiness->setChecked(kind == bmModule && FormBusinessData(module));
    m_createBusiness->setEnabled(kind == bmModule && FormBroker(module) && !FormBusinessData(module));
    // The actions are reused, so the handlers of the previous popup have to go first. Otherwise
    // one click would also run the command for the earlier node, which a reload may have deleted.
    m_select->disconnect();
    m_create->disconnect();
    m_createBusiness->disconnect();
    connect(m_select, &QAction::triggered, this, [this, node] { Run([this, node] { SelectNode(node); }); });
    connect(m_create, &QAction::triggered, this,
            [this, node] { Run([this, node] { CreateComponent(node); }); });
    connect(m_createBusiness, &QAction::triggered, this,
            [this, node] { Run([this, node] { CreateBusinessComponent(node); }); });
    return m_menu;
}

// Applies the choice but leaves the dialog open, unlike AssignAndClose. The text is copied first
// because a reload deletes the node.
void TfrmBusinessTree::SelectNode(QTreeWidgetItem* node) {
    if (!node || KindOf(node) != m_mode) return;
    const QString text = node->text(0);
    if (auto* broker = dynamic_cast<TQzConnectionBroker*>(&m_component); broker && m_mode == bmModule) {
        SetProperty(*broker, QStringLiteral("BusinessModule"), Variant(text));
        // Set before the reload, since ShowTree searches for m_module. Afterwards the item is
        // looked up by name, as the old pointer may be gone.
        m_module = text;
        if (broker->GetConnected()) LoadFromServer();
        if (QTreeWidgetItem* module = Node(text)) SetCurrent(module);
    } else if (IsDataSet(m_component) && m_mode == bmProvider) {
        if (!Fits(node)) return;
        SetProperty(m_component, QStringLiteral("ProviderName"), Variant(text));
        // Unlike Assign, this binds without comparing, so the first matching broker on the form
        // replaces even another one of the same module.
        BindToModuleBroker(m_component, QStringLiteral("RemoteServer"), node);
    } else if (dynamic_cast<TCustomQzClientAppServerProc*>(&m_component) && m_mode == bmProcedure) {
        SetProperty(m_component, QStringLiteral("ProcName"), Variant(text));
        BindToModuleBroker(m_component, QStringLiteral("ConnectionBroker"), node);
    } else {
        return;
    }
    Paint();
    if (m_host) m_host->DesignModified();
}

// Returns null without a host or when the host makes nothing, so callers test the result. m_offset
// grows by 12 with each call, which places successive components 12 further right and down instead
// of on top of each other.
TObject* TfrmBusinessTree::Create(const QString& className, const QString& prefix, const QString& nodeName) {
    if (!m_host) return nullptr;
    IScriptDesignHost* host = m_host;
    const QString name = CreateComponentName(
        prefix, nodeName, [host](const QString& n) { return host->DesignedObject(n) != nullptr; });
    TObject* made = m_host->CreateDesignedObject(className, name, QPoint(m_offset, m_offset));
    m_offset += kOffsetStep;
    return made;
}

void TfrmBusinessTree::CreateComponent(QTreeWidgetItem* node) {
    if (!node || !m_host) return;
    const QString text = node->text(0);
    switch (KindOf(node)) {
    case bmModule:
        if (TObject* broker = Create(QStringLiteral("TQzConnectionBroker"), QStringLiteral("cbr"), text)) {
            SetProperty(*broker, QStringLiteral("BusinessModule"), Variant(text));
            // A broker that connects as it is made brings the module's tree as the server has it now.
            if (auto* connected = dynamic_cast<TQzConnectionBroker*>(broker);
                connected && connected->GetConnected())
                LoadFromServer();
        }
        break;
    case bmProvider: {
        const bool ado = TypeOf(node) == int(TQzAppServerProviderType::ptRecordset);
        // Other provider types have no dataset class here, so nothing is made.
        if (!ado && TypeOf(node) != int(TQzAppServerProviderType::ptDataPacket)) return;
        TObject* made =
            Create(ado ? QStringLiteral("TQzADOClientDataSet") : QStringLiteral("TQzClientDataSet"),
                   ado ? QStringLiteral("ado") : QStringLiteral("cds"), text);
        if (!made) return;
        SetProperty(*made, QStringLiteral("ProviderName"), Variant(text));
        BindToModuleBroker(*made, QStringLiteral("RemoteServer"), node);
        break;
    }
    case bmProcedure:
        if (TObject* made = Create(QStringLiteral("TQzClientAppServerProc"), QStringLiteral("spr"), text)) {
            SetProperty(*made, QStringLiteral("ProcName"), Variant(text));
            BindToModuleBroker(*made, QStringLiteral("ConnectionBroker"), node);
        }
        break;
    default:
        return;
    }
    Paint();
}

void TfrmBusinessTree::CreateBusinessComponent(QTreeWidgetItem* node) {
    if (KindOf(node) != bmModule) return;
    const QString module = node->text(0);
    TObject* broker = FormBroker(module);
    if (!broker || FormBusinessData(module)) return;
    // Once the broker is set, FormBusinessData finds the new object, and the next popup on this
    // module shows the command checked and disabled.
    if (TObject* made = Create(QStringLiteral("TQzBusinessData"), QStringLiteral("bdt"), module))
        SetProperty(*made, QStringLiteral("ConnectionBroker"), Variant::FromObject(broker));
}
