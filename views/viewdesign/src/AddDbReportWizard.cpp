/*
 * Runs the six-page dialog that creates or edits a view. Execute builds the wizard, Prepare loads
 * the provider tree and fills the controls, and Finish writes the result once the dialog is
 * accepted. Edits go to m_copy, a working copy of the node, so Cancel leaves the node as it was.
 * Navigation passes through GoToPage: LeavePage stores the page being left by SavePage, then
 * ShowPage fills the next one from m_copy. m_filling is raised while code changes the controls, so
 * that the handlers which store or rebuild data do not mistake this for user input.
 */
#include "viewdesign/AddDbReportWizard.h"

#include "ViewDesignLog.h"
#include "viewdesign/FldLinkEd.h"
#include "viewdesign/ProvidersTreeLoad.h"
#include "viewdesign/ViewKindEditors.h"

#include <viewrun/UserRepClasses.h>

#include <catalog/MDTrees.h>
#include <catalog/QzContentsRoot.h>
#include <clientkit/QzScheme.h>
#include <corelib/QzAppServerTree.h>
#include <coreui/QzDialogs.h>
#include <coreui/QzImageList.h>
#include <coreui/WaitCursor.h>
#include <ctrlkit/fraParamsEditUnit.h>
#include <dataclient/QzADOClient.h>
#include <dataclient/QzClientDataSet.h>
#include <dataclient/QzDBClient.h>
#include <dataclient/QzProviders.h>
#include <variant/ExceptionText.h>
#include <variant/SysUtils.h>

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// NodeRole keeps the address of the tree node behind a row, on module and provider rows alike.
// ProviderRowRole is set on provider rows alone, so ProviderOf can turn down a module row before
// it uses the address.
constexpr int NodeRole = Qt::UserRole + 1;
constexpr int ProviderRowRole = Qt::UserRole + 2;
const QString EditorPageTitle = QStringLiteral("Окончательная настройка");
const QString NotConnectedText = QStringLiteral("Эта операция требует подключения к серверу приложений.");
const QString NoParentText = QStringLiteral("Не назначен модуль запуска!");
const QString NoMasterText = QStringLiteral("<не определен>");

struct TPageText {
    const char16_t* Title;
    const char16_t* Subtitle;
};
// Indexed by page number. The order must match the order in which the constructor adds the pages
// to m_pages, because ShowPage and the steps menu use the same index for both.
constexpr TPageText PageTexts[] = {
    {u"Общие", u"Настройка общих параметров представления"},
    {u"Источник данных", u"Выберите источник(и) данных для представления"},
    {u"Параметры", u"Настройка параметров запроса для представления"},
    {u"Привязки и отношения", u"Привязки параметров и настройка отношений между источниками данных"},
    {u"Форма", u"Выбор формы представления"},
    {u"Окончательная настройка", u"Окончательная настройка формы представления"},
};

QString NodeText(const TCustomQzNode* node) {
    auto* text = dynamic_cast<const TQzTextNode*>(node);
    return text ? text->GetText() : QString();
}

// The name stands in for an empty hint. FillProvidersView then leaves the second column blank, so
// that the same name does not appear twice in one row.
QString Description(const TQzAppServerBaseNode* node) {
    return node->Hint().isEmpty() ? node->GetText() : node->Hint();
}

// Upper-casing lets the catalog and the server spell a name in different case: module "Sales" with
// provider "qOrders" and module "SALES" with "QORDERS" both give "SALES/QORDERS". FindProviderRow,
// by contrast, compares names exactly.
QString SourceKey(const QString& module, const QString& provider) {
    return module.toUpper() + u'/' + provider.toUpper();
}

// The sources the catalog of `node` publishes itself (its forms-and-queries documents), as
// SourceKey. A role that has this catalog may read these; a source of another catalog only
// when the role has that catalog too.
QSet<QString> CatalogSources(const TCustomQzContentNode* node) {
    // A null node or one without contents gives an empty set. FillProvidersView then moves no
    // module to the front and marks no source as belonging to another catalog.
    QSet<QString> keys;
    TCustomQzContents* contents = node ? node->GetContents() : nullptr;
    if (!contents) return keys;
    TStringList nodes;
    TMDHelper(contents).GetNodesList(nodes, MDDocTypeBit(mdtTable) | MDDocTypeBit(mdtView) |
                                                MDDocTypeBit(mdtInsert));
    for (int i = 0; i < nodes.Count(); ++i)
        if (auto* document = dynamic_cast<TMDSimpleProviderNode*>(nodes.GetObject(i)))
            keys.insert(SourceKey(document->GetBusinessModule(), document->GetValidProviderName()));
    return keys;
}

// Makes a fresh wrapper without settings. An unknown kind gives null, for which SetupWrapper shows
// no editor. The org-chart wrapper also gets the node; SavePage passes m_copy here, so the wrapper
// refers to the working copy and must not outlive it.
TComponentPtr<TCustomReportWrapper> NewWrapper(int kind, TQzReportNode* node) {
    switch (kind) {
    case rkDCube:
        return TComponentPtr<TCustomReportWrapper>(new TQzDCubeWrapper());
    case rkTeeChart:
        return TComponentPtr<TCustomReportWrapper>(new TQzChartWrapper());
    case rkFastReport:
        return TComponentPtr<TCustomReportWrapper>(new TQzFastReportWrapper());
    case rkXLReport:
        return TComponentPtr<TCustomReportWrapper>(new TXLReportWrapper());
    case rkOrgChart:
        return TComponentPtr<TCustomReportWrapper>(new TQzOrgChartWrapper(nullptr, node));
    default:
        return nullptr;
    }
}

// The kinds made of one dataset, which the wizard opens for their editors.
bool NeedsDesignDataSet(int kind) {
    return kind == rkDCube || kind == rkTeeChart || kind == rkOrgChart;
}

} // namespace

TfrmAddDbReportWizard::TfrmAddDbReportWizard(TCustomQzContentNode* parent, TQzReportNode* node,
                                             QWidget* owner)
    : QDialog(owner), m_parent(parent), m_node(node), m_copy(std::make_unique<TQzReportNode>()) {
    setObjectName(QStringLiteral("frmAddDbReportWizard"));
    setWindowTitle(QStringLiteral("Настройка представления"));
    QIcon icon;
    GetQzImagesIcon(QStringLiteral("Qz_REPORT"), icon);
    setWindowIcon(icon);
    // For a new view m_node is null and m_copy stays as it was constructed; Finish creates the
    // node later. For an existing view the copy starts from the node's state.
    if (m_node) m_copy->Assign(*m_node);

    // A tree supplied through ProvidersTree is used without being owned, so it must outlive the
    // wizard. Otherwise the wizard makes its own empty tree, which Prepare fills from the server.
    if (ProvidersTree) {
        m_tree = ProvidersTree;
    } else {
        m_ownTree = std::make_unique<TQzAppServerModuleTree>();
        m_tree = m_ownTree.get();
    }

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("lblTitle"));
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_subtitle = new QLabel(this);
    auto* header = new QWidget(this);
    header->setAutoFillBackground(true);
    header->setBackgroundRole(QPalette::Base);
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->addWidget(m_title);
    headerLayout->addWidget(m_subtitle);

    // The pages are built before the navigation buttons, yet handlers connected inside them call
    // SetButtons, which uses those buttons. Nothing done while building a page may therefore fire
    // such a handler; BuildGeneralPage, for instance, checks its default radio button before
    // connecting.
    m_pages = new QStackedWidget(this);
    m_pages->addWidget(BuildGeneralPage());
    m_pages->addWidget(BuildSourcePage());
    m_pages->addWidget(BuildParamsPage());
    m_pages->addWidget(BuildBindingsPage());
    m_pages->addWidget(BuildKindPage());
    m_pages->addWidget(BuildEditorPage());

    m_steps = new QToolButton(this);
    m_steps->setObjectName(QStringLiteral("btnSteps"));
    m_steps->setText(QStringLiteral("Шаги"));
    m_steps->setPopupMode(QToolButton::InstantPopup);
    m_stepsMenu = new QMenu(m_steps);
    for (int page = 0; page < PageCount; ++page) {
        QAction* step = m_stepsMenu->addAction(QString::fromUtf16(PageTexts[page].Title));
        step->setCheckable(true);
        connect(step, &QAction::triggered, this, [this, page] { GoToPage(page); });
    }
    // Clicking a checkable action toggles its mark even when GoToPage refuses the step. The marks
    // and enabled states are therefore worked out again each time the menu opens.
    connect(m_stepsMenu, &QMenu::aboutToShow, this, [this] {
        const QList<QAction*> steps = m_stepsMenu->actions();
        for (int page = 0; page < steps.size(); ++page) {
            steps[page]->setEnabled(IsPageEnabled(page));
            steps[page]->setChecked(page == CurrentPage());
        }
    });
    m_steps->setMenu(m_stepsMenu);
    m_help = new QPushButton(QStringLiteral("Справка"), this);
    m_back = new QPushButton(QStringLiteral("<< Назад"), this);
    m_next = new QPushButton(QStringLiteral("Далее >>"), this);
    m_finish = new QPushButton(QStringLiteral("Готово"), this);
    m_cancel = new QPushButton(QStringLiteral("Отмена"), this);
    m_back->setObjectName(QStringLiteral("btnBack"));
    m_next->setObjectName(QStringLiteral("btnNext"));
    m_finish->setObjectName(QStringLiteral("btnFinish"));
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    m_finish->setDefault(true);
    m_help->setEnabled(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_steps);
    buttons->addWidget(m_help);
    buttons->addStretch();
    buttons->addWidget(m_back);
    buttons->addWidget(m_next);
    buttons->addWidget(m_finish);
    buttons->addWidget(m_cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(header);
    layout->addWidget(m_pages, 1);
    layout->addLayout(buttons);

    connect(m_back, &QPushButton::clicked, this, &TfrmAddDbReportWizard::Back);
    connect(m_next, &QPushButton::clicked, this, &TfrmAddDbReportWizard::Next);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The page in front has not passed through LeavePage, so it is stored here. If storing throws,
    // the message is shown and accept() is not reached: the dialog stays open and Execute does not
    // go on to Finish.
    connect(m_finish, &QPushButton::clicked, this, [this] {
        try {
            SavePage(CurrentPage());
            // A view finished before its kind was chosen takes the kind offered first, so that
            // it opens.
            if (!m_wrapper) {
                FillKinds();
                SavePage(pgKind);
            }
            // The user may have visited the editor and then gone back, so its settings are
            // requested whatever page is in front. On the last page SavePage has already asked
            // once, so DoCheckSaveWrapper must tolerate being called twice in a row.
            if (m_kindEditor) m_kindEditor->DoCheckSaveWrapper();
        } catch (const std::exception& e) {
            ErrorMsg(ExceptionText(e));
            return;
        }
        accept();
    });

    resize(640, 480);
    // The size saved by an earlier wizard's destructor replaces the default, provided that both
    // dimensions are positive.
    if (EndUserRepsSettings && EndUserRepsSettings->WizardHeight > 0 && EndUserRepsSettings->WizardWidth > 0)
        resize(EndUserRepsSettings->WizardWidth, EndUserRepsSettings->WizardHeight);
}

TfrmAddDbReportWizard::~TfrmAddDbReportWizard() {
    if (EndUserRepsSettings) {
        EndUserRepsSettings->WizardHeight = height();
        EndUserRepsSettings->WizardWidth = width();
        // An exception escaping a destructor would terminate the program, so a failed save is only
        // logged. The size is saved after Cancel as well as after OK.
        try {
            EndUserRepsSettings->Save();
        } catch (const std::exception& e) {
            qCWarning(lcViewDesign, "Настройки представлений не сохранены: %s", e.what());
        }
    }
    // The order matters. The client area was moved into the wizard's page and is deleted here,
    // before its editor. The editor was given a plain pointer to the design dataset, so the
    // dataset goes after it. Relations still open are dropped without being stored.
    delete m_kindArea.data();
    m_kindEditor.reset();
    m_designSet.reset();
    if (m_manager) CloseRelations(false);
}

// --- Pages ---

QWidget* TfrmAddDbReportWizard::BuildGeneralPage() {
    auto* page = new QWidget;
    m_caption = new QLineEdit(page);
    m_caption->setObjectName(QStringLiteral("edCaption"));
    m_hint = new QLineEdit(page);
    m_hint->setObjectName(QStringLiteral("edHint"));
    auto* sourceBox = new QGroupBox(QStringLiteral("Тип источника данных:"), page);
    m_single = new QRadioButton(QStringLiteral("Один провайдер"), sourceBox);
    m_multi = new QRadioButton(QStringLiteral("Несколько провайдеров"), sourceBox);
    m_single->setChecked(true);
    auto* sourceLayout = new QVBoxLayout(sourceBox);
    sourceLayout->addWidget(m_single);
    sourceLayout->addWidget(m_multi);
    auto* optionsBox = new QGroupBox(QStringLiteral("Опции:"), page);
    m_hidden = new QCheckBox(QStringLiteral("Скрытый"), optionsBox);
    m_singleInstance = new QCheckBox(QStringLiteral("Запретить запуск нескольких копий"), optionsBox);
    auto* optionsLayout = new QVBoxLayout(optionsBox);
    optionsLayout->addWidget(m_hidden);
    optionsLayout->addWidget(m_singleInstance);
    auto* form = new QFormLayout(page);
    form->addRow(QStringLiteral("Заголовок:"), m_caption);
    form->addRow(QStringLiteral("Описание:"), m_hint);
    form->addRow(sourceBox);
    form->addRow(optionsBox);
    connect(m_caption, &QLineEdit::textChanged, this, [this] { SetButtons(); });
    // Check boxes exist on provider rows only in multi-provider mode, so a switch rebuilds the
    // rows. Watching one radio button is enough, since the two exclude each other. m_copy keeps
    // its former source type until the page is stored or left.
    connect(m_multi, &QRadioButton::toggled, this, [this] {
        if (m_filling) return;
        FillProvidersView();
        SetButtons();
    });
    return page;
}

QWidget* TfrmAddDbReportWizard::BuildSourcePage() {
    auto* page = new QWidget;
    m_providers = new QTreeWidget(page);
    m_providers->setObjectName(QStringLiteral("tvProviders"));
    m_providers->setHeaderLabels({QStringLiteral("Описание"), QStringLiteral("Имя модуля")});
    // A description shows whole, the rows of an opened module too; the module's name takes the rest.
    m_providers->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_providers->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_refresh = new QAction(QStringLiteral("Обновить список источников данных"), this);
    m_refresh->setObjectName(QStringLiteral("actRefreshProviders"));
    // The action is added to the tree, whose context menu is made of its actions, and also to the
    // page. With the widget-with-children context, F5 then works from any control of this page but
    // not from the other pages.
    m_refresh->setShortcut(QKeySequence(Qt::Key_F5));
    m_refresh->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    m_providers->addAction(m_refresh);
    page->addAction(m_refresh);
    m_onlyChecked = new QCheckBox(QStringLiteral("Показать только выбранные источники"), page);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(m_providers, 1);
    layout->addWidget(m_onlyChecked);
    connect(m_refresh, &QAction::triggered, this, &TfrmAddDbReportWizard::RefreshProviders);
    connect(m_onlyChecked, &QCheckBox::toggled, this, [this] { ApplyOnlyChecked(); });
    connect(m_providers, &QTreeWidget::currentItemChanged, this, [this] {
        if (!m_filling) SetButtons();
    });
    // The signal also fires for changes of font, text and colour, so the row kind and column are
    // checked first. Without the m_filling test, RefreshMarks, which sets check states and fonts,
    // would come back here and start ProviderTicked again.
    connect(m_providers, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* row, int column) {
        if (m_filling || column != 0 || !row->data(0, ProviderRowRole).toBool()) return;
        ProviderTicked(row, row->checkState(0) == Qt::Checked);
    });
    // Activating a provider row toggles it when several sources may be chosen; with a single
    // source the focused row is already the choice, so activation moves on to the next page.
    connect(m_providers, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* row) {
        if (!row->data(0, ProviderRowRole).toBool()) return;
        if (IsMultiChosen())
            row->setCheckState(0, row->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        else if (m_next->isEnabled())
            Next();
    });
    return page;
}

QWidget* TfrmAddDbReportWizard::BuildParamsPage() {
    auto* page = new QWidget;
    m_paramsFrame = new TfraParamsEdit(page);
    m_import = new QPushButton(QStringLiteral("Импорт"), page);
    m_import->setObjectName(QStringLiteral("btnImport"));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(m_paramsFrame, 1);
    layout->addWidget(m_import, 0, Qt::AlignLeft);
    // ImportParams talks to the server and may throw. The exception is turned into a message here
    // because exceptions must not pass through Qt's signal delivery.
    connect(m_import, &QPushButton::clicked, this, [this] {
        try {
            ImportParams();
        } catch (const std::exception& e) {
            ErrorMsg(ExceptionText(e));
        }
    });
    return page;
}

QWidget* TfrmAddDbReportWizard::BuildBindingsPage() {
    auto* page = new QWidget;
    m_bindingTabs = new QTabWidget(page);
    m_bindings = new QTreeWidget;
    m_bindings->setObjectName(QStringLiteral("tvBindings"));
    m_bindings->setHeaderLabels({QStringLiteral("Параметр"), QStringLiteral("Привязка")});
    m_bindingTabs->addTab(m_bindings, QStringLiteral("Привязки"));
    auto* relations = new QWidget;
    m_relDetail = new QTreeWidget(relations);
    m_relDetail->setObjectName(QStringLiteral("tvRelationSource"));
    m_relDetail->setHeaderHidden(true);
    m_relMaster = new QComboBox(relations);
    m_relMaster->setObjectName(QStringLiteral("cbRelationMaster"));
    m_relMasterFields = new QLineEdit(relations);
    m_relFieldsButton = new QToolButton(relations);
    m_relFieldsButton->setText(QStringLiteral("..."));
    m_relIndexFields = new QLineEdit(relations);
    auto* masterFieldsRow = new QHBoxLayout;
    masterFieldsRow->addWidget(m_relMasterFields, 1);
    masterFieldsRow->addWidget(m_relFieldsButton);
    auto* relationsForm = new QFormLayout(relations);
    relationsForm->addRow(QStringLiteral("Источник:"), m_relDetail);
    relationsForm->addRow(QStringLiteral("Главный:"), m_relMaster);
    relationsForm->addRow(QStringLiteral("Поля главного:"), masterFieldsRow);
    relationsForm->addRow(QStringLiteral("Поля связи:"), m_relIndexFields);
    m_bindingTabs->addTab(relations, QStringLiteral("Отношения"));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(m_bindingTabs);
    // The datasets of the relations are created when their tab is first shown, not when the page
    // opens. m_manager tells whether they exist: after a failed OpenRelations it is null again, so
    // returning to the tab makes another attempt.
    connect(m_bindingTabs, &QTabWidget::currentChanged, this, [this](int tab) {
        if (tab == 1 && !m_manager) OpenRelations();
    });
    // The row being left must be stored first: m_relCurrent still points to its dataset, and
    // ShowRelation is about to replace both that pointer and the text of the edits.
    connect(m_relDetail, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        if (m_filling) return;
        StoreRelation();
        ShowRelation(current ? static_cast<TDataSet*>(current->data(0, Qt::UserRole).value<void*>())
                             : nullptr);
    });
    connect(m_relMaster, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_filling || !m_manager || !m_relCurrent || index <= 0) return;
        TDataSet* master = m_manager->DataSetByName(m_relMaster->itemText(index));
        if (master && master != m_relCurrent && !GetMasterSource(m_relCurrent))
            SetMasterSource(m_relCurrent, m_manager->DataSourceByDataSet(master));
    });
    // The typed field names are put into the dataset before the pair editor opens, because it
    // works on the dataset and not on these edits. After OK the edits are read back from the
    // dataset.
    connect(m_relFieldsButton, &QToolButton::clicked, this, [this] {
        if (!m_manager || !m_relCurrent) return;
        StoreRelation();
        TDataSet* master = m_manager->DataSetByName(m_relMaster->currentText());
        if (!TfrmFldLinkEd::Execute(master, m_relCurrent, this)) return;
        ShowRelation(m_relCurrent);
    });
    connect(m_bindings, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem* previous) {
                // The combo box exists only on the current row. Removing it loses nothing, since
                // its handler has already copied the choice into the text of the row.
                if (previous && previous->parent()) m_bindings->removeItemWidget(previous, 1);
                if (!current || !current->parent()) return;
                // A child row is edited at once: a choice among the view parameters.
                auto* combo = new QComboBox;
                combo->addItem(QString());
                for (int i = 0; m_copy->Params() && i < m_copy->Params()->Count(); ++i)
                    combo->addItem(m_copy->Params()->Items(i)->Name());
                // Set before the handler is connected, so that merely entering a row stores
                // nothing. If the bound name is not among the view parameters, the combo shows the
                // blank entry while the row keeps its old text until something else is chosen.
                combo->setCurrentText(current->text(1));
                connect(combo, &QComboBox::currentTextChanged, this, [this, current](const QString& text) {
                    current->setText(1, text);
                    StoreBindings();
                });
                m_bindings->setItemWidget(current, 1, combo);
            });
    return page;
}

QWidget* TfrmAddDbReportWizard::BuildKindPage() {
    auto* page = new QWidget;
    m_kinds = new QListWidget(page);
    m_kinds->setObjectName(QStringLiteral("lvKinds"));
    // The loop relies on the kinds from rkDCube to rkOrgChart being consecutive, with a
    // description in cReportKindDesc for each. The kind is kept in the item's data, so other code
    // does not depend on the row number.
    for (int kind = rkDCube; kind <= rkOrgChart; ++kind) {
        auto* item = new QListWidgetItem(cReportKindDesc.at(kind), m_kinds);
        item->setData(Qt::UserRole, kind);
        const int type = GetReportDocTypeIndex(kind);
        if (type >= 0 && type < ConsoleDocTypes().Count())
            item->setIcon(QIcon(QPixmap::fromImage(ConsoleDocTypes().Bitmap(type))));
    }
    auto* layout = new QFormLayout(page);
    layout->addRow(QStringLiteral("Формы представления:"), m_kinds);
    connect(m_kinds, &QListWidget::currentRowChanged, this, [this] { SetButtons(); });
    connect(m_kinds, &QListWidget::itemActivated, this, [this] {
        if (m_next->isEnabled()) Next();
    });
    return page;
}

// The page starts as an empty host. SetupWrapper puts the client area of the kind editor into this
// layout each time the page is shown.
QWidget* TfrmAddDbReportWizard::BuildEditorPage() {
    m_editorHost = new QWidget;
    auto* layout = new QVBoxLayout(m_editorHost);
    layout->setContentsMargins(0, 0, 0, 0);
    return m_editorHost;
}

// --- Execute ---

bool TfrmAddDbReportWizard::Execute(TCustomQzContentNode* parent, TQzReportNode*& node) {
    if (!IsGlobalAppServerConnected()) {
        WarningMsg(NotConnectedText);
        return false;
    }
    if (!parent) throw Exception(NoParentText);
    TfrmAddDbReportWizard wizard(parent, node);
    SetComponentScheme(&wizard);
    wizard.Prepare();
    if (wizard.exec() != QDialog::Accepted) return false;
    wizard.Finish(node);
    return true;
}

void TfrmAddDbReportWizard::Prepare() {
    {
        // The block ends the wait cursor before CheckProviderNodes, which may ask the user a
        // question.
        const TWaitCursor wait;
        // Only an empty tree is loaded. Pruning runs in either case, as a tree supplied from
        // outside may arrive already filled but not pruned.
        if (!m_tree->GetFirst()) LoadProvidersTree(*m_tree);
        PruneProvidersTree(*m_tree);
    }
    if (m_node) {
        try {
            m_wrapper = m_copy->ReadWrapper();
        } catch (const std::exception& e) {
            // A wrapper the editor cannot read is replaced when a kind is chosen.
            qCWarning(lcViewDesign, "Настройки представления %s не прочитаны: %s",
                      qUtf8Printable(m_copy->GetText()), e.what());
        }
    }
    // With m_filling raised, the toggled handler does not rebuild the rows. They are built once
    // below, after the source type is settled: FillProvidersView needs the type to decide on check
    // boxes, and CheckProviderNodes needs the rows.
    m_filling = true;
    m_multi->setChecked(m_copy->GetIsMultiProviders());
    m_single->setChecked(!m_copy->GetIsMultiProviders());
    m_filling = false;
    FillProvidersView();
    CheckProviderNodes();
    m_pages->setCurrentIndex(pgGeneral);
    ShowPage(pgGeneral);
    if (m_node)
        m_next->setFocus();
    else
        m_caption->setFocus();
}

// Runs after the dialog was accepted. The wrapper is serialized into m_copy first, because the
// final Assign carries the copy's state to the node; settings written later would not reach it.
void TfrmAddDbReportWizard::Finish(TQzReportNode*& node) {
    m_copy->WriteWrapper(m_wrapper.get());
    if (!node) {
        TQzContentsRootNode* root = m_parent->GetContentsRootNode();
        // The parent may itself be the catalog root, in which case it is used as the root. The
        // view is then added with a null parent, that is, at the top level of the catalog.
        if (!root) root = dynamic_cast<TQzContentsRootNode*>(m_parent);
        if (!root) throw Exception(QStringLiteral("Не найден каталог для нового представления"));
        node = static_cast<TQzReportNode*>(root->AddDocumentNode(m_parent == root ? nullptr : m_parent,
                                                                 &TQzReportNode::StaticClass(),
                                                                 m_copy->GetText(), m_copy->GetHint()));
        // The new node takes the identity the kind editors already used: a band-report layout kept
        // on the server is named after it.
        if (m_copy->ID() == GUID_NULL)
            m_copy->SetID(node->ID());
        else
            node->SetID(m_copy->ID());
    }
    // For an existing view this is the one place where the wizard writes to the node. For a new
    // one the two identities were made equal above, so the copy and the node agree before the
    // assignment.
    node->Assign(*m_copy);
}

// --- Navigation ---

int TfrmAddDbReportWizard::CurrentPage() const {
    return m_pages->currentIndex();
}

bool TfrmAddDbReportWizard::IsMultiChosen() const {
    return m_multi->isChecked();
}

// The conditions build on one another: Source needs a caption that is not blank, Params also needs
// a chosen provider, and Kind and Editor need what Params needs. With one provider the focused row
// must be a provider, not a module. Bindings additionally requires multi-provider mode. The
// answers come from the controls, not from m_copy.
bool TfrmAddDbReportWizard::IsPageEnabled(int page) const {
    switch (page) {
    case pgGeneral:
        return true;
    case pgSource:
        return !m_caption->text().trimmed().isEmpty();
    case pgParams: {
        if (!IsPageEnabled(pgSource)) return false;
        if (IsMultiChosen()) return CheckedProviderCount() > 0;
        return FocusedProviderRow() != nullptr;
    }
    case pgBindings:
        return IsPageEnabled(pgParams) && IsMultiChosen();
    case pgKind:
        return IsPageEnabled(pgParams);
    case pgEditor:
        return IsPageEnabled(pgKind);
    default:
        return false;
    }
}

// Answers true only when the page was changed. The stack is switched before ShowPage because
// SetButtons, called at its end, looks at the current page. An exception while storing or filling
// is shown as a message and gives false.
bool TfrmAddDbReportWizard::GoToPage(int page) {
    const int from = CurrentPage();
    if (page == from || page < 0 || page >= PageCount || !IsPageEnabled(page)) return false;
    try {
        if (!LeavePage(from, page)) return false;
        m_pages->setCurrentIndex(page);
        ShowPage(page);
    } catch (const std::exception& e) {
        ErrorMsg(ExceptionText(e));
        SetButtons();
        return false;
    }
    return true;
}

// Skips pages that do not apply. With one provider Bindings (3) is disabled, so the step from
// Params (2) goes to Kind (4). If GoToPage refuses the page found, no later one is tried. Back
// works the same way downwards.
void TfrmAddDbReportWizard::Next() {
    for (int page = CurrentPage() + 1; page < PageCount; ++page)
        if (IsPageEnabled(page)) {
            GoToPage(page);
            return;
        }
}

void TfrmAddDbReportWizard::Back() {
    for (int page = CurrentPage() - 1; page >= 0; --page)
        if (IsPageEnabled(page)) {
            GoToPage(page);
            return;
        }
}

// Derives the state of the buttons from the controls, so it has to be called after a change that
// affects IsPageEnabled. The finish button needs a caption and a provider but no visit to the
// later pages; its handler chooses a kind if none was stored.
void TfrmAddDbReportWizard::SetButtons() {
    const int page = CurrentPage();
    m_back->setEnabled(page > 0);
    bool next = page < PageCount - 1;
    if (page == pgGeneral) next = next && !m_caption->text().trimmed().isEmpty();
    if (page == pgSource) next = next && IsPageEnabled(pgParams);
    if (page == pgKind) next = next && m_kinds->currentItem() && !m_kinds->currentItem()->isHidden();
    m_next->setEnabled(next);
    m_finish->setEnabled(IsPageEnabled(pgEditor));
    m_import->setVisible(!IsMultiChosen());
    m_refresh->setEnabled(page == pgSource);
    const bool onlyChecked = IsPageEnabled(pgBindings);
    // The filter makes sense only while some source is ticked. Unticking the last one hides the
    // check box, and the rows it had hidden would stay out of reach; clearing it first runs
    // ApplyOnlyChecked, which shows them again.
    if (!onlyChecked && m_onlyChecked->isChecked()) m_onlyChecked->setChecked(false);
    m_onlyChecked->setVisible(onlyChecked);
}

// Decides whether the step is allowed and stores the page being left. Source is stored before the
// check, because that is what puts a single provider into m_copy; the other pages are stored only
// once the step is allowed. Going from Source back to General stores nothing.
bool TfrmAddDbReportWizard::LeavePage(int from, int to) {
    // A change of source type discards the providers chosen so far. It has to come before
    // RefreshMarks, which takes the ticks from that list, and it takes effect even if the step is
    // refused further down.
    if (IsMultiChosen() != m_copy->GetIsMultiProviders()) {
        m_copy->Providers()->Clear();
        m_copy->SetIsMultiProviders(IsMultiChosen());
    }
    bool allowed = true;
    if (to >= pgSource) {
        RefreshMarks();
        if (from == pgSource) {
            if (const QTreeWidgetItem* row = FocusedProviderRow()) {
                m_focusedModule = row->parent() ? row->parent()->text(0) : QString();
                m_focusedProvider = row->text(0);
            }
            SavePage(pgSource);
        }
        // Source itself can be entered without conditions. A later page needs at least one
        // provider of m_copy to have a row in the tree: with a missing first provider and a
        // present second one the loop stops at the second and allows the step. An empty list
        // refuses it.
        allowed = to == pgSource;
        for (int i = 0; !allowed && i < m_copy->Providers()->Count(); ++i) {
            const TCustomProviderItem* item = m_copy->Providers()->Items(i);
            allowed = FindProviderRow(item->BusinessModule(), item->ProviderName()) != nullptr;
        }
    }
    if (allowed && from != pgSource) SavePage(from);
    return allowed;
}

// Copies one page from the controls into m_copy. It makes no checks of its own, so the callers
// decide whether the page may be left.
void TfrmAddDbReportWizard::SavePage(int page) {
    switch (page) {
    case pgGeneral: {
        m_copy->SetText(m_caption->text());
        m_copy->SetHint(m_hint->text());
        m_copy->SetIsMultiProviders(IsMultiChosen());
        m_copy->SetVisible(!m_hidden->isChecked());
        const TCustomDocumentOptions options = m_copy->GetOptions();
        m_copy->SetOptions(m_singleInstance->isChecked()
                               ? TCustomDocumentOptions(options | cdoMultiInstance)
                               : TCustomDocumentOptions(options & ~cdoMultiInstance));
        m_copy->SetUpTime(Now());
        break;
    }
    case pgSource:
        // In multi-provider mode there is nothing left to store, since ProviderTicked changes the
        // list in m_copy at the moment of each tick.
        if (!IsMultiChosen()) CheckSingleProvider();
        break;
    case pgParams:
        m_copy->SetParams(m_paramsFrame->Params());
        break;
    case pgBindings:
        StoreBindings();
        // Links are stored and the datasets released on leaving the page. Returning to the first
        // tab matters for the next visit: OpenRelations is started by a change to the second tab,
        // which would not be signalled if that tab were still current.
        if (m_manager) CloseRelations(true);
        m_bindingTabs->setCurrentIndex(0);
        break;
    case pgKind: {
        const QListWidgetItem* chosen = m_kinds->currentItem();
        if (!chosen) break;
        const int kind = chosen->data(Qt::UserRole).toInt();
        // Compared before SetReportKind below overwrites the old kind. Choosing the same kind
        // again keeps the wrapper with its settings. When the wrapper is replaced, the editor goes
        // first, because it was built around a pointer to the old one.
        if (kind != m_copy->GetReportKind() || !m_wrapper) {
            if (m_kindEditor) {
                delete m_kindArea.data();
                m_kindEditor.reset();
            }
            m_wrapper = NewWrapper(kind, m_copy.get());
        }
        m_copy->SetReportKind(kind);
        m_copy->SetIsMultiProviders(IsMultiChosen());
        break;
    }
    case pgEditor:
        if (m_kindEditor) m_kindEditor->DoCheckSaveWrapper();
        break;
    default:
        break;
    }
}

// Fills the controls of one page from m_copy, which must therefore already hold what the previous
// page had to store. The texts set here are the defaults; on the last page SetupWrapper replaces
// the title by the caption of the kind editor.
void TfrmAddDbReportWizard::ShowPage(int page) {
    m_title->setText(QString::fromUtf16(PageTexts[page].Title));
    m_subtitle->setText(QString::fromUtf16(PageTexts[page].Subtitle));
    // The value follows the page index, so page 2 gives 702. The last page overwrites it below
    // with a value that depends on the report kind.
    setProperty("helpContext", 700 + page);
    m_filling = true;
    switch (page) {
    case pgGeneral:
        m_caption->setText(m_copy->GetText());
        m_hint->setText(m_copy->GetHint());
        m_multi->setChecked(m_copy->GetIsMultiProviders());
        m_single->setChecked(!m_copy->GetIsMultiProviders());
        m_hidden->setChecked(!m_copy->GetVisible());
        m_singleInstance->setChecked((m_copy->GetOptions() & cdoMultiInstance) != 0);
        break;
    case pgSource:
        // Puts the focus back on the provider stored in m_copy. When it has no row, the current
        // row stays as it is.
        if (!IsMultiChosen() && m_copy->Providers()->Count() > 0) {
            const TCustomProviderItem* item = m_copy->Providers()->Items(0);
            if (QTreeWidgetItem* row = FindProviderRow(item->BusinessModule(), item->ProviderName()))
                m_providers->setCurrentItem(row);
        }
        break;
    case pgParams:
        m_paramsFrame->SetParams(*m_copy->Params());
        break;
    case pgBindings:
        FillBindings();
        break;
    case pgKind:
        FillKinds();
        break;
    case pgEditor:
        // SetupWrapper may show a message and hands control to a kind editor, which is no longer
        // plain filling of controls, so the handlers are let through before it starts.
        m_filling = false;
        setProperty("helpContext", 711 + m_copy->GetReportKind());
        SetupWrapper();
        break;
    default:
        break;
    }
    m_filling = false;
    SetButtons();
}

// --- Providers ---

void TfrmAddDbReportWizard::FillProvidersView() {
    m_filling = true;
    m_providers->clear();
    const bool multi = IsMultiChosen();
    const QSet<QString> own = CatalogSources(m_parent);
    // A source counts as this catalog's own when its module and provider names together match a
    // key from CatalogSources. The provider name alone would not do, as two modules may use the
    // same one.
    const auto isOwn = [&own](const TCustomQzNode* module, const TCustomQzNode* item) {
        const auto* m = dynamic_cast<const TQzAppServerBaseNode*>(module);
        const auto* i = dynamic_cast<const TQzAppServerBaseNode*>(item);
        return m && i && own.contains(SourceKey(m->GetText(), i->GetText()));
    };
    const auto holdsOwn = [&isOwn](const TCustomQzNode* module) {
        for (const TCustomQzNode* child = module->GetFirstChild(); child; child = child->GetNextSibling())
            if (isOwn(module, child)) return true;
        return false;
    };
    std::vector<TCustomQzNode*> modules;
    for (TCustomQzNode* top = m_tree->GetFirst(); top; top = top->GetNextSibling())
        modules.push_back(top);
    const auto byDescription = [](const TCustomQzNode* a, const TCustomQzNode* b) {
        const auto* x = dynamic_cast<const TQzAppServerBaseNode*>(a);
        const auto* y = dynamic_cast<const TQzAppServerBaseNode*>(b);
        return QString::compare(x ? Description(x) : NodeText(a), y ? Description(y) : NodeText(b),
                                Qt::CaseInsensitive) < 0;
    };
    // Sorting ignores case and goes by the text shown. The partition after it must be stable to
    // keep that order inside both groups: modules A, B, C with only B holding own sources come out
    // as B, A, C.
    std::stable_sort(modules.begin(), modules.end(), byDescription);
    // The module that publishes this catalog's sources comes first.
    std::stable_partition(modules.begin(), modules.end(), holdsOwn);
    const QIcon moduleIcon = style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon packetIcon = style()->standardIcon(QStyle::SP_FileIcon);
    const QIcon recordsetIcon = style()->standardIcon(QStyle::SP_DriveHDIcon);
    for (TCustomQzNode* top : modules) {
        auto* module = dynamic_cast<TQzAppServerBaseNode*>(top);
        if (!module) continue;
        auto* moduleRow = new QTreeWidgetItem(m_providers);
        moduleRow->setText(0, Description(module));
        moduleRow->setText(1, module->Hint().isEmpty() ? QString() : module->GetText());
        moduleRow->setIcon(0, moduleIcon);
        moduleRow->setData(0, NodeRole, QVariant::fromValue(quintptr(top)));
        std::vector<TCustomQzNode*> items;
        for (TCustomQzNode* child = top->GetFirstChild(); child; child = child->GetNextSibling())
            items.push_back(child);
        std::stable_sort(items.begin(), items.end(), byDescription);
        // Within it, this catalog's sources first; those of other catalogs are marked, as the
        // roles that have this catalog may not read them.
        const bool marksOthers = holdsOwn(top);
        // In a module without own sources the predicate is true for every item, so the sorted
        // order stays and nothing is marked. Otherwise own sources come first, both groups still
        // sorted.
        std::stable_partition(items.begin(), items.end(),
                              [&](const TCustomQzNode* item) { return !marksOthers || isOwn(top, item); });
        for (TCustomQzNode* child : items) {
            auto* item = dynamic_cast<TQzAppServerModuleItemNode*>(child);
            if (!item || item->NodeType() != TQzAppServerTreeNodeType::ntProvider) continue;
            auto* row = new QTreeWidgetItem(moduleRow);
            row->setText(0, Description(item));
            // The technical name fills the second column only when the first one shows a hint.
            // Code that needs the name must take it from the node, since the first column may hold
            // a description with a suffix.
            row->setText(1, item->Hint().isEmpty() ? QString() : item->GetText());
            row->setIcon(0, item->ProviderType() == TQzAppServerProviderType::ptDataPacket ? packetIcon
                                                                                           : recordsetIcon);
            row->setData(0, NodeRole, QVariant::fromValue(quintptr(child)));
            row->setData(0, ProviderRowRole, true);
            if (marksOthers && !isOwn(top, child)) {
                row->setText(0, Description(item) + RSOtherCatalogSource);
                row->setToolTip(0, RSOtherCatalogSourceHint);
                row->setForeground(0, palette().brush(QPalette::Disabled, QPalette::Text));
            }
            if (multi) row->setCheckState(0, Qt::Unchecked);
        }
    }
    m_filling = false;
    // The new rows start unticked, so the ticks are restored from the providers in m_copy. This
    // comes after m_filling is lowered; RefreshMarks raises it again by itself.
    RefreshMarks();
    if (m_providers->topLevelItemCount() > 0 && !m_providers->currentItem())
        m_providers->setCurrentItem(m_providers->topLevelItem(0));
}

// Answers null for no row and for a module row, so callers can pass the current row unchecked.
TQzAppServerModuleItemNode* TfrmAddDbReportWizard::ProviderOf(const QTreeWidgetItem* row) const {
    if (!row || !row->data(0, ProviderRowRole).toBool()) return nullptr;
    // The rows are rebuilt whenever the tree changes, so their nodes are alive.
    return dynamic_cast<TQzAppServerModuleItemNode*>(
        reinterpret_cast<TCustomQzNode*>(row->data(0, NodeRole).value<quintptr>()));
}

// Takes the module's name from the node and not from the text of the row, which may be a
// description. A row without a parent, or no row, gives an empty string.
static QString ModuleNameOf(const QTreeWidgetItem* row) {
    const QTreeWidgetItem* module = row ? row->parent() : nullptr;
    if (!module) return QString();
    auto* node = reinterpret_cast<TCustomQzNode*>(module->data(0, NodeRole).value<quintptr>());
    return NodeText(node);
}

QTreeWidgetItem* TfrmAddDbReportWizard::FocusedProviderRow() const {
    QTreeWidgetItem* row = m_providers->currentItem();
    return ProviderOf(row) ? row : nullptr;
}

// Looks a provider up by the names stored in m_copy, comparing them with the names of the nodes,
// case included. Null means that the loaded tree does not offer this source.
QTreeWidgetItem* TfrmAddDbReportWizard::FindProviderRow(const QString& module,
                                                        const QString& provider) const {
    for (int m = 0; m < m_providers->topLevelItemCount(); ++m) {
        QTreeWidgetItem* moduleRow = m_providers->topLevelItem(m);
        auto* moduleNode = reinterpret_cast<TCustomQzNode*>(moduleRow->data(0, NodeRole).value<quintptr>());
        if (NodeText(moduleNode) != module) continue;
        for (int p = 0; p < moduleRow->childCount(); ++p)
            if (const TQzAppServerModuleItemNode* item = ProviderOf(moduleRow->child(p));
                item && item->GetText() == provider)
                return moduleRow->child(p);
    }
    return nullptr;
}

// Rows built for single-provider mode carry no check state and read as unchecked, so the count is
// 0 there.
int TfrmAddDbReportWizard::CheckedProviderCount() const {
    int count = 0;
    for (int m = 0; m < m_providers->topLevelItemCount(); ++m)
        for (int p = 0; p < m_providers->topLevelItem(m)->childCount(); ++p)
            if (m_providers->topLevelItem(m)->child(p)->checkState(0) == Qt::Checked) ++count;
    return count;
}

void TfrmAddDbReportWizard::RefreshMarks() {
    if (!IsMultiChosen()) return;
    // The previous value is restored at the end instead of plain false, so that a caller which has
    // raised m_filling itself still finds it raised.
    const bool filling = std::exchange(m_filling, true);
    for (int m = 0; m < m_providers->topLevelItemCount(); ++m)
        for (int p = 0; p < m_providers->topLevelItem(m)->childCount(); ++p) {
            QTreeWidgetItem* row = m_providers->topLevelItem(m)->child(p);
            const TQzAppServerModuleItemNode* item = ProviderOf(row);
            const bool checked = item && m_copy->Providers()->ItemByProviderName(item->GetText());
            row->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
            QFont font = row->font(0);
            font.setBold(checked);
            row->setFont(0, font);
        }
    m_filling = filling;
}

// Matches the providers of m_copy with the rows, so the rows must be built first. A missing
// provider may be removed after a question in multi-provider mode; in single-provider mode it
// stays in the list without one. Answers whether at least one was found.
bool TfrmAddDbReportWizard::CheckProviderNodes() {
    bool found = false;
    TCustomProviders* providers = m_copy->Providers();
    // Runs backwards because Delete(i) shifts the items after it. It also settles the focus: each
    // provider found becomes current in turn, so with items 0, 1 and 2 all present the row of item
    // 0 ends up focused.
    for (int i = providers->Count() - 1; i >= 0; --i) {
        TCustomProviderItem* item = providers->Items(i);
        QTreeWidgetItem* row = FindProviderRow(item->BusinessModule(), item->ProviderName());
        if (row) {
            found = true;
            m_providers->setCurrentItem(row);
            if (row->parent()) row->parent()->setExpanded(true);
            // The provider type is taken anew from the tree, since CreateDataSet and FillBindings
            // later choose the dataset class and the icon by this number.
            item->SetData(qint32(ProviderOf(row)->ProviderType()));
            if (IsMultiChosen()) {
                const bool filling = std::exchange(m_filling, true);
                row->setCheckState(0, Qt::Checked);
                m_filling = filling;
            }
        } else if (IsMultiChosen() && !item->ProviderName().isEmpty()) {
            const QString question =
                QStringLiteral("Провайдер %1 не найден.\n\rВозможно не загружен требуемый модуль "
                               "данных.\n\rУдалить %1 из списка доступных провайдеров?")
                    .arg(item->ProviderName());
            if (YesNoMsg(question, btYes)) providers->Delete(i);
        }
    }
    RefreshMarks();
    return found;
}

// Stores the focused row as the one provider of the view, reusing item 0 or adding it to an empty
// list. With a module row focused it returns without changing anything.
void TfrmAddDbReportWizard::CheckSingleProvider() {
    QTreeWidgetItem* row = FocusedProviderRow();
    const TQzAppServerModuleItemNode* node = ProviderOf(row);
    if (!node) return;
    const QString module = ModuleNameOf(row);
    if (m_copy->Providers()->Count() == 0) m_copy->Providers()->Add();
    TCustomProviderItem* item = m_copy->Providers()->Items(0);
    // The wrapper's settings were made for the former source, so a different provider or module
    // clears them and drops the editor that shows them. Confirming the same source keeps both.
    if (item->ProviderName() != node->GetText() || item->BusinessModule() != module) {
        item->SetProviderName(node->GetText());
        item->SetBusinessModule(module);
        item->SetName(Description(node));
        if (m_wrapper) m_wrapper->Clear();
        if (m_kindEditor) {
            delete m_kindArea.data();
            m_kindEditor.reset();
        }
    }
    item->SetData(qint32(node->ProviderType()));
    // Made anew even when the provider is unchanged. The dataset is not opened here; SetupWrapper
    // does that for the kinds that need it.
    CreateDataSet(int(node->ProviderType()), module, node->GetText());
}

// Brings the list in m_copy in line with a tick. Ticking a source that is already listed updates
// its item and fetches its parameters again, which RefreshProviders relies on.
void TfrmAddDbReportWizard::ProviderTicked(QTreeWidgetItem* row, bool checked) {
    const TQzAppServerModuleItemNode* node = ProviderOf(row);
    if (!node) return;
    TCustomProviders* providers = m_copy->Providers();
    const QString module = ModuleNameOf(row);
    TCustomProviderItem* item = nullptr;
    for (int i = 0; i < providers->Count() && !item; ++i)
        if (providers->Items(i)->ProviderName() == node->GetText() &&
            providers->Items(i)->BusinessModule() == module)
            item = providers->Items(i);
    if (!checked) {
        if (item) providers->Delete(item->Index());
        RefreshMarks();
        SetButtons();
        return;
    }
    if (!item) item = providers->Add();
    item->SetData(qint32(node->ProviderType()));
    item->SetBusinessModule(module);
    item->SetProviderName(node->GetText());
    item->SetName(Description(node));
    try {
        CreateDataSet(int(node->ProviderType()), module, node->GetText());
        TQzParams fetched;
        FetchParams(fetched);
        TQzParams former;
        // Bindings survive a new fetch by parameter name: if "DateFrom" was bound to the view
        // parameter "Period", the fetched "DateFrom" gets "Period" again. A parameter not known
        // before starts unbound, and one the server no longer reports disappears.
        if (item->Params()) former.Assign(*item->Params());
        for (int i = 0; i < fetched.Count(); ++i) {
            TQzParam* param = fetched.Items(i);
            param->SetDisplayName(param->Name());
            const TQzParam* old = former.FindParam(param->Name());
            param->SetGroupName(old ? old->GroupName() : QString());
        }
        item->SetParams(&fetched);
    } catch (const std::exception& e) {
        qCWarning(lcViewDesign, "Параметры провайдера %s не получены: %s", qUtf8Printable(node->GetText()),
                  e.what());
        // The provider stays in the list and ticked, with the parameters it had before, because
        // SetParams was not reached.
        ErrorMsg(ExceptionText(e));
    }
    // The dataset served only to fetch the parameters. SetupWrapper opens no design dataset in
    // multi-provider mode.
    m_designSet.reset();
    RefreshMarks();
    SetButtons();
}

// A module row is hidden together with its children when none of them is ticked, so the filter
// leaves no empty branches. Clearing the box shows all rows again.
void TfrmAddDbReportWizard::ApplyOnlyChecked() {
    const bool only = m_onlyChecked->isChecked();
    for (int m = 0; m < m_providers->topLevelItemCount(); ++m) {
        QTreeWidgetItem* moduleRow = m_providers->topLevelItem(m);
        bool any = false;
        for (int p = 0; p < moduleRow->childCount(); ++p) {
            const bool checked = moduleRow->child(p)->checkState(0) == Qt::Checked;
            moduleRow->child(p)->setHidden(only && !checked);
            any = any || checked;
        }
        moduleRow->setHidden(only && !any);
    }
}

void TfrmAddDbReportWizard::RefreshProviders() {
    {
        const TWaitCursor wait;
        // Clearing the tree invalidates the node addresses kept in the rows, and they stay invalid
        // until FillProvidersView rebuilds the rows. Nothing in between may resolve a row through
        // ProviderOf or FindProviderRow.
        m_tree->Clear();
        LoadProvidersTree(*m_tree);
    }
    FillProvidersView();
    CheckProviderNodes();
    // The server's parameters may have changed together with the list, so the ticked sources fetch
    // theirs again; the ticks themselves were restored from m_copy by the two calls above.
    if (IsMultiChosen())
        for (int m = 0; m < m_providers->topLevelItemCount(); ++m)
            for (int p = 0; p < m_providers->topLevelItem(m)->childCount(); ++p)
                if (QTreeWidgetItem* row = m_providers->topLevelItem(m)->child(p);
                    row->checkState(0) == Qt::Checked)
                    ProviderTicked(row, true);
    SetButtons();
}

bool TfrmAddDbReportWizard::FocusProvider(const QString& module, const QString& provider) {
    QTreeWidgetItem* row = FindProviderRow(module, provider);
    if (!row) return false;
    m_providers->setCurrentItem(row);
    return true;
}

// Goes through the check box like a click, so itemChanged and ProviderTicked do the work. Answers
// true also when the row already had that state, in which case no signal follows and nothing is
// fetched. False means no such row or single-provider mode.
bool TfrmAddDbReportWizard::SetProviderChecked(const QString& module, const QString& provider, bool checked) {
    QTreeWidgetItem* row = FindProviderRow(module, provider);
    if (!row || !IsMultiChosen()) return false;
    row->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    return true;
}

// --- Design dataset ---

void TfrmAddDbReportWizard::CreateDataSet(int providerKind, const QString& module, const QString& provider) {
    // The former dataset is released before the broker is touched: one broker serves them in turn,
    // and SetBusinessModule points it at another module. The dataset holds a plain pointer to the
    // broker and so must not outlive it.
    m_designSet.reset();
    if (!m_broker) m_broker.reset(new TQzConnectionBroker());
    m_broker->SetBusinessModule(module);
    if (providerKind == int(TQzAppServerProviderType::ptDataPacket)) {
        auto dataSet = std::make_unique<TQzClientDataSet>();
        dataSet->SetPacketRecords(0);
        dataSet->SetProviderName(provider);
        dataSet->SetRemoteServer(m_broker.get());
        m_designSet = std::move(dataSet);
    } else if (providerKind == int(TQzAppServerProviderType::ptRecordset)) {
        auto dataSet = std::make_unique<TQzADOClientDataSet>();
        dataSet->SetOnlyStructure(true);
        dataSet->SetRemoteServer(m_broker.get());
        dataSet->SetAppServerMode(true);
        dataSet->SetProviderName(provider);
        m_designSet = std::move(dataSet);
    }
    // The name is built from the provider: "Orders" gives "cdsOrders".
    if (m_designSet) m_designSet->SetName(QStringLiteral("cds") + provider);
}

// Needs a preceding CreateDataSet. The two dataset classes are tried separately because each is
// asked through its own type; with no dataset the message names it "nil".
void TfrmAddDbReportWizard::FetchParams(TQzParams& params) {
    if (auto* cds = dynamic_cast<TQzClientDataSet*>(m_designSet.get())) {
        cds->FetchParams();
        params.Assign(cds->Params());
    } else if (auto* ado = dynamic_cast<TQzADOClientDataSet*>(m_designSet.get())) {
        ado->FetchParams();
        params.Assign(ado->Params());
    } else {
        const QString className = m_designSet ? m_designSet->ClassName() : QStringLiteral("nil");
        throw Exception(
            QStringLiteral("Невозможно прочитать параметры. Источник данных %1 не поддерживается.")
                .arg(className));
    }
}

// Replaces the rows of the parameter page by what the provider of m_copy reports. It applies to
// single-provider mode only; with several sources ProviderTicked fetches the parameters for each.
void TfrmAddDbReportWizard::ImportParams() {
    if (IsMultiChosen() || m_copy->Providers()->Count() == 0) return;
    const TCustomProviderItem* item = m_copy->Providers()->Items(0);
    CreateDataSet(item->Data(), item->BusinessModule(), item->ProviderName());
    TQzParams fetched;
    FetchParams(fetched);
    for (int i = 0; i < fetched.Count(); ++i) {
        TQzParam* param = fetched.Items(i);
        // Everything that belongs to a view and not to the provider is reset, while a display name
        // supplied with the parameter is kept. One without a name of its own is shown under its
        // technical name.
        if (param->OwnDisplayName().isEmpty()) param->SetDisplayName(param->Name());
        param->SetBindParamName(QString());
        param->SetOptions(0);
        param->SetTag(0);
        param->SetDictID(QString());
    }
    // The result goes into the frame, not into m_copy. It is stored when SavePage handles the
    // page, so cancelling the wizard discards the import.
    m_paramsFrame->SetParams(fetched);
}

// --- Bindings, kinds and the kind editor ---

void TfrmAddDbReportWizard::FillBindings() {
    m_bindings->clear();
    const TCustomProviders* providers = m_copy->Providers();
    for (int i = 0; i < providers->Count(); ++i) {
        const TCustomProviderItem* item = providers->Items(i);
        auto* row = new QTreeWidgetItem(m_bindings, {item->ProviderName()});
        row->setIcon(0, style()->standardIcon(item->Data() == int(TQzAppServerProviderType::ptRecordset)
                                                  ? QStyle::SP_DriveHDIcon
                                                  : QStyle::SP_FileIcon));
        for (int p = 0; item->Params() && p < item->Params()->Count(); ++p) {
            const TQzParam* param = item->Params()->Items(p);
            auto* child = new QTreeWidgetItem(row, {param->Name(), param->GroupName()});
            child->setSizeHint(0, QSize(0, 22));
        }
        row->setExpanded(true);
    }
}

// Writes the second column back by position, so FillBindings must have run for the same providers.
// The extra bounds guard against a tree with fewer rows than there are providers or parameters.
void TfrmAddDbReportWizard::StoreBindings() {
    const TCustomProviders* providers = m_copy->Providers();
    for (int i = 0; i < providers->Count() && i < m_bindings->topLevelItemCount(); ++i) {
        TQzParams* params = providers->Items(i)->Params();
        const QTreeWidgetItem* row = m_bindings->topLevelItem(i);
        for (int p = 0; params && p < params->Count() && p < row->childCount(); ++p)
            params->Items(p)->SetGroupName(row->child(p)->text(1));
    }
}

// Selects the kind stored in m_copy where possible. A value outside the known range counts as
// rkFastReport. The finish handler also calls this to give a view without a wrapper its kind.
void TfrmAddDbReportWizard::FillKinds() {
    const bool multi = IsMultiChosen();
    int wanted = m_copy->GetReportKind();
    if (wanted < rkDCube || wanted > rkOrgChart) wanted = rkFastReport;
    QListWidgetItem* chosen = nullptr;
    for (int row = 0; row < m_kinds->count(); ++row) {
        QListWidgetItem* item = m_kinds->item(row);
        const int kind = item->data(Qt::UserRole).toInt();
        // With several sources only the band report and the XL report are offered, as the
        // remaining kinds are built on a single dataset. A stored rkDCube is then hidden, and the
        // loop below falls back to the first visible row.
        item->setHidden(multi && kind != rkFastReport && kind != rkXLReport);
        if (kind == wanted && !item->isHidden()) chosen = item;
    }
    for (int row = 0; !chosen && row < m_kinds->count(); ++row)
        if (!m_kinds->item(row)->isHidden()) chosen = m_kinds->item(row);
    m_kinds->setCurrentItem(chosen);
}

// Prepares the last page: passes the view parameters to the single provider, opens the design
// dataset if the kind needs one, and replaces the kind editor. It relies on the kind page having
// stored the kind and the wrapper in m_copy and m_wrapper.
void TfrmAddDbReportWizard::SetupWrapper() {
    if (!IsMultiChosen() && m_copy->Providers()->Count() > 0) {
        // The provider takes the view parameters, each bound to the view parameter of its name.
        TCustomProviderItem* item = m_copy->Providers()->Items(0);
        TQzParams params;
        params.Assign(*m_copy->Params());
        // A view parameter "Period" becomes a provider parameter "Period" with GroupName "Period",
        // the same form of binding that the bindings page writes for several providers.
        for (int i = 0; i < params.Count(); ++i)
            params.Items(i)->SetGroupName(params.Items(i)->Name());
        item->SetParams(&params);
        if (NeedsDesignDataSet(m_copy->GetReportKind())) {
            try {
                const TWaitCursor wait;
                if (!m_designSet) CreateDataSet(item->Data(), item->BusinessModule(), item->ProviderName());
                // The parameters must be in place before Open, since the server may need them even
                // to describe the structure.
                if (auto* cds = dynamic_cast<TQzClientDataSet*>(m_designSet.get()))
                    cds->Params().Assign(*m_copy->Params());
                else if (auto* ado = dynamic_cast<TQzADOClientDataSet*>(m_designSet.get()))
                    ado->Params().Assign(*m_copy->Params());
                if (m_designSet && !m_designSet->Active()) m_designSet->Open();
            } catch (const std::exception& e) {
                // The kind editor still opens, without the source's fields.
                qCWarning(lcViewDesign, "Структура источника %s не получена: %s",
                          qUtf8Printable(item->ProviderName()), e.what());
                WarningMsg(ExceptionText(e));
            }
        }
    }
    setUpdatesEnabled(false);
    // The old area and editor are removed in the same order as in the destructor, and a new editor
    // is built at every visit, so it starts from the current wrapper, node and dataset.
    delete m_kindArea.data();
    m_kindEditor.reset();
    TViewKindEditorContext context;
    context.Owner = this;
    context.Wrapper = m_wrapper.get();
    context.Node = m_copy.get();
    // A dataset that could not be opened is passed as null, so the editor gets either an open
    // structure or nothing.
    context.DesignDataSet = m_designSet && m_designSet->Active() ? m_designSet.get() : nullptr;
    QString title = EditorPageTitle;
    if (m_wrapper) {
        m_kindEditor = CreateViewKindEditor(m_copy->GetReportKind(), context);
        if (m_kindEditor) {
            m_kindArea = m_kindEditor->ClientArea();
            // Adding the area to the layout makes the host page its parent. From then on the
            // wizard deletes it through m_kindArea, ahead of the editor it came from.
            if (m_kindArea) m_editorHost->layout()->addWidget(m_kindArea);
            if (!m_kindEditor->Caption().isEmpty()) title = m_kindEditor->Caption();
            SetComponentScheme(m_kindArea);
        }
    }
    m_title->setText(title);
    setUpdatesEnabled(true);
}

// --- Relations ---

void TfrmAddDbReportWizard::OpenRelations() {
    m_relCurrent = nullptr;
    try {
        const TWaitCursor wait;
        m_manager = std::make_unique<TProviders>();
        m_manager->Assign(*m_copy->Providers());
        // Every dataset fetches its structure only.
        m_manager->OnAfterCreateDataSet = [](TObject*, TDataSet* dataSet) {
            if (auto* cds = dynamic_cast<TCustomQzClientDataSet*>(dataSet))
                cds->SetPacketRecords(0);
            else if (auto* ado = dynamic_cast<TQzADOClientDataSet*>(dataSet))
                ado->SetOnlyStructure(true);
        };
        // The callback has to be assigned before this call, as it adjusts each dataset on
        // creation; once the datasets are active it would be too late to limit them to their
        // structure.
        m_manager->CreateDataSets();
        m_manager->ActivateDataSets(true);
    } catch (const std::exception& e) {
        qCWarning(lcViewDesign, "Отношения источников не открыты: %s", e.what());
        // Releases whatever was created before the failure and resets m_manager, so that the page
        // counts as not opened. This comes before the message, which keeps the dialog waiting.
        CloseRelations(false);
        ErrorMsg(ExceptionText(e));
        return;
    }
    m_filling = true;
    FillDataSetsTree(*m_manager, *m_relDetail);
    m_relMaster->clear();
    m_relMaster->addItem(NoMasterText);
    for (const auto& [name, dataSet] : m_manager->GetDataSetsList())
        m_relMaster->addItem(name);
    m_filling = false;
    // Done after m_filling is lowered, so that the handler runs and shows the relation of the
    // first dataset.
    if (m_relDetail->topLevelItemCount() > 0) m_relDetail->setCurrentItem(m_relDetail->topLevelItem(0));
}

// Makes `detail` current and shows its relation; null clears the edits. It does not store the
// previous dataset, so a caller that wants to keep its edits calls StoreRelation first.
void TfrmAddDbReportWizard::ShowRelation(TDataSet* detail) {
    m_relCurrent = detail;
    m_filling = true;
    const TDataSource* master = detail ? GetMasterSource(detail) : nullptr;
    const int index = master && master->DataSet() ? m_relMaster->findText(master->DataSet()->Name()) : 0;
    // findText gives -1 for a master that is not in the list; this becomes 0, the entry for no
    // master.
    m_relMaster->setCurrentIndex(std::max(index, 0));
    m_relMasterFields->setText(detail ? GetMasterFields(detail) : QString());
    m_relIndexFields->setText(detail ? GetIndexFieldNames(detail) : QString());
    m_filling = false;
}

// Applies the two edits to the current dataset. It is closed for the change and reopened only if
// it was open before. A failure, such as an unknown field name, is logged without a message, so
// the change of row or page goes on.
void TfrmAddDbReportWizard::StoreRelation() {
    if (!m_manager || !m_relCurrent) return;
    const bool wasOpen = m_relCurrent->Active();
    try {
        if (wasOpen) m_relCurrent->Close();
        SetIndexFieldNames(m_relCurrent, m_relIndexFields->text());
        SetMasterFields(m_relCurrent, m_relMasterFields->text());
        if (wasOpen) m_relCurrent->Open();
    } catch (const std::exception& e) {
        qCWarning(lcViewDesign, "Отношение %s не применено: %s", qUtf8Printable(m_relCurrent->Name()),
                  e.what());
    }
}

// Ends the work on relations and may be called after a partly failed OpenRelations. Without
// `store` the changes are dropped.
void TfrmAddDbReportWizard::CloseRelations(bool store) {
    if (store && m_manager) {
        // The order is fixed: the edits go into the current dataset, the links are rebuilt from
        // the datasets, and the result is copied to m_copy. All this needs live datasets, so it
        // comes before DestroyDataSets.
        StoreRelation();
        m_manager->RecreateDataSetLinks();
        m_copy->Providers()->SetDataSetLinks(*m_manager->DataSetLinks());
    }
    // The rows and m_relCurrent hold plain pointers to datasets about to be destroyed, so they are
    // cleared first. m_filling keeps the handlers quiet while the lists are emptied.
    m_relCurrent = nullptr;
    m_filling = true;
    m_relDetail->clear();
    m_relMaster->clear();
    m_filling = false;
    if (!m_manager) return;
    // A failure to close the datasets is only logged, as the destructor also comes through here.
    // The manager is released in either case, which lets the relations be opened afresh.
    try {
        m_manager->DestroyDataSets();
    } catch (const std::exception& e) {
        qCWarning(lcViewDesign, "Наборы данных отношений не закрыты: %s", e.what());
    }
    m_manager.reset();
}
