/*
 * Builds in memory the content catalogs of a demo shop: trees of folders and document nodes that
 * carry SQL text, columns, parameters, links and rights. MakeDemoCatalog creates the basic folders
 * and tables from a constant table, then calls the Add functions in turn, and these find earlier
 * nodes by fixed GUIDs and hang columns, linked items and further nodes on them. The root node and
 * those GUIDs are the state they share, so a helper must run after the nodes it looks up exist.
 * Report views get their setup as binary streams written by two small writer classes.
 * RestrictDemoCatalogForSellers trims a finished catalog in place, and MakeSampleCatalog builds a
 * smaller one from the same receipts helper.
 */
#include "DemoCatalog.h"

#include <catalog/MDTrees.h>
#include <catalog/QzContentNodes.h>
#include <catalog/QzActTree.h>
#include <catalog/QzContentsRoot.h>
#include <catalog/QzReportTree.h>
#include <corelib/Filer.h>
#include <variant/SysUtils.h>

#include <QtEndian>
#include <algorithm>

namespace {

// One table document as MakeDemoCatalog creates it. The texts are UTF-8 literals and go through
// QString::fromUtf8; the caption also yields the provider name by GetValidName, so changing a
// caption changes the name the provider is reached by.
struct TDemoDocument {
    const char* Caption;
    const char* Hint;
    // Goes into tsDBTable, and is also compared with "categories" in MakeDemoCatalog to decide
    // which document gets permissions and explicit rights.
    const char* Table;
    const char* CommandText;
    // When true, the node gets tnoReadOnly and user rights of 0.
    bool ReadOnly;
    // The zero GUID left by the default means that no ID is assigned and the node keeps the one it
    // was created with. A document that a later helper looks up by GUID must have its ID here.
    TGUID ID = {};
};

struct TDemoFolder {
    const char* Caption;
    const char* Hint;
    // The list does not own its elements. It stays valid because the backing arrays are created in
    // the braces that initialize DemoFolders and live as long as that array; a list copied out of
    // a temporary TDemoFolder would dangle.
    std::initializer_list<TDemoDocument> Documents;
};

// The starting content of the shop. The caption "Продажи" is matched literally in MakeDemoCatalog
// to find the folder that the sales helpers add to, so the two texts must change together. The
// queries name their fields one by one, and the column helpers below rely on those names; the
// PRICE of the orders is a subquery on goods, not a field of the orders table.
const TDemoFolder DemoFolders[] = {
    {"Справочники",
     "Товары, их категории и покупатели",
     {{"Категории товаров", "Группы товаров магазина", "categories",
       "select ID, PARENTID, NAME, SORTNO from categories", false, DemoCategoriesNode},
      {"Товары", "Цены и остатки", "goods",
       "select ID, CATEGORY, NAME, UNIT, PRICE, QTY, W, PHOTO from goods", false, DemoGoodsNode},
      {"Покупатели", "Организации и частные лица", "customers", "select ID, NAME, CITY, PHONE from customers",
       false, DemoCustomersNode}}},
    {"Продажи",
     "Заказы покупателей",
     {{"Заказы", "Заказы по строкам", "orders",
       "select ID, CUSTOMER, GOODS, QTY, ORDER_DATE, NOTE, "
       "(select g.PRICE from goods g where g.ID = orders.GOODS) as PRICE from orders",
       false, DemoOrdersNode},
      {"Заказы покупателя", "Заказы одного покупателя", "orders",
       "select ID, CUSTOMER, GOODS, QTY, ORDER_DATE, NOTE from orders where CUSTOMER = :CUSTOMER", false,
       DemoCustomerOrdersNode}}},
};

// Name and caption are required, the rest defaults to a visible, unsorted input column. The fields
// are filled by position, so hiding a column means spelling out its editor and order first, as in
// {"ID", "Код", ectInput, otNone, true}.
struct TDemoColumn {
    const char* Name;
    const char* Caption;
    TEditControlType Editor = ectInput;
    TOrderType Order = otNone;
    bool Hidden = false;
};

// Appends one column per entry, in list order. It does not look for a column of the same name, so
// it is meant to run once per node; a second call would add the columns again.
void AddColumns(TMDTableNode& node, std::initializer_list<TDemoColumn> columns) {
    for (const TDemoColumn& c : columns) {
        auto* column = static_cast<TMDColumnItem*>(node.Columns()->Add());
        column->SetName(QString::fromUtf8(c.Name));
        column->SetCaption(QString::fromUtf8(c.Caption));
        // By default a column reads the field of its own name. AddOrderColumns replaces this value
        // for SUM, which no field of the query backs.
        column->SetStrProp(csSQLExpression, QString::fromUtf8(c.Name));
        column->SetEditControl(c.Editor);
        column->SetOrderType(c.Order);
        column->SetHidden(c.Hidden);
    }
}

// The money of the shop (prices, sums) in roubles and kopecks: "25,50", "4 200,00".
const QString MoneyFormat = QStringLiteral("#,##0.00");

// The columns must have been added before: each is found by name and used at once, without a check
// for a missing one. The names are plain ASCII, hence fromLatin1.
void ShowAsMoney(TMDTableNode& node, std::initializer_list<const char*> names) {
    for (const char* name : names)
        node.Columns()->ItemByName(QString::fromLatin1(name))->SetDisplayFormat(MoneyFormat);
}

// A column whose values are picked from a reference book by its key, showing its name.
TMDColumnItem& LookUp(TMDTableNode& node, const QString& name, const TGUID& book) {
    // The column must exist already, and the node behind the GUID must offer the fields ID and
    // NAME, since key and result are fixed here. The GUID is only stored, so the reference book
    // may be given its columns later.
    TMDColumnItem* column = node.Columns()->ItemByName(name);
    column->SetLookupNodeID(book);
    column->SetStrProp(csLookupKeyField, QStringLiteral("ID"));
    column->SetStrProp(csLookupResultField, QStringLiteral("NAME"));
    // Set for the columns that come through this function. The category in AddCategoryCard and the
    // journal in AddReceiptLookups set their lookup by hand and leave this flag alone.
    column->SetBoolValue(cbDictValidate, true);
    // Returned so that a caller can go on setting the same column, as AddOrderColumns does for
    // GOODS.
    return *column;
}

// The receipts of goods, kept in journals: posting a journal adds its quantities to the goods,
// undoing the posting takes them off.
const char* const ReceiptsQuery = "select ID, GOODS, QTY, OWNER, POSTID from receipts "
                                  "where POSTID = :POSTID and (OWNER like :OWNER or :OWNER = 'admin')";
// The sum is taken per goods, so several lines of one goods count together: a stock of 10 with
// lines of 3 and 5 becomes 18. The outer condition limits the update to goods that occur in the
// journal; without it the sum over no lines would be null and QTY + null would wipe the stock of
// all other goods.
const char* const PostReceipts = "update goods set QTY = QTY + (select sum(r.QTY) from receipts r where "
                                 "r.POSTID = :POSTID and r.GOODS = goods.ID) "
                                 "where ID in (select GOODS from receipts where POSTID = :POSTID)";
// The mirror of PostReceipts: 18 less the lines of 3 and 5 gives 10 again. It sums the lines as
// they are when it runs, so the stock returns to its former value only if the lines have not
// changed since the posting.
const char* const UnpostReceipts = "update goods set QTY = QTY - (select sum(r.QTY) from receipts r where "
                                   "r.POSTID = :POSTID and r.GOODS = goods.ID) "
                                   "where ID in (select GOODS from receipts where POSTID = :POSTID)";

// The documents of a receipts journal and its two posting procedures, with their IDs.
struct TReceiptsDocuments {
    // Texts are UTF-8 literals. The three IDs tie the parts together: AddReceipts gives each
    // posting node its ID and puts the same ID into the link that the receipts node holds.
    const char* Folder;
    const char* FolderHint;
    const char* Receipts;
    // Used as the provider name as it stands, with no GetValidName, so it does not follow the
    // caption.
    const char* Provider;
    TGUID ReceiptsID;
    const char* Post;
    TGUID PostID;
    const char* Unpost;
    TGUID UnpostID;
};

// The set for MakeDemoCatalog. AddGoodsMoves, AddExchangeLoader and RestrictDemoCatalogForSellers
// work on the node with this DemoReceiptsNode, so they apply to this set and not to the sample.
const TReceiptsDocuments ShopReceipts{"Склад",
                                      "Поступления товаров",
                                      "Поступления",
                                      "Postupleniya",
                                      DemoReceiptsNode,
                                      "Учет поступления",
                                      DemoPostReceiptsNode,
                                      "Отмена учета поступления",
                                      DemoUnpostReceiptsNode};
// The set for MakeSampleCatalog. It has IDs and a provider name of its own but shares the table,
// the query and the posting SQL with ShopReceipts.
const TReceiptsDocuments SampleReceipts{"Склад",
                                        "Образцы документов склада",
                                        "Поступления (образец)",
                                        "PostupleniyaObrazec",
                                        DemoSampleReceiptsNode,
                                        "Учет поступления (образец)",
                                        DemoSamplePostNode,
                                        "Отмена учета поступления (образец)",
                                        DemoSampleUnpostNode};

// Creates a top-level folder with the receipts table and its two posting procedures. No columns
// are added here: in the shop's catalog AddExchangeLoader adds them later.
void AddReceipts(TQzContentsRootNode* root, const TReceiptsDocuments& documents) {
    TCustomQzContentNode* folder = root->AddFolder(nullptr, QString::fromUtf8(documents.Folder),
                                                   QString::fromUtf8(documents.FolderHint));
    auto* receipts = static_cast<TMDTableNode*>(
        root->AddDocumentNode(folder, &TMDTableNode::StaticClass(), QString::fromUtf8(documents.Receipts),
                              QStringLiteral("Поступления товаров по журналам")));
    receipts->SetID(documents.ReceiptsID);
    // The query reads the lines of one journal, by :POSTID, and of these the ones whose OWNER
    // matches :OWNER; when that parameter is 'admin', lines of every owner come.
    receipts->SetCommandText(QString::fromUtf8(ReceiptsQuery));
    receipts->SetDBConnection(QStringLiteral("DEMO"));
    receipts->SetProviderName(QString::fromUtf8(documents.Provider));
    receipts->SetStrProp(tsDBTable, QStringLiteral("receipts"));
    receipts->SetStrProp(tsKeyField, QStringLiteral("ID"));
    // A receipt line is keyed by a GUID the console makes as the line is added.
    receipts->SetStrProp(tsSecondField, QStringLiteral("ID"));
    // usePostings goes with the linked procedures added below, usePermissions with the rights on
    // the next line.
    receipts->SetUseOptions(usePostings | usePermissions);
    receipts->SetUserRights(AllUserRights);
    // Pairs each procedure with its mode, so that the posting and its undoing are set up by the
    // same code and differ in these four values alone.
    const struct {
        const char* Caption;
        const char* Text;
        TGUID ID;
        TMDInsertMode Mode;
    } procedures[] = {{documents.Post, PostReceipts, documents.PostID, imPost},
                      {documents.Unpost, UnpostReceipts, documents.UnpostID, imUnpost}};
    for (const auto& procedure : procedures) {
        auto* node = static_cast<TMDInsertNode*>(root->AddDocumentNode(
            folder, &TMDInsertNode::StaticClass(), QString::fromUtf8(procedure.Caption), QString()));
        node->SetID(procedure.ID);
        node->SetCommandText(QString::fromUtf8(procedure.Text));
        node->SetDBConnection(QStringLiteral("DEMO"));
        node->SetInsertOptions(inoSilentMode);
        // The receipts node does not hold the procedure itself, just its GUID and the mode in
        // which it applies. The ID here must equal the one given to the insert node above.
        auto* link = static_cast<TLinkedProcItem*>(receipts->LinkedProcs()->Add());
        link->SetID(procedure.ID);
        link->SetMode(procedure.Mode);
    }
}

// The movements of goods: a table node of journals derived by posting the receipts, and the two
// procedures of the receipts that write and remove them.
const char* const GoodsMovesQuery = "select MOVE_ID, GOODS, QTY, OWNER, POSTID from goods_moves "
                                    "where POSTID = :POSTID and (OWNER like :OWNER or :OWNER = 'admin')";
// Every receipt line gives one movement, and MOVE_ID is the line's own ID; UnpostGoodsMoves relies
// on that to find it again. The movement's POSTID is :MDDOC and not the receipts' :POSTID, so the
// movements belong to a journal of their own.
const char* const PostGoodsMoves =
    "insert into goods_moves (MOVE_ID, GOODS, QTY, OWNER, POSTID) "
    "select ID, GOODS, QTY, OWNER, :MDDOC from receipts where POSTID = :POSTID";
// Finds the movements through the receipt lines, with no need to know the movements' journal. The
// lines must therefore still be there when it runs.
const char* const UnpostGoodsMoves =
    "delete from goods_moves where MOVE_ID in (select ID from receipts where POSTID = :POSTID)";

void AddGoodsMoves(TQzContentsRootNode* root) {
    // Needs AddReceipts to have run with ShopReceipts. A failed lookup stays null through the
    // static_cast, which the next line tests.
    auto* receipts = static_cast<TMDTableNode*>(root->GetNodeByID(DemoReceiptsNode));
    auto* folder = receipts ? dynamic_cast<TCustomQzContentNode*>(receipts->GetParent()) : nullptr;
    // Without the receipts or their folder nothing is added at all, so a movements node never
    // stands without the procedures that fill it.
    if (!folder) return;
    auto* moves = static_cast<TMDTableNode*>(
        root->AddDocumentNode(folder, &TMDTableNode::StaticClass(), QStringLiteral("Движения товаров"),
                              QStringLiteral("Движения товаров по учтенным поступлениям")));
    moves->SetID(DemoGoodsMovesNode);
    moves->SetCommandText(QString::fromUtf8(GoodsMovesQuery));
    moves->SetDBConnection(QStringLiteral("DEMO"));
    moves->SetProviderName(QStringLiteral("DvizheniyaTovarov"));
    moves->SetStrProp(tsDBTable, QStringLiteral("goods_moves"));
    moves->SetStrProp(tsKeyField, QStringLiteral("MOVE_ID"));
    moves->SetUseOptions(usePostings | usePermissions);
    moves->SetUserRights(AllUserRights);
    // The names repeat the select list of GoodsMovesQuery. The two technical columns, the key and
    // the journal, are hidden.
    AddColumns(*moves, {{"MOVE_ID", "Код", ectInput, otNone, true},
                        {"GOODS", "Товар", ectDictList},
                        {"QTY", "Количество"},
                        {"OWNER", "Владелец"},
                        {"POSTID", "Журнал", ectInput, otNone, true}});
    LookUp(*moves, QStringLiteral("GOODS"), DemoGoodsNode);
    // A movement is written by the posting of its receipt, not typed.
    for (int i = 0; i < moves->Columns()->Count(); ++i)
        moves->Columns()->Item(i)->SetBoolValue(cbAllowEdit, false);
    // The same shape as in AddReceipts, but the procedures are linked to the receipts node, not to
    // the movements: it is the receipts' journal whose posting writes movements.
    const struct {
        const char* Caption;
        const char* Text;
        TGUID ID;
        TMDInsertMode Mode;
    } procedures[] = {{"Движение по поступлению", PostGoodsMoves, DemoPostMovesNode, imPost},
                      {"Отмена движения по поступлению", UnpostGoodsMoves, DemoUnpostMovesNode, imUnpost}};
    for (const auto& procedure : procedures) {
        auto* node = static_cast<TMDInsertNode*>(root->AddDocumentNode(
            folder, &TMDInsertNode::StaticClass(), QString::fromUtf8(procedure.Caption), QString()));
        node->SetID(procedure.ID);
        node->SetCommandText(QString::fromUtf8(procedure.Text));
        node->SetDBConnection(QStringLiteral("DEMO"));
        node->SetInsertOptions(inoSilentMode);
        // The posting procedure alone fills a table, so it alone names a target node; the undoing
        // just deletes rows.
        if (procedure.Mode == imPost) node->SetTargetTable(DemoGoodsMovesNode);
        // Added after the links of AddReceipts, so the receipts node ends up with four: the stock
        // posting and its undoing, then the movement posting and its undoing.
        auto* link = static_cast<TLinkedProcItem*>(receipts->LinkedProcs()->Add());
        link->SetID(procedure.ID);
        link->SetMode(procedure.Mode);
    }
}

// The goods' columns: the category picked from its reference book, the unit from a short list
// (pieces for new goods).
void AddGoodsColumns(TMDTableNode& goods) {
    // Must come first, as the steps below find these columns by name. The names match the select
    // list of the goods in DemoFolders.
    AddColumns(goods, {{"ID", "Код", ectInput, otNone, true},
                       {"CATEGORY", "Категория", ectDictList},
                       {"NAME", "Наименование", ectInput, otAsc},
                       {"UNIT", "Ед. изм.", ectPickList},
                       {"PRICE", "Цена", ectCalculator},
                       {"QTY", "Остаток", ectSpin},
                       {"W", "Вес записи", ectInput, otNone, true},
                       {"PHOTO", "Фото", ectGraphics}});
    LookUp(goods, QStringLiteral("CATEGORY"), DemoCategoriesNode);
    ShowAsMoney(goods, {"PRICE"});
    // The picture shows in the record form, not in a grid cell.
    goods.Columns()->ItemByName(QStringLiteral("PHOTO"))->SetBoolValue(cbGridOutput, false);
    TMDColumnItem* unit = goods.Columns()->ItemByName(QStringLiteral("UNIT"));
    // Each line is a pair of text and stored value, so choosing "штука" stores "шт". Lines are
    // separated by CR LF.
    unit->SetStrProp(csPickList, QStringLiteral("штука=шт\r\nпачка=пачка\r\nупаковка=упак.\r\nкилограмм=кг"));
    // The default is the stored value of the first pair, not its text. It is written as an
    // expression, so text carries its own quotes, unlike the bare 0 of W or the bare Date of the
    // order date.
    unit->SetStrProp(csDefaultValue, QStringLiteral("'шт'"));
    // A new row (typed or imported) weighs nothing until the server's rule weighs it.
    goods.Columns()->ItemByName(QStringLiteral("W"))->SetStrProp(csDefaultValue, QStringLiteral("0"));
    goods.SetScriptFile(DemoGoodsScript);
}

// The order lines: the quantity must be above zero; picking the goods brings their price, and
// the sum follows the quantity and the price.
void AddOrderColumns(TMDTableNode& orders) {
    // The first seven names come from the orders' query; SUM does not, and is turned into a
    // calculated column further down.
    AddColumns(orders, {{"ID", "Номер"},
                        {"CUSTOMER", "Покупатель", ectDictList},
                        {"GOODS", "Товар", ectDictList},
                        {"QTY", "Количество", ectSpin},
                        {"ORDER_DATE", "Дата", ectCalendar, otDesc},
                        {"NOTE", "Примечание"},
                        {"PRICE", "Цена"},
                        {"SUM", "Сумма"}});
    LookUp(orders, QStringLiteral("CUSTOMER"), DemoCustomersNode);
    // Here csPickList does not hold a list of choices, as it does for UNIT, but a field pair: the
    // PRICE of the picked goods is put into the PRICE of the order row.
    LookUp(orders, QStringLiteral("GOODS"), DemoGoodsNode)
        .SetStrProp(csPickList, QStringLiteral("PRICE=PRICE"));
    TMDColumnItem* qty = orders.Columns()->ItemByName(QStringLiteral("QTY"));
    // A quantity of 1 passes and 0 is refused with the message below. The default of 1 satisfies
    // the rule, so an untouched new row does not break it.
    qty->SetStrProp(csConstraint, QStringLiteral("QTY > 0"));
    qty->SetStrProp(csConstraintErrMsg, QStringLiteral("Количество должно быть больше нуля"));
    qty->SetStrProp(csDefaultValue, QStringLiteral("1"));
    orders.Columns()
        ->ItemByName(QStringLiteral("ORDER_DATE"))
        ->SetStrProp(csDefaultValue, QStringLiteral("Date"));
    // The price is read from goods by a subquery and is no field of the orders table, hence a view
    // column rather than an ordinary one.
    orders.Columns()->ItemByName(QStringLiteral("PRICE"))->SetColumnType(ctView);
    ShowAsMoney(orders, {"PRICE", "SUM"});
    TMDColumnItem* sum = orders.Columns()->ItemByName(QStringLiteral("SUM"));
    // SUM exists in the form only. AddColumns has set its SQL expression to "SUM", a field the
    // query does not have, so that is overwritten with "#" and the value comes from the formula: 3
    // pieces at 25,50 show 76,50.
    sum->SetColumnType(ctExpression);
    sum->SetStrProp(csSQLExpression, QStringLiteral("#"));
    sum->SetStrProp(csFormula, QStringLiteral("QTY * PRICE"));
    // "Копировать запись" repeats an order chosen among the others: its customer, goods, price and
    // quantity come into the current order.
    orders.SetTableOptions(orders.TableOptions() | tnoCopyToRecMode);
    // One pair per line, the same field on both sides. ID, ORDER_DATE and NOTE are left out, so
    // the current order keeps its own number, date and note; SUM needs no pair since its formula
    // works it out.
    orders.CopyFieldMap()->SetText(QStringLiteral("CUSTOMER=CUSTOMER\nGOODS=GOODS\nPRICE=PRICE\nQTY=QTY"));
}

// The categories by name, each under the category it belongs to; the dictionary of the goods'
// category shows the names alone.
void AddCategoryColumns(TMDTableNode& categories) {
    AddColumns(categories, {{"ID", "Код", ectInput, otNone, true},
                            {"NAME", "Категория", ectInput, otAsc},
                            {"PARENTID", "Входит в", ectDictList},
                            {"SORTNO", "Порядок", ectSpin}});
    // The table looks up itself: the parent of a category is another row of the same node.
    LookUp(categories, QStringLiteral("PARENTID"), DemoCategoriesNode);
    // ID is hidden already, so with these two switched off the dictionary is left with NAME.
    for (const char* name : {"PARENTID", "SORTNO"})
        categories.Columns()->ItemByName(QString::fromLatin1(name))->SetBoolValue(cbDictionaryOutput, false);
}

// The customers; the orders' dictionary of the customer shows their names and towns.
void AddCustomerColumns(TMDTableNode& customers) {
    // ID is hidden but has to stay in the list of fields: the orders look customers up by it, and
    // LinkCustomerOrders binds it to the orders' parameter.
    AddColumns(customers, {{"ID", "Код", ectInput, otNone, true},
                           {"NAME", "Покупатель", ectInput, otAsc},
                           {"CITY", "Город"},
                           {"PHONE", "Телефон"}});
    customers.Columns()->ItemByName(QStringLiteral("PHONE"))->SetBoolValue(cbDictionaryOutput, false);
}

// The orders of one customer or one goods: the customer and the goods by name.
void AddOrderLineColumns(TMDTableNode& orders) {
    // Shorter than AddOrderColumns, with no PRICE, SUM or quantity rule, because both queries it
    // serves, the orders of a customer and those of a goods, select just these six fields.
    AddColumns(orders, {{"ID", "Номер"},
                        {"CUSTOMER", "Покупатель", ectDictList},
                        {"GOODS", "Товар", ectDictList},
                        {"QTY", "Количество", ectSpin},
                        {"ORDER_DATE", "Дата", ectCalendar, otDesc},
                        {"NOTE", "Примечание"}});
    LookUp(orders, QStringLiteral("CUSTOMER"), DemoCustomersNode);
    LookUp(orders, QStringLiteral("GOODS"), DemoGoodsNode);
}

// The customer's orders under the customer, bound by the customer's ID.
void LinkCustomerOrders(TMDTableNode& customers, TMDTableNode& orders) {
    // Gives both tables their columns, so MakeDemoCatalog must not call the column helpers for
    // them separately.
    AddCustomerColumns(customers);
    AddOrderLineColumns(orders);
    // Matches :CUSTOMER in the query of DemoFolders. It is hidden and has no value of its own; the
    // value comes from the bind map below.
    orders.Params()->CreateParamEx(TFieldType::ftInteger, QStringLiteral("CUSTOMER"),
                                   QStringLiteral("Покупатель"), QString(), poHidden, TParamType::ptInput);
    auto* link = static_cast<TMDLinkedItem*>(customers.LinkedItems()->Add());
    // Read from the node rather than from a constant, so the orders node must have received its ID
    // before.
    link->SetID(orders.ID());
    link->SetCaption(QStringLiteral("Заказы"));
    link->SetPageLayout(lplBottom);
    // The left side is the parameter of the linked orders, the right side a field of the current
    // customer: for the customer with ID 7 the orders are read with CUSTOMER = 7.
    link->BindMap()->Add(QStringLiteral("CUSTOMER=ID"));
}

// A null parent puts the folder at the top level of the catalog. The document is a module node
// whose module name is a file, unlike the form modules further down, which are named by a class
// with the ending ".class".
void AddMovie(TQzContentsRootNode* root) {
    TCustomQzContentNode* folder =
        root->AddFolder(nullptr, QStringLiteral("Ролики"), QStringLiteral("Ролики Flash из папки Public"));
    TCustomQzDocumentNode* movie = root->AddDocumentNode(folder, &TQzModuleNode::StaticClass(), DemoMovieCaption,
                                                         QStringLiteral("Ролик, сделанный для демо-сайта"));
    movie->SetID(DemoMovieNode);
    movie->SetModuleName(DemoMovieFile);
}

// Built like AddMovie: a folder of its own and one module node that points to a file. The ID
// allows the form to be found whatever its caption.
void AddScriptForm(TQzContentsRootNode* root) {
    TCustomQzContentNode* folder =
        root->AddFolder(nullptr, QStringLiteral("Формы сценариев"), QStringLiteral("Формы сценариев из папки модулей"));
    TCustomQzDocumentNode* form = root->AddDocumentNode(folder, &TQzModuleNode::StaticClass(), DemoScriptFormCaption,
                                                        QStringLiteral("Откройте её в дизайнере: Дизайнер форм, Открыть текущую форму"));
    form->SetID(DemoScriptFormNode);
    form->SetModuleName(DemoScriptFormFile);
}

// The categories' tree picker: a category without sub-categories chosen into the field
// CATEGORY of the caller's row.
void AddCategoryPicker(TQzContentsRootNode* root, TCustomQzContentNode* folder, TMDTableNode& goods) {
    // The goods node must have its provider name before this call, because the last parameter
    // below asks for it; AddCategoryCard keeps to that order.
    TCustomQzDocumentNode* picker =
        root->AddDocumentNode(folder, &TQzModuleNode::StaticClass(), QStringLiteral("Выбор категории"),
                              QStringLiteral("Категория товара из дерева категорий"));
    picker->SetID(DemoPickCategoryNode);
    picker->SetModuleName(QStringLiteral("TfrmMDTreeSelector.class"));
    // TagFields names the caller's field on the left and the picked category's field on the right,
    // so the chosen ID lands in CATEGORY. The numbers and the GUID are given as text, since the
    // loop creates string parameters.
    const struct {
        const char* Name;
        QString Value;
    } params[] = {{"MDNode", GUIDToString(DemoCategoriesNode)},
                  {"SortFieldName", QStringLiteral("SORTNO")},
                  {"TagFields", QStringLiteral("CATEGORY=ID")},
                  {"CheckHasChildren", QStringLiteral("1")},
                  {"PaintStyle", QStringLiteral("1")},
                  // The row is the goods page's current one, also when the button's field is
                  // gone (the page may read its rows again before the picker opens).
                  {"TagDataProvider", goods.GetValidProviderName()}};
    for (const auto& p : params)
        picker->Params()
            ->CreateParamEx(TFieldType::ftString, QString::fromLatin1(p.Name), QString(), QString(), poHidden,
                            TParamType::ptInput)
            ->SetAsString(p.Value);
}

// The categories as the tree browser shows them: the name on the record form's page "Категория",
// beside it the page of the category's goods, whose category button opens the tree picker.
TMDTableNode& AddCategoryCard(TQzContentsRootNode* root, TMDTableNode& categories) {
    // Works from the inside out: first the goods page, then the picker that its category column
    // opens, last the card that shows the page. Each later part refers to an earlier one.
    auto* folder = dynamic_cast<TCustomQzContentNode*>(categories.GetParent());
    auto* goods = static_cast<TMDTableNode*>(root->AddDocumentNode(folder, &TMDTableNode::StaticClass(),
                                                                   QStringLiteral("Товары категории"),
                                                                   QStringLiteral("Товары одной категории")));
    goods->SetID(DemoCategoryGoodsNode);
    goods->SetCommandText(
        QStringLiteral("select ID, CATEGORY, NAME, UNIT, PRICE, QTY from goods where CATEGORY = :CATEGORY"));
    goods->SetDBConnection(QStringLiteral("DEMO"));
    // Derived from the node's caption. It must be set before AddCategoryPicker is called below.
    goods->SetProviderName(GetValidName(goods->GetText()));
    goods->SetStrProp(tsDBTable, QStringLiteral("goods"));
    goods->SetStrProp(tsKeyField, QStringLiteral("ID"));
    // With permissions in use and nothing but urtEdit granted, the page changes goods but neither
    // adds nor deletes them.
    goods->SetUseOptions(usePermissions);
    goods->SetUserRights(urtEdit);
    goods->Params()->CreateParamEx(TFieldType::ftInteger, QStringLiteral("CATEGORY"),
                                   QStringLiteral("Категория"), QString(), poHidden, TParamType::ptInput);
    // The category gets a custom editor instead of the dictionary list it has in AddGoodsColumns;
    // the editor itself is attached below.
    AddColumns(*goods, {{"ID", "Код", ectInput, otNone, true},
                        {"CATEGORY", "Категория", ectCustomEditor},
                        {"NAME", "Наименование", ectInput, otAsc},
                        {"UNIT", "Ед. изм."},
                        {"PRICE", "Цена"},
                        {"QTY", "Остаток"}});
    ShowAsMoney(*goods, {"PRICE"});
    // Only the category changes here; the goods themselves are edited in "Товары".
    for (int i = 0; i < goods->Columns()->Count(); ++i) {
        auto* column = static_cast<TMDColumnItem*>(goods->Columns()->Item(i));
        // The comparison is true for one column, so the loop opens CATEGORY and closes the rest,
        // whatever their defaults were.
        column->SetBoolValue(cbAllowEdit, column->Name() == u"CATEGORY");
    }
    // Adds the module node that the column's editor refers to by GUID just below.
    AddCategoryPicker(root, folder, *goods);
    TMDCustomEditor picker;
    picker.SetID(DemoPickCategoryNode);
    picker.SetCaption(QStringLiteral("Выбор категории"));
    picker.SetFormStyle(mfsModal);
    TMDColumnItem* category = goods->Columns()->ItemByName(QStringLiteral("CATEGORY"));
    category->SetCustomEditor(picker);
    // The picker sets the category; the page shows it by name.
    category->SetLookupNodeID(DemoCategoriesNode);
    // Set by hand and not through LookUp, which would also switch on cbDictValidate.
    category->SetStrProp(csLookupKeyField, QStringLiteral("ID"));
    category->SetStrProp(csLookupResultField, QStringLiteral("NAME"));

    auto* card = static_cast<TMDTableNode*>(root->AddDocumentNode(folder, &TMDTableNode::StaticClass(),
                                                                  QStringLiteral("Категории с товарами"),
                                                                  QStringLiteral("Категория и ее товары")));
    card->SetID(DemoCategoryCardNode);
    // The card takes over the query, use options and rights that the categories have at this
    // moment. Later changes to the categories do not reach it: the useAsDictionary flag that
    // MakeDemoCatalog adds at its end stays off the card, and RestrictDemoCatalogForSellers has to
    // narrow the rights of both nodes.
    card->SetCommandText(categories.CommandText());
    card->SetDBConnection(QStringLiteral("DEMO"));
    card->SetProviderName(GetValidName(card->GetText()));
    card->SetStrProp(tsDBTable, QStringLiteral("categories"));
    card->SetStrProp(tsKeyField, QStringLiteral("ID"));
    card->SetUseOptions(categories.UseOptions());
    card->SetUserRights(categories.UserRights());
    AddColumns(*card, {{"ID", "Код", ectInput, otNone, true},
                       {"PARENTID", "Родитель", ectInput, otNone, true},
                       {"NAME", "Наименование"},
                       {"SORTNO", "Порядок", ectInput, otNone, true}});
    // The other three columns are hidden, so the page holds the name and nothing else.
    card->Columns()->ItemByName(QStringLiteral("NAME"))->SetStrProp(csPageName, QStringLiteral("Категория"));
    auto* page = static_cast<TMDLinkedItem*>(card->LinkedItems()->Add());
    page->SetID(DemoCategoryGoodsNode);
    page->SetCaption(goods->GetText());
    // The goods appear as a page of the record form, whereas LinkCustomerOrders places its linked
    // table at the bottom of the window.
    page->SetPageLayout(lplFormView);
    // For the category with ID 4 the page reads the goods where CATEGORY = 4.
    page->BindMap()->Add(QStringLiteral("CATEGORY=ID"));
    return *card;
}

// The categories as a tree of the forms extensions, beside their table: ordered by SORTNO, a new
// category under its parent, sub-categories moved between levels; beside the tree the record form
// of the focused category with the page of its goods.
void AddCategoryTree(TQzContentsRootNode* root, TMDTableNode& categories) {
    // The card must be built first, since the tree is pointed at its ID.
    TMDTableNode& card = AddCategoryCard(root, categories);
    TCustomQzDocumentNode* tree = root->AddDocumentNode(
        dynamic_cast<TCustomQzContentNode*>(categories.GetParent()), &TQzModuleNode::StaticClass(),
        QStringLiteral("Дерево категорий"), QStringLiteral("Категории товаров деревом"));
    tree->SetID(DemoCategoryTreeNode);
    tree->SetModuleName(QStringLiteral("TfrmMDTreeBrowser.class"));
    // Adds one hidden text parameter to the tree module. The node pointer is captured by value and
    // the node belongs to the catalog, not to this function.
    const auto param = [tree](const QString& name, const QString& value) {
        tree->Params()
            ->CreateParamEx(TFieldType::ftString, name, QString(), QString(), poHidden, TParamType::ptInput)
            ->SetAsString(value);
    };
    // The tree runs over the card and not over the plain categories table, because it is the card
    // that has the linked page of goods.
    param(QStringLiteral("MDNode"), GUIDToString(card.ID()));
    param(QStringLiteral("SortFieldName"), QStringLiteral("SORTNO"));
}

// The categories by sections: the picker "Раздел:" lists the top categories; the tree shows the
// chosen one with everything under it, folders and documents drawn with their images, its rows
// read as they are shown.
void AddCategorySections(TQzContentsRootNode* root, TMDTableNode& categories) {
    auto* folder = dynamic_cast<TCustomQzContentNode*>(categories.GetParent());
    // Common setup for the two tables of this function. Rights, options and columns are left to
    // the caller, since one table is read-only and the other can be edited.
    const auto table = [root, folder](const TGUID& id, const QString& caption, const QString& hint,
                                      const QString& query) {
        auto* node = static_cast<TMDTableNode*>(
            root->AddDocumentNode(folder, &TMDTableNode::StaticClass(), caption, hint));
        node->SetID(id);
        node->SetCommandText(query);
        node->SetDBConnection(QStringLiteral("DEMO"));
        node->SetProviderName(GetValidName(caption));
        node->SetStrProp(tsDBTable, QStringLiteral("categories"));
        node->SetStrProp(tsKeyField, QStringLiteral("ID"));
        return node;
    };
    // A top category is one without a parent. The name is returned as TNAME here, and the column
    // list below uses that alias.
    TMDTableNode* sections = table(
        DemoCategorySectionsNode, QStringLiteral("Разделы категорий"), QStringLiteral("Верхние категории"),
        QStringLiteral("select ID, NAME as TNAME, SORTNO from categories where PARENTID is null"));
    // The sections serve for choosing alone, so they are read-only and carry no rights.
    sections->SetTableOptions(tnoReadOnly);
    sections->SetUserRights(0);
    AddColumns(*sections, {{"ID", "Код", ectInput, otNone, true},
                           {"TNAME", "Раздел", ectInput, otNone},
                           {"SORTNO", "Порядок", ectInput, otAsc}});
    // An empty or null pTreeID, or '-1', makes the first condition true and returns every
    // category. Otherwise the recursion starts at the given ID and adds children level by level:
    // for '3' with a child 5 whose child is 8 it yields 3, 5 and 8. The nullif inside the cast
    // keeps an empty text from being converted to an integer. Since union all keeps repeats, the
    // recursion ends only if no category is its own ancestor.
    TMDTableNode* rows =
        table(DemoSectionCategoriesNode, QStringLiteral("Категории раздела"),
              QStringLiteral("Категория и все категории под ней"),
              QStringLiteral("select ID, PARENTID, NAME, SORTNO from categories "
                             "where coalesce(nullif(:pTreeID, ''), '-1') = '-1' or ID in "
                             "(with recursive sub(ID) as (select cast(nullif(:pTreeID, '') as integer) "
                             "union all "
                             "select c.ID from categories c join sub on c.PARENTID = sub.ID) "
                             "select ID from sub)"));
    // A string and not an integer, because the query compares it with '' and '-1' before casting
    // it.
    rows->Params()->CreateParamEx(TFieldType::ftString, QStringLiteral("pTreeID"), QStringLiteral("Раздел"),
                                  QString(), poHidden, TParamType::ptInput);
    rows->SetUseOptions(usePermissions);
    // Categories can be renamed and added in this tree; urtDelete is not granted.
    rows->SetUserRights(urtEdit | urtInsert);
    // The tree shows each category under its parent, in the order of SORTNO.
    AddColumns(*rows, {{"ID", "Код", ectInput, otNone, true},
                       {"PARENTID", "Входит в", ectInput, otNone, true},
                       {"NAME", "Категория"},
                       {"SORTNO", "Порядок", ectInput, otNone, true}});

    TCustomQzDocumentNode* tree =
        root->AddDocumentNode(folder, &TQzModuleNode::StaticClass(), QStringLiteral("Категории по разделам"),
                              QStringLiteral("Дерево категорий одного раздела"));
    tree->SetID(DemoCategorySectionTreeNode);
    tree->SetModuleName(QStringLiteral("TfrmMDTreeBrowser.class"));
    // The same small helper as in AddCategoryTree, bound to this function's own tree node.
    const auto param = [tree](const QString& name, const QString& value) {
        tree->Params()
            ->CreateParamEx(TFieldType::ftString, name, QString(), QString(), poHidden, TParamType::ptInput)
            ->SetAsString(value);
    };
    param(QStringLiteral("MDNode"), GUIDToString(rows->ID()));
    param(QStringLiteral("SortFieldName"), QStringLiteral("SORTNO"));
    // The picker's source is named by its provider, while the tree's own table above is named by
    // its GUID. Both nodes must be complete by now.
    param(QStringLiteral("TreeListProvider"), sections->GetValidProviderName());
    param(QStringLiteral("PaintStyle"), QStringLiteral("1"));
    param(QStringLiteral("SmartLoad"), QStringLiteral("1"));
}

// ---- the views of "Отчеты"
//
// A view keeps its setup as the component stream of its wrapper class. Those classes belong to
// the views runner, which this installer does not load: the streams are written here value by
// value, in the order and the form the classes write them.
class TDemoWrapperStream {
public:
    // Starts the stream with the signature, the class name and an empty component name; properties
    // may follow from here on. The other methods append at once, with no sorting or buffering, so
    // the order of calls is the order in the stream, and Done must close it.
    explicit TDemoWrapperStream(const char* className) {
        m_writer.WriteSignature();
        m_writer.WriteStr(QString::fromLatin1(className));
        m_writer.WriteStr(QString());
    }
    // A property is its bare name followed by a typed value. WriteStr is used for names and
    // WriteString for the value; exchanging them would change the bytes and throw the reader off.
    // The name may be a path, such as "DataFields.Labels".
    TDemoWrapperStream& Text(const char* name, const QString& value) {
        m_writer.WriteStr(QString::fromLatin1(name));
        m_writer.WriteString(value);
        return *this;
    }
    // For enumeration values, which the stream keeps by name, such as styPie, and not as text or
    // number.
    TDemoWrapperStream& Ident(const char* name, const char* value) {
        m_writer.WriteStr(QString::fromLatin1(name));
        m_writer.WriteIdent(QString::fromLatin1(value));
        return *this;
    }
    TDemoWrapperStream& Integer(const char* name, int value) {
        m_writer.WriteStr(QString::fromLatin1(name));
        m_writer.WriteInteger(value);
        return *this;
    }
    // The members follow the set tag as bare names, and an empty name ends them. A member that is
    // itself an empty string would therefore cut the set short.
    TDemoWrapperStream& Set(const char* name, std::initializer_list<const char*> members) {
        m_writer.WriteStr(QString::fromLatin1(name));
        m_writer.WriteValue(vaSet);
        for (const char* member : members) m_writer.WriteStr(QString::fromLatin1(member));
        m_writer.WriteStr(QString());
        return *this;
    }
    // Linked items: each its caption and its target's GUID (the defined property "ID", its 16
    // bytes written raw).
    TDemoWrapperStream& Links(const char* name, std::initializer_list<std::pair<TGUID, const char*>> links) {
        m_writer.WriteStr(QString::fromLatin1(name));
        m_writer.WriteValue(vaCollection);
        // Each item is a list of its own, opened and closed inside the loop; the list end after
        // the loop closes the collection. An empty list of links still gives a well-formed, empty
        // collection.
        for (const auto& [id, caption] : links) {
            m_writer.WriteListBegin();
            m_writer.WriteStr(QStringLiteral("Caption"));
            m_writer.WriteString(QString::fromUtf8(caption));
            m_writer.WriteStr(QStringLiteral("ID"));
            m_writer.Write(id.ToBytes());
            m_writer.WriteListEnd();
        }
        m_writer.WriteListEnd();
        return *this;
    }
    // A collection whose items are lists of (property, text or identifier) pairs; a value
    // beginning with "@" is an identifier.
    TDemoWrapperStream& Items(const char* name,
                              std::initializer_list<std::initializer_list<std::pair<const char*, const char*>>> items) {
        // Works like Links, but the caller supplies the property names, so items of one collection
        // may have different sets of properties.
        m_writer.WriteStr(QString::fromLatin1(name));
        m_writer.WriteValue(vaCollection);
        for (const auto& item : items) {
            m_writer.WriteListBegin();
            for (const auto& [property, value] : item) {
                m_writer.WriteStr(QString::fromLatin1(property));
                // The mark is skipped by value + 1, so "@foRow" is written as the identifier
                // foRow. An empty value has the terminating zero as its first character and goes
                // out as empty text. Text that has to begin with "@" cannot be passed this way.
                if (value[0] == '@') m_writer.WriteIdent(QString::fromLatin1(value + 1));
                else m_writer.WriteString(QString::fromUtf8(value));
            }
            m_writer.WriteListEnd();
        }
        m_writer.WriteListEnd();
        return *this;
    }
    // The stream wrappers' "Data": an 8-byte little-endian length and the bytes.
    TDemoWrapperStream& Data(const QByteArray& bytes) {
        // For 300 bytes of content the frame is 2C 01 and six zero bytes, so 308 bytes are written
        // in all. The conversion makes the length little-endian on any host.
        QByteArray framed(8, '\0');
        qToLittleEndian<qint64>(bytes.size(), framed.data());
        m_writer.WriteStr(QStringLiteral("Data"));
        m_writer.WriteBinary(framed + bytes);
        return *this;
    }
    // Call it once and last: a second call would append two more list ends. It returns the bytes
    // by value, so they outlive the temporary writer on which the calls in AddViews are chained.
    QByteArray Done() {
        m_writer.WriteListEnd(); // properties
        m_writer.WriteListEnd(); // owned components
        return m_writer.Data();
    }

private:
    // Holds everything written so far. No method removes or rewrites bytes, so a mistake in the
    // order of calls cannot be mended afterwards.
    TWriter m_writer;
};

// The band report of orders grouped by customer, in the band-report layout format (version 1).
class TDemoLayout {
public:
    // Keeps the low eight bits, so the callers must stay within 0 to 255; flags, band types and
    // alignments do.
    void U8(int v) { m_bytes.append(char(v)); }
    // This and the next two write a fixed width in little-endian order through Raw, whatever the
    // machine's own order is.
    void U16(int v) { Raw<quint16>(quint16(v)); }
    void U32(quint32 v) { Raw<quint32>(v); }
    void F64(double v) { Raw<double>(v); }
    // The prefix counts UTF-8 bytes, not characters: "Дата" has four letters and gets a length of
    // 8. An empty string is just a zero length.
    void Str(const QString& text) {
        const QByteArray utf8 = text.toUtf8();
        U32(quint32(utf8.size()));
        m_bytes.append(utf8);
    }
    // Writes one text object of a band: the class name, the size of the body, then the body. The
    // top is fixed at 0, so an object starts at the upper edge of its band.
    void Memo(const QString& name, double left, double width, double height, const QString& text, bool bold,
              int align, const QString& tag = QString()) {
        // The body is collected in a layout of its own, because its size has to be written before
        // it and is not known until all fields are in.
        TDemoLayout payload;
        payload.Str(name);
        // Left, top, width and height, in this order. All fields of the body are positional, so
        // leaving one out would shift everything after it.
        for (double mm : {left, 0.0, width, height}) payload.F64(mm);
        payload.Str(tag);
        payload.Str(text);
        payload.Str(QStringLiteral("Arial")); // font
        payload.F64(10);
        payload.U8(bold ? 1 : 0);
        payload.U32(0xFF000000u);
        payload.U8(0);                        // frame: no lines
        payload.F64(0);
        payload.U32(0xFF000000u);
        payload.U32(0);                       // no fill
        payload.U8(align);
        payload.U8(0);
        payload.Str(QString());               // display format
        // From here on the calls go to the outer layout. The private bytes of the payload can be
        // read since it is of the same class.
        Str(QStringLiteral("TfrMemoView"));
        U32(quint32(payload.m_bytes.size()));
        m_bytes.append(payload.m_bytes);
    }
    const QByteArray& Bytes() const noexcept { return m_bytes; }

private:
    // Writes sizeof(T) bytes, two for quint16, four for quint32 and eight for double. The type
    // decides the width in the format, which is why the callers name it explicitly: the quint16
    // value 1 becomes 01 00.
    template <class T> void Raw(T v) {
        char bytes[sizeof(T)];
        qToLittleEndian<T>(v, bytes);
        m_bytes.append(bytes, sizeof(T));
    }
    QByteArray m_bytes;
};

// Writes the whole report from top to bottom: a header, one page, its bands and the objects of
// each band. Each count stands before the things it counts, so adding an element means that the
// count must follow.
QByteArray DemoOrdersLayout() {
    // Must be the same name as the provider that AddViews gives the band report, since all field
    // references below are built from it. In the drill-down text, CUSTOMER is the hidden parameter
    // of the customer's orders, filled from the field CUSTOMER_ID of the current row.
    const QString data = QStringLiteral("pvdCustomerOrders");
    // A click on a customer's name opens that customer's orders, the window named for them.
    const QString CustomerDrillDown = "@DD?DD_NodeID='" + GUIDToString(DemoCustomerOrdersNode) + "'&CUSTOMER='[" +
                                      data + ".CUSTOMER_ID]'&DD_RepCaption='Заказы: [" + data + ".CUSTOMER]'";
    // The mark is four bare bytes, so it is put in front as it is; Str would add a length to it.
    QByteArray bytes = QByteArray("VRBL", 4);
    TDemoLayout r;
    r.U16(1);
    r.U16(0);
    r.Str(QStringLiteral("Заказы по покупателям"));
    r.U16(1);
    // No variables follow, hence the count of zero and nothing after it. The page count of one is
    // matched by the single page written below.
    r.U32(0); // variables
    r.U32(1); // pages
    r.U8(0);
    r.Str(QStringLiteral("Страница1"));
    // 210 by 297 mm is A4. With 10 mm taken off on each side, 190 mm of width remain, and the
    // bands below use just that.
    for (double mm : {210.0, 297.0, 10.0, 10.0, 10.0, 10.0}) r.F64(mm);
    // These are the codes written into the file, so they must not be renumbered. They do not give
    // the order of the bands, which is that of the array below.
    enum { PageHeader = 2, Summary = 1, MasterData = 4, GroupHeader = 6, GroupFooter = 7 };
    // What differs between the bands. A data band sets dataSet and a group header sets condition;
    // both strings are written for every band, and an empty one goes out as a zero length.
    struct Band {
        int type;
        const char* name;
        double height;
        QString dataSet, condition;
        // name left width text bold align tag
        std::vector<std::tuple<QString, double, double, QString, bool, int, QString>> memos;
    };
    // Listed in the order they are written. The memos of the data row join without gaps: 5 + 30 =
    // 35, 35 + 95 = 130, 130 + 20 = 150, 150 + 40 = 190. The group is formed on CUSTOMER, so the
    // rows of one customer have to arrive together. The footer and the summary hold the same SUM
    // and differ by band: with orders of 100 and 50 for one customer and 30 for another, the
    // footers show 150 and 30 and the summary 180.
    const Band bands[] = {
        {PageHeader, "PageHeader1", 10, {}, {}, {{"Title", 0, 190, "[ReportTitle]", true, 2, {}}}},
        {GroupHeader, "GroupHeader1", 8, {}, data + ".CUSTOMER", {{"Customer", 0, 190, "[" + data + ".CUSTOMER]", true, 0, CustomerDrillDown}}},
        {MasterData,
         "MasterData1",
         6,
         data,
         {},
         {{"Date", 5, 30, "[" + data + ".ORDER_DATE]", false, 0, {}},
          {"Goods", 35, 95, "[" + data + ".GOODS]", false, 0, {}},
          {"Qty", 130, 20, "[" + data + ".QTY]", false, 1, {}},
          {"Total", 150, 40, "[" + data + ".TOTAL]", false, 1, {}}}},
        {GroupFooter, "GroupFooter1", 8, {}, {}, {{"CustomerTotal", 100, 90, "Итого: [SUM(" + data + ".TOTAL)]", true, 1, {}}}},
        {Summary, "ReportSummary1", 10, {}, {}, {{"GrandTotal", 100, 90, "Всего: [SUM(" + data + ".TOTAL)]", true, 1, {}}}},
    };
    // The count comes from the array itself, so adding a band needs no second change.
    r.U32(std::size(bands));
    for (const Band& band : bands) {
        r.U8(band.type);
        r.Str(QString::fromLatin1(band.name));
        r.F64(band.height);
        r.U8(0);
        r.Str(band.dataSet);
        r.Str(band.condition);
        r.U32(quint32(band.memos.size()));
        // A memo has no height of its own and takes that of its band.
        for (const auto& [name, left, width, text, bold, align, tag] : band.memos)
            r.Memo(name, left, width, band.height, text, bold, align, tag);
    }
    r.U32(0); // controls
    return bytes + r.Bytes();
}

// Creates a report node with one provider and returns it, so that the caller can chain
// SetWrapperData. The kind must suit the wrapper class whose stream is then set; each call in
// AddViews pairs the two.
TQzReportNode& AddView(TQzContentsRootNode* root, TCustomQzContentNode* folder, const TGUID& id, int kind,
                       const QString& caption, const QString& hint, const char* provider) {
    auto* node = static_cast<TQzReportNode*>(root->AddDocumentNode(folder, &TQzReportNode::StaticClass(), caption, hint));
    node->SetID(id);
    node->SetReportKind(kind);
    TCustomProviders* providers = node->Providers();
    // A node that already has a provider item is reused and not given a second one, so the
    // settings below land on the first item in either case.
    TCustomProviderItem* item = providers->Count() ? providers->Items(0) : providers->Add();
    item->SetBusinessModule(QStringLiteral("SHOP"));
    item->SetProviderName(QString::fromLatin1(provider));
    item->SetName(caption);
    return *node;
}

void AddViews(TQzContentsRootNode* root) {
    TCustomQzContentNode* folder =
        root->AddFolder(nullptr, QStringLiteral("Отчеты"), QStringLiteral("Сводные таблицы, диаграммы и отчеты"));
    // The folder gets an ID in addition to the views' own, so it can be looked up without its
    // caption.
    folder->SetID(DemoReportsFolder);
    // QTY is listed with a caption but no Orientation, so the stream assigns it to none of the
    // areas, while the other three fields get a row, a column and the data.
    AddView(root, folder, DemoPivotView, rkDCube, QStringLiteral("Продажи по покупателям и товарам"),
            QStringLiteral("Сводная таблица заказов"), "pvdOrderList")
        .SetWrapperData(TDemoWrapperStream("TQzDCubeWrapper")
                            .Items("FieldItems", {{{"FieldName", "CUSTOMER"}, {"Caption", "Покупатель"}, {"Orientation", "@foRow"}},
                                                  {{"FieldName", "GOODS"}, {"Caption", "Товар"}, {"Orientation", "@foColumn"}},
                                                  {{"FieldName", "TOTAL"}, {"Caption", "Сумма"}, {"Orientation", "@foData"}},
                                                  {{"FieldName", "QTY"}, {"Caption", "Количество"}}})
                            .Done());
    // The labels and values name fields of pvdCategorySales. The link carries the GUID of the
    // goods table and a caption, with no binding of the clicked category.
    AddView(root, folder, DemoChartView, rkTeeChart, QStringLiteral("Продажи по категориям"),
            QStringLiteral("Диаграмма продаж по категориям товаров"), "pvdCategorySales")
        .SetWrapperData(TDemoWrapperStream("TQzChartWrapper")
                            .Text("DataFields.Labels", QStringLiteral("CATEGORY"))
                            .Text("DataFields.YValues", QStringLiteral("TOTAL"))
                            .Ident("Style", "styPie")
                            // A click on a slice opens the goods.
                            .Links("LinkedItems", {{DemoGoodsNode, "Товары"}})
                            .Integer("LineWidth", 1)
                            .Done());
    // The finished layout bytes become the wrapper's one property, with their length in front.
    AddView(root, folder, DemoBandReportView, rkFastReport, QStringLiteral("Заказы по покупателям"),
            QStringLiteral("Отчет о заказах с итогами по покупателям"), "pvdCustomerOrders")
        .SetWrapperData(TDemoWrapperStream("TQzFastReportWrapper").Data(DemoOrdersLayout()).Done());
    // The spreadsheet report: its component (TxlReport) inside the wrapper's data.
    const QByteArray report = TDemoWrapperStream("TxlReport")
                                  .Text("XLSTemplate", DemoOrdersTemplate)
                                  .Items("DataSources", {{{"DataSet", "pvdOrderList"}, {"Alias", "Orders"}, {"Range", "A3:F3"}}})
                                  .Done();
    // Two streams, one inside the other: the report component above is complete, with its own
    // signature and closing marks, and goes as plain bytes into the Data of the wrapper. Its range
    // A3:F3 is one row of six cells.
    AddView(root, folder, DemoSpreadsheetView, rkXLReport, QStringLiteral("Журнал заказов в Excel"),
            QStringLiteral("Заказы в книге Excel по шаблону Заказы.xlsx"), "pvdOrderList")
        .SetWrapperData(TDemoWrapperStream("TXLReportWrapper").Data(report).Done());
    // The tree of the chart is formed by KeyField and ParentField: a box hangs under the one whose
    // ID equals its PARENTID.
    AddView(root, folder, DemoOrgChartView, rkOrgChart, QStringLiteral("Дерево категорий"),
            QStringLiteral("Организационная диаграмма категорий товаров"), "pvdCategories")
        .SetWrapperData(TDemoWrapperStream("TQzOrgChartWrapper")
                            .Text("KeyField", QStringLiteral("ID"))
                            .Set("Options", {"ocwZoom", "ocwFullExpand"})
                            .Text("ParentField", QStringLiteral("PARENTID"))
                            .Text("TextField", QStringLiteral("NAME"))
                            .Done());
}

// Prices of goods that are out of stock go down by the percentage the user gives.
const char* const RepriceGoods =
    "update goods set PRICE = round(PRICE * (100 - :PERCENT) / 100.0, 2) where QTY <= 0";

// The text of the scenario's last step. Execute answers through ActionResult; RunParams is not
// among its arguments, so the script counts on its host to provide it.
const char* const DayCloseScript = "function Execute(var ActionResult; Action);\n"
                                   "begin\n"
                                   "  // The day is closed when the scenario got this far.\n"
                                   "  ActionResult := (Action <> nil) and (RunParams <> nil);\n"
                                   "end;";

// Builds the operation first and the scenario last, because a step of the scenario refers to the
// operation by its GUID.
void AddDayClose(TQzContentsRootNode* root) {
    TCustomQzContentNode* folder =
        root->AddFolder(nullptr, QStringLiteral("Сервис"), QStringLiteral("Регламентные операции магазина"));
    auto* reprice = static_cast<TMDInsertNode*>(root->AddDocumentNode(
        folder, &TMDInsertNode::StaticClass(), QStringLiteral("Переоценка товаров"),
        QStringLiteral("Уценка товаров, которых нет на складе")));
    reprice->SetID(DemoRepriceNode);
    // With 10 percent a price of 50 becomes 50 * 90 / 100.0 = 45.00. The decimal divisor keeps the
    // division from being done in integers. Each run starts from the present price, so a second
    // run would make it 40.50.
    reprice->SetCommandText(QString::fromUtf8(RepriceGoods));
    reprice->SetDBConnection(QStringLiteral("DEMO"));
    // The options are 0 and not poHidden, so this parameter, unlike most others here, is open to
    // the user, with 10 as the value offered.
    reprice->Params()
        ->CreateParamEx(TFieldType::ftInteger, QStringLiteral("PERCENT"), QStringLiteral("Процент уценки"),
                        QString(), 0, TParamType::ptInput)
        ->SetAsInteger(10);

    auto* prices = static_cast<TMDTableNode*>(root->AddDocumentNode(
        folder, &TMDTableNode::StaticClass(), QStringLiteral("Цены и остатки (администратор)"),
        QStringLiteral("Открывается только администратору")));
    prices->SetID(DemoAdminPricesNode);
    prices->SetCommandText(QStringLiteral("select ID, NAME, PRICE, QTY from goods"));
    prices->SetDBConnection(QStringLiteral("DEMO"));
    prices->SetProviderName(QStringLiteral("CenyIOstatkiAdmin"));
    prices->SetStrProp(tsDBTable, QStringLiteral("goods"));
    prices->SetStrProp(tsKeyField, QStringLiteral("ID"));
    // The list is closed to changes twice, by the read-only option and by rights of 0.
    prices->SetTableOptions(tnoReadOnly);
    prices->SetUserRights(0);
    AddColumns(
        *prices,
        {{"ID", "Код"}, {"NAME", "Наименование", ectInput, otAsc}, {"PRICE", "Цена"}, {"QTY", "Остаток"}});
    ShowAsMoney(*prices, {"PRICE"});
    // A hidden parameter that serves as a mark on the node; the query does not use it.
    // RestrictDemoCatalogForSellers goes further and removes this page altogether.
    prices->Params()
        ->CreateParamEx(TFieldType::ftInteger, QStringLiteral("_AdminOnly_"), QString(), QString(), poHidden,
                        TParamType::ptInput)
        ->SetAsInteger(1);

    auto* scenario = static_cast<TQzExecActionsNode*>(root->AddDocumentNode(
        folder, &TQzExecActionsNode::StaticClass(), QStringLiteral("Закрытие дня"),
        QStringLiteral("Итоги дня и переоценка товаров")));
    scenario->SetID(DemoDayCloseScenario);
    // A reference to the tree inside the scenario node, so the steps added below belong to the
    // node at once and need no handing over.
    TQzActionTree& steps = *scenario->Actions();
    // With a null parent the steps all stand at the top level, one after another in the order of
    // these calls.
    auto* notice = static_cast<TQzActMessageNode*>(steps.AddChild(nullptr, &TQzActMessageNode::StaticClass()));
    notice->SetName(QStringLiteral("Начало закрытия дня"));
    notice->SetMsg(QStringLiteral("Начинается закрытие дня."));
    // Has to stand before the repricing step: asked later, the prices would have been changed
    // already.
    auto* question = static_cast<TQzAskQuestionNode*>(steps.AddChild(nullptr, &TQzAskQuestionNode::StaticClass()));
    question->SetName(QStringLiteral("Подтверждение"));
    question->SetQuestion(QStringLiteral("Уценить товары, которых нет на складе?"));
    auto* run = static_cast<TQzRunConsoleAppNode*>(steps.AddChild(nullptr, &TQzRunConsoleAppNode::StaticClass()));
    run->SetName(QStringLiteral("Переоценка товаров"));
    // The step holds the GUID of the operation created above, so a change to its SQL or its
    // default percentage takes effect here as well.
    run->LinkedItem()->SetID(DemoRepriceNode);
    run->LinkedItem()->SetCaption(QStringLiteral("Переоценка товаров"));
    auto* script = static_cast<TQzRunScriptNode*>(steps.AddChild(nullptr, &TQzRunScriptNode::StaticClass()));
    script->SetName(QStringLiteral("Отметка о закрытии"));
    script->SetScript(QString::fromUtf8(DayCloseScript));
}

// The orders journal of "Продажи": a view over the orders of a period, "С даты" to "По дату" (every
// order unless the user narrows them), with the sum of TOTAL under the grid.
void AddOrdersJournal(TQzContentsRootNode* root, TCustomQzContentNode* sales) {
    // A view node, whose columns are TMDViewColumnItem and therefore cannot be added with
    // AddColumns.
    auto* journal = static_cast<TMDViewNode*>(
        root->AddDocumentNode(sales, &TMDViewNode::StaticClass(), QStringLiteral("Журнал заказов"),
                              QStringLiteral("Заказы с покупателями, товарами и суммами за период")));
    journal->SetID(DemoOrdersJournalNode);
    // TOTAL is worked out from the present price of the goods, so repricing also changes the
    // totals of older orders. The inner joins leave out an order whose customer or goods has no
    // row. Both ends of the period are included.
    journal->SetCommandText(QStringLiteral(
        "select o.ID, o.ORDER_DATE, c.NAME as CUSTOMER, g.NAME as GOODS, o.QTY, g.PRICE * o.QTY as TOTAL "
        "from orders o join customers c on c.ID = o.CUSTOMER join goods g on g.ID = o.GOODS "
        "where o.ORDER_DATE >= :DFROM and o.ORDER_DATE <= :DTO order by o.ORDER_DATE, o.ID"));
    journal->SetDBConnection(QStringLiteral("DEMO"));
    journal->SetProviderName(GetValidName(journal->GetText()));
    // The two bounds stand for "no limit" as long as nobody changes them: an order outside 2000 to
    // 2099 would not show. Both parameters are visible, and their names match :DFROM and :DTO.
    const struct {
        const char* Name;
        const char* Caption;
        int Year, Month, Day;
    } period[] = {{"DFROM", "С даты", 2000, 1, 1}, {"DTO", "По дату", 2099, 12, 31}};
    for (const auto& bound : period)
        journal->Params()
            ->CreateParamEx(TFieldType::ftDate, QString::fromLatin1(bound.Name), QString::fromUtf8(bound.Caption),
                            QString(), 0, TParamType::ptInput)
            ->SetAsDate(EncodeDate(bound.Year, bound.Month, bound.Day));
    // ID is counted, which gives the number of orders, while QTY and TOTAL are added up. The order
    // here is the order of the columns.
    const struct {
        const char* Name;
        const char* Caption;
        TSummaryType Summary;
    } columns[] = {{"ID", "Номер", stCount},     {"ORDER_DATE", "Дата", stNone}, {"CUSTOMER", "Покупатель", stNone},
                   {"GOODS", "Товар", stNone}, {"QTY", "Количество", stSum},   {"TOTAL", "Сумма", stSum}};
    for (const auto& c : columns) {
        auto* column = static_cast<TMDViewColumnItem*>(journal->Columns()->Add());
        column->SetName(QString::fromLatin1(c.Name));
        column->SetCaption(QString::fromUtf8(c.Caption));
        column->SetSummaryType(c.Summary);
        // qstrcmp compares the characters; == on the two pointers would compare addresses.
        if (qstrcmp(c.Name, "TOTAL") == 0) {
            column->SetDisplayFormat(QStringLiteral("#,##0.00"));
            column->SetSummaryFormat(QStringLiteral("Итого: #,##0.00"));
        }
    }
    // The customers' book, from the window's "Сервис" and the links pane at its right.
    journal->SetLinksBar(lnsRight);
    // This link has no bind map, because the book opens with all customers and does not depend on
    // the current order.
    auto* customers = static_cast<TMDLinkedItem*>(journal->LinkedItems()->Add());
    customers->SetID(DemoCustomersNode);
    customers->SetCaption(QStringLiteral("Покупатели"));
    customers->SetGroupName(QStringLiteral("Справочники"));
    customers->SetShowInTasks(true);
    customers->SetStandalone(true);
}

// "Заказы по условию" of "Продажи": the orders with their customers and goods, in query mode.
void AddOrdersQuery(TQzContentsRootNode* root, TCustomQzContentNode* sales) {
    auto* query = static_cast<TMDViewNode*>(
        root->AddDocumentNode(sales, &TMDViewNode::StaticClass(), QStringLiteral("Заказы по условию"),
                              QStringLiteral("Заказы, выбранные по условию на их колонки")));
    query->SetID(DemoOrdersQueryNode);
    // Unlike the journal, this query has no period and no total, but it has the note.
    query->SetCommandText(QStringLiteral(
        "select o.ID, o.ORDER_DATE, c.NAME as CUSTOMER, g.NAME as GOODS, o.QTY, o.NOTE "
        "from orders o join customers c on c.ID = o.CUSTOMER join goods g on g.ID = o.GOODS order by o.ID"));
    query->SetDBConnection(QStringLiteral("DEMO"));
    query->SetProviderName(GetValidName(query->GetText()));
    // The parameter is created without a value and does not occur in the SQL, so its presence on
    // the node is what counts. AddGoodsQueryBook marks its node in the same way.
    query->Params()->CreateParamEx(TFieldType::ftString, QStringLiteral("_ForceQuery_"), QString(), QString(),
                                   poHidden, TParamType::ptInput);
    const struct {
        const char* Name;
        const char* Caption;
    } columns[] = {{"ID", "Номер"},     {"ORDER_DATE", "Дата"}, {"CUSTOMER", "Покупатель"},
                   {"GOODS", "Товар"}, {"QTY", "Количество"}, {"NOTE", "Примечание"}};
    for (const auto& c : columns) {
        // View columns again, so they are added one by one. Without a summary type or a format
        // there is nothing else to set.
        auto* column = static_cast<TMDViewColumnItem*>(query->Columns()->Add());
        column->SetName(QString::fromLatin1(c.Name));
        column->SetCaption(QString::fromUtf8(c.Caption));
    }
}

// "Выбрать товары" of "Продажи", and its place in the orders' "Сервис".
void AddGoodsPicker(TQzContentsRootNode* root, TCustomQzContentNode* sales, TMDTableNode& orders) {
    TCustomQzDocumentNode* picker =
        root->AddDocumentNode(sales, &TQzModuleNode::StaticClass(), QStringLiteral("Выбрать товары"),
                              QStringLiteral("Товар и его цена в строку заказа"));
    picker->SetID(DemoPickGoodsNode);
    picker->SetModuleName(QStringLiteral("TfrmListSelector.class"));
    // TagFields holds two pairs separated by a comma: the ID of the picked goods goes into GOODS
    // and its PRICE into PRICE of the order row. An order row thus gets the same two values as by
    // the lookup in AddOrderColumns.
    const struct {
        const char* Name;
        QString Value;
    } params[] = {{"MDNode", GUIDToString(DemoGoodsNode)}, {"TagFields", QStringLiteral("GOODS=ID,PRICE=PRICE")},
                  {"CheckExists", QStringLiteral("#")}};
    for (const auto& p : params)
        picker->Params()
            ->CreateParamEx(TFieldType::ftString, QString::fromLatin1(p.Name), QString(), QString(), poHidden,
                            TParamType::ptInput)
            ->SetAsString(p.Value);
    // Linked by GUID to the picker above. Hidden on the form and shown among the tasks, it acts as
    // a command of the orders window rather than as a page with details.
    auto* link = static_cast<TMDLinkedItem*>(orders.LinkedItems()->Add());
    link->SetID(DemoPickGoodsNode);
    link->SetCaption(picker->GetText());
    link->SetShowOnForm(false);
    link->SetShowInTasks(true);
}

// The goods' navigator over the categories: a section is a top category, its tree the category
// and every category under it; the goods shown are those of the chosen category and of every
// category under it. The keys are bound as values.
void AddGoodsNavigator(TQzContentsRootNode* root, TMDTableNode& goods, const TMDTableNode& categories) {
    // Must exist for the condition added next, which reads it twice.
    goods.Params()->CreateParamEx(TFieldType::ftString, QStringLiteral("pTreeID"), QStringLiteral("Категория"),
                                  QString(), poHidden, TParamType::ptInput);
    // The condition is appended to the query as text, so the goods' query may have no where or
    // order by of its own, and this function may run once per catalog. With an empty pTreeID or
    // '-1' all goods are shown; with '3' those of category 3 and of everything below it, found by
    // the same recursion as in AddCategorySections.
    goods.SetCommandText(goods.CommandText() +
                         QStringLiteral(" where coalesce(nullif(:pTreeID, ''), '-1') = '-1' or CATEGORY in "
                                        "(with recursive sub(ID) as (select cast(nullif(:pTreeID, '') as integer) "
                                        "union all "
                                        "select c.ID from categories c join sub on c.PARENTID = sub.ID) "
                                        "select ID from sub)"));
    // Unlike the goods' own condition, the tree query has no branch for "everything": with an
    // empty pTreeID the recursion starts from null, which matches no ID, and the tree is empty
    // until a section is chosen.
    const struct {
        TGUID ID;
        const char* Caption;
        const char* Query;
    } nodes[] = {
        {DemoGoodsSectionsNode, "Разделы товаров",
         "select ID, NAME as TNAME from categories where PARENTID is null"},
        {DemoGoodsSectionTreeNode, "Категории раздела товаров",
         "select ID, PARENTID, NAME, SORTNO as SORDER from categories where ID in "
         "(with recursive sub(ID) as (select cast(nullif(:pTreeID, '') as integer) union all "
         "select c.ID from categories c join sub on c.PARENTID = sub.ID) select ID from sub)"},
    };
    auto* folder = dynamic_cast<TCustomQzContentNode*>(categories.GetParent());
    // The two nodes are helpers of the navigator and are therefore invisible and read-only, but
    // they are real nodes of the catalog, so they can be found by their GUIDs below.
    for (const auto& n : nodes) {
        auto* node = static_cast<TMDTableNode*>(
            root->AddDocumentNode(folder, &TMDTableNode::StaticClass(), QString::fromUtf8(n.Caption),
                                  QStringLiteral("Для навигатора товаров")));
        node->SetID(n.ID);
        node->SetVisible(false);
        node->SetCommandText(QString::fromUtf8(n.Query));
        node->SetDBConnection(QStringLiteral("DEMO"));
        node->SetProviderName(GetValidName(QString::fromUtf8(n.Caption)));
        node->SetStrProp(tsDBTable, QStringLiteral("categories"));
        node->SetStrProp(tsKeyField, QStringLiteral("ID"));
        node->SetTableOptions(tnoReadOnly);
        node->SetUserRights(0);
    }
    // Of the two queries only this one contains :pTreeID, so the parameter is added to its node
    // after the loop. The lookup succeeds because the loop has just set the ID.
    auto* tree = static_cast<TMDTableNode*>(root->GetNodeByID(DemoGoodsSectionTreeNode));
    tree->Params()->CreateParamEx(TFieldType::ftString, QStringLiteral("pTreeID"), QStringLiteral("Раздел"),
                                  QString(), poHidden, TParamType::ptInput);
    // The tree is given by its node ID and the sections by the name of their provider, the same
    // split as in AddCategorySections.
    goods.Navigator()->SetNodeID(DemoGoodsSectionTreeNode);
    goods.Navigator()->SetText(
        static_cast<TMDTableNode*>(root->GetNodeByID(DemoGoodsSectionsNode))->GetValidProviderName());
}

// "Заказы по товару" in "Продажи" and among the goods' service items.
void AddGoodsOrders(TQzContentsRootNode* root, TCustomQzContentNode* sales, TMDTableNode& goods) {
    // One constant gives the caption of the node, the base of its provider name and the caption of
    // the link, so the three stay in step.
    auto* orders = static_cast<TMDTableNode*>(root->AddDocumentNode(
        sales, &TMDTableNode::StaticClass(), DemoGoodsOrdersCaption, QStringLiteral("Заказы одного товара")));
    orders->SetID(DemoGoodsOrdersNode);
    orders->SetCommandText(
        QStringLiteral("select ID, CUSTOMER, GOODS, QTY, ORDER_DATE, NOTE from orders where GOODS = :GOODS"));
    orders->SetDBConnection(QStringLiteral("DEMO"));
    orders->SetProviderName(GetValidName(DemoGoodsOrdersCaption));
    orders->SetStrProp(tsDBTable, QStringLiteral("orders"));
    orders->SetStrProp(tsKeyField, QStringLiteral("ID"));
    // The orders are shown for reading alone; they are changed in the orders table of "Продажи".
    orders->SetTableOptions(tnoReadOnly);
    orders->SetUserRights(0);
    orders->Params()->CreateParamEx(TFieldType::ftInteger, QStringLiteral("GOODS"), QStringLiteral("Товар"),
                                    QString(), poHidden, TParamType::ptInput);
    AddOrderLineColumns(*orders);
    // An entry among the service items of the goods. The bind map ties the parameter to the row:
    // for the goods with ID 12 the query runs with GOODS = 12.
    auto* link = static_cast<TMDLinkedItem*>(goods.LinkedItems()->Add());
    link->SetID(DemoGoodsOrdersNode);
    link->SetCaption(DemoGoodsOrdersCaption);
    link->SetShowOnForm(false);
    link->SetShowInTasks(true);
    link->BindMap()->Add(QStringLiteral("GOODS=ID"));
}

// The transit folder, the administrator's: the inbox provider through which SyncServer delivers
// documents from other sites, and the transit journal to read what came and went.
void AddTransit(TQzContentsRootNode* root) {
    TCustomQzContentNode* folder =
        root->AddFolder(nullptr, QStringLiteral("Транзит"), QStringLiteral("Обмен документами между сайтами"));
    // This ID is what RestrictDemoCatalogForSellers and HoldsAdministratorsNodes look for, so
    // without it the folder would stay in the sellers' catalog.
    folder->SetID(DemoTransitFolder);
    // The administrator's, each document by its name, where it came from or goes, and its file.
    const auto admin = [](TMDTableNode* node) {
        // The mark is put on each document and not on the folder, in the same form as on the
        // administrator's price list.
        node->Params()
            ->CreateParamEx(TFieldType::ftInteger, QStringLiteral("_AdminOnly_"), QString(), QString(), poHidden,
                            TParamType::ptInput)
            ->SetAsInteger(1);
        AddColumns(*node, {{"ID", "Код", ectInput, otNone, true},
                           {"PARTITION", "Папка"},
                           {"POSTDATE", "Дата", ectCalendar},
                           {"PRNAME", "Документ"},
                           {"FROMTO", "Сайты"},
                           {"LOGIN", "Пользователь"},
                           {"FPATH", "Файл"}});
    };
    auto* inbox = static_cast<TMDTableNode*>(root->AddDocumentNode(
        folder, &TMDTableNode::StaticClass(), QStringLiteral("Прием документов"),
        QStringLiteral("Документы других сайтов записываются сюда программой SyncServer")));
    inbox->SetID(DemoTransitInboxNode);
    // The condition is never true, so reading gives no rows but does give the full set of fields.
    // The node thus works as a place to write into and does not show what was written.
    inbox->SetCommandText(QStringLiteral(
        "select ID, PARTITION, POSTDATE, PRNAME, FROMTO, LOGIN, FPATH from TRANSIT where 1 = 0"));
    inbox->SetDBConnection(QStringLiteral("DEMO"));
    // A fixed name, independent of the caption. A program that addresses the provider by name
    // would lose it if this text were changed.
    inbox->SetProviderName(QStringLiteral("TInboxZero"));
    inbox->SetStrProp(tsDBTable, QStringLiteral("transit"));
    inbox->SetStrProp(tsKeyField, QStringLiteral("ID"));
    admin(inbox);
    auto* journal = static_cast<TMDTableNode*>(root->AddDocumentNode(
        folder, &TMDTableNode::StaticClass(), QStringLiteral("Журнал транзита"),
        QStringLiteral("Входящие, исходящие и отправленные документы")));
    journal->SetID(DemoTransitJournalNode);
    journal->SetCommandText(QStringLiteral(
        "select ID, PARTITION, POSTDATE, PRNAME, FROMTO, LOGIN, FPATH from TRANSIT order by POSTDATE"));
    journal->SetDBConnection(QStringLiteral("DEMO"));
    journal->SetProviderName(QStringLiteral("TransitJournal"));
    journal->SetStrProp(tsDBTable, QStringLiteral("transit"));
    journal->SetStrProp(tsKeyField, QStringLiteral("ID"));
    // Reading alone is allowed here, while the inbox above is left writable because documents are
    // delivered through it.
    journal->SetTableOptions(tnoReadOnly);
    journal->SetUserRights(0);
    admin(journal);
}

// The office forms as service items: a module node of the form class with its run parameters,
// and a linked item of the table node that shows it in the window's "Сервис" only.
TCustomQzDocumentNode& AddServiceForm(TQzContentsRootNode* root, TCustomQzContentNode* folder,
                                      TMDTableNode& table, const TGUID& id, const QString& caption,
                                      const QString& hint, const QString& formClass,
                                      std::initializer_list<std::pair<const char*, QString>> hidden,
                                      const QStringList& bindMap = {}) {
    // Creates the form's node first and then the link to it, both with the same ID and caption. It
    // returns the node so that a caller can add visible parameters, as the invoice does, or hide
    // it, as the goods card does.
    TCustomQzDocumentNode* form = root->AddDocumentNode(folder, &TQzModuleNode::StaticClass(), caption, hint);
    form->SetID(id);
    // The caller passes the bare class name; the ending marks the module as a form class.
    form->SetModuleName(formClass + QStringLiteral(".class"));
    // A form that works on its caller's rows ("_MDBrowserItems_" of the window it is run from)
    // has nothing to work on when opened from the pane: it is reached from "Сервис" only.
    const bool needsCaller = std::any_of(hidden.begin(), hidden.end(), [](const auto& param) {
        // The parameters "_Tag_" and "_TableItem_" are taken as the sign that a form needs its
        // caller. A new form that depends on a caller in another way has to be hidden by the
        // function that adds it.
        return qstrcmp(param.first, "_Tag_") == 0 || qstrcmp(param.first, "_TableItem_") == 0;
    });
    // So the two imports from Excel and the invoice stay out of the pane, while the price list,
    // which has neither parameter, is open there as well.
    if (needsCaller) form->SetVisible(false);
    for (const auto& [name, value] : hidden)
        form->Params()
            ->CreateParamEx(TFieldType::ftString, QString::fromLatin1(name), QString(), QString(), poHidden,
                            TParamType::ptInput)
            ->SetAsString(value);
    // Holds the GUID of the form, not the form itself. The options are the same as for the goods
    // picker: a command of the window, not a page.
    auto* link = static_cast<TMDLinkedItem*>(table.LinkedItems()->Add());
    link->SetID(id);
    link->SetCaption(caption);
    link->SetShowOnForm(false);
    link->SetShowInTasks(true);
    for (const QString& line : bindMap)
        link->BindMap()->Add(line);
    // The reference stays good as long as the node is in the catalog, which owns it.
    return *form;
}

// The new nodes go into the folders where the goods and the orders already stand, found through
// their parents, so the folder captions do not matter here.
void AddOfficeForms(TQzContentsRootNode* root, TMDTableNode& goods, TMDTableNode& orders) {
    auto* books = dynamic_cast<TCustomQzContentNode*>(goods.GetParent());
    auto* sales = dynamic_cast<TCustomQzContentNode*>(orders.GetParent());
    // Each goods row gives the five cells of its line of the price list, from row 5 on; the
    // cell named "Дата" gets the day of the export.
    auto* cells = static_cast<TMDViewNode*>(
        root->AddDocumentNode(books, &TMDViewNode::StaticClass(), QStringLiteral("Ячейки прайс-листа"),
                              QStringLiteral("Адрес ячейки прайс-листа и ее значение для каждого товара")));
    cells->SetID(DemoPriceListCellsNode);
    // %1 is the column letter and %2 the value. The goods are numbered from 1, so the first one
    // gets row 4 + 1 = 5 and cells A5 to E5, the second A6 to E6.
    const QString line =
        QStringLiteral("select '%1' || (4 + row_number() over (order by ID)) as CELL, %2 as VAL "
                       "from goods");
    // One select per column, joined into one list: three goods give 3 * 5 + 1 = 16 rows. All
    // selects number the goods by the same order of ID, which keeps the five cells of a goods on
    // one line. Numbers and the date are cast to text, since a union needs one type for VAL.
    cells->SetCommandText(
        QStringList{line.arg(QStringLiteral("A"), QStringLiteral("cast(ID as varchar(20))")),
                    line.arg(QStringLiteral("B"), QStringLiteral("NAME")),
                    line.arg(QStringLiteral("C"), QStringLiteral("UNIT")),
                    line.arg(QStringLiteral("D"), QStringLiteral("cast(PRICE as varchar(20))")),
                    line.arg(QStringLiteral("E"), QStringLiteral("cast(QTY as varchar(20))")),
                    QStringLiteral("select 'Дата' as CELL, cast(CURRENT_DATE as varchar(20)) as VAL")}
            .join(QStringLiteral(" union all ")));
    cells->SetDBConnection(QStringLiteral("DEMO"));
    cells->SetProviderName(GetValidName(cells->GetText()));
    // The names must equal the aliases in the query above, and the export below refers to them
    // again in CellField and DataField.
    for (const auto& [name, caption] : {std::pair{"CELL", "Ячейка"}, std::pair{"VAL", "Значение"}}) {
        auto* column = static_cast<TMDViewColumnItem*>(cells->Columns()->Add());
        column->SetName(QString::fromLatin1(name));
        column->SetCaption(QString::fromUtf8(caption));
    }
    // MDNode points to the cells view and not to the goods table, although the command is linked
    // to the goods window.
    AddServiceForm(root, books, goods, DemoPriceListExportNode, QStringLiteral("Прайс-лист в Excel"),
                   QStringLiteral("Товары с ценами и остатками в книгу Excel по шаблону Прайс-лист.xlsx"),
                   QStringLiteral("TfrmXLSExport"),
                   {{"MDNode", GUIDToString(DemoPriceListCellsNode)},
                    {"BookFile", DemoPriceListTemplate},
                    {"SheetIdx", QStringLiteral("1")},
                    {"CellField", QStringLiteral("CELL")},
                    {"DataField", QStringLiteral("VAL")}});
    // The bind map gives the document its date from the ORDER_DATE of the current order. The
    // parameter of that name is added just below; the two are connected by the name alone.
    TCustomQzDocumentNode& invoice =
        AddServiceForm(root, sales, orders, DemoInvoiceExportNode, QStringLiteral("Накладная"),
                       QStringLiteral("Выбранные заказы в документ Word по шаблону Накладная.docx"),
                       QStringLiteral("TfrmDocExport"),
                       {{"_TableItem_", QStringLiteral("0")},
                        {"_DocTable_", QStringLiteral("1")},
                        {"_TempFile_", DemoInvoiceTemplate},
                        {"_TagFile_", DemoInvoiceTemplate}},
                       {QStringLiteral("Дата=ORDER_DATE")});
    // The names are Cyrillic, hence fromUtf8 where other parameters use fromLatin1. With options
    // of 0 these four are visible, unlike the hidden ones that AddServiceForm creates.
    const struct {
        const char* Name;
        const char* Caption;
    } marks[] = {{"Номер", "Номер накладной"},
                 {"Дата", "Дата"},
                 {"Покупатель", "Покупатель"},
                 {"Отпустил", "Отпустил"}};
    for (const auto& mark : marks)
        invoice.Params()->CreateParamEx(TFieldType::ftString, QString::fromUtf8(mark.Name),
                                        QString::fromUtf8(mark.Caption), QString(), 0, TParamType::ptInput);
    // "_Tag_" makes AddServiceForm hide the node from the pane. MDNode is the orders table itself,
    // the same one that carries the command.
    AddServiceForm(root, sales, orders, DemoOrdersImportNode, QStringLiteral("Заказы из Excel"),
                   QStringLiteral("Строки заказов из книги Excel"), QStringLiteral("TfrmXlsImport"),
                   {{"MDNode", GUIDToString(DemoOrdersNode)}, {"_Tag_", QStringLiteral("0")}});
    // The goods from a workbook such as the price list (its name "Товары"); the unit is chosen
    // from the column's own list.
    AddServiceForm(root, books, goods, DemoGoodsImportNode, QStringLiteral("Товары из Excel"),
                   QStringLiteral("Товары из книги Excel, например из прайс-листа (область «Товары»)"),
                   QStringLiteral("TfrmXlsImport"),
                   {{"MDNode", GUIDToString(DemoGoodsNode)}, {"_Tag_", QStringLiteral("0")}});
}

// The goods' card: one row of "Товар по коду" in the record editor, opened for the current goods
// from their "Сервис"; its name edited in the text editor, its file uploaded on saving.
void AddGoodsCard(TQzContentsRootNode* root, TMDTableNode& goods) {
    // Adds three nodes in dependency order: the one-row table, the text editor that its name
    // column uses, and the record editor that opens the table.
    auto* books = dynamic_cast<TCustomQzContentNode*>(goods.GetParent());
    auto* card = static_cast<TMDTableNode*>(root->AddDocumentNode(books, &TMDTableNode::StaticClass(),
                                                                  QStringLiteral("Товар по коду"),
                                                                  QStringLiteral("Один товар по его коду")));
    card->SetID(DemoGoodsCardTableNode);
    // The parameter picks one row by its key. SRCFILE is read here and not in the goods table, so
    // the file can be given in the card alone.
    card->SetCommandText(
        QStringLiteral("select ID, CATEGORY, NAME, UNIT, PRICE, QTY, SRCFILE from goods where ID = :ID"));
    card->SetDBConnection(QStringLiteral("DEMO"));
    card->SetProviderName(GetValidName(card->GetText()));
    card->SetStrProp(tsDBTable, QStringLiteral("goods"));
    card->SetStrProp(tsKeyField, QStringLiteral("ID"));
    card->Params()->CreateParamEx(TFieldType::ftInteger, QStringLiteral("ID"), QStringLiteral("Код товара"),
                                  QString(), poHidden, TParamType::ptInput);
    AddColumns(*card, {{"ID", "Код"},
                       {"CATEGORY", "Категория", ectDictList},
                       {"NAME", "Наименование", ectCustomEditor},
                       {"UNIT", "Ед. изм."},
                       {"PRICE", "Цена", ectCalculator},
                       {"QTY", "Остаток"},
                       {"SRCFILE", "Файл товара", ectGetFileName}});
    LookUp(*card, QStringLiteral("CATEGORY"), DemoCategoriesNode);
    ShowAsMoney(*card, {"PRICE"});
    // The row is selected by this key, so it is shown but closed to typing.
    card->Columns()->ItemByName(QStringLiteral("ID"))->SetBoolValue(cbAllowEdit, false);

    TCustomQzDocumentNode* text =
        root->AddDocumentNode(books, &TQzModuleNode::StaticClass(), QStringLiteral("Редактор текста"),
                              QStringLiteral("Текст поля в отдельном окне"));
    text->SetID(DemoTextEditNode);
    text->SetModuleName(QStringLiteral("TfrmTextEdit.class"));
    // The column's own editor is changed in place, where AddCategoryCard prepares a separate one
    // and passes it in. AddColumns has already given the column the editor type ectCustomEditor.
    TMDCustomEditor* editor = card->Columns()->ItemByName(QStringLiteral("NAME"))->CustomEditor();
    editor->SetID(DemoTextEditNode);
    editor->SetCaption(QStringLiteral("Редактор текста"));
    editor->SetFormStyle(mfsModal);

    // The card of the goods the window stands on: from the pane there are none.
    AddServiceForm(root, books, goods, DemoGoodsCardNode, QStringLiteral("Карточка товара"),
                   QStringLiteral("Текущий товар в карточке; файл товара записывается на сервер"),
                   QStringLiteral("TfrmMDRecordEditor"),
                   {{"MDNode", GUIDToString(DemoGoodsCardTableNode)},
                    {"PostMode", QStringLiteral("1")},
                    {"_TagDir_", DemoGoodsCardFolder},
                    {"PostMessage", QStringLiteral("Файл товара записан на сервер")}})
        .SetVisible(false);
    // Finds the link that AddServiceForm has just added to the goods, so it must come after that
    // call. It passes the ID of the current goods on to the card's parameter of the same name.
    goods.LinkedItems()->FindItem(DemoGoodsCardNode)->BindMap()->Add(QStringLiteral("ID=ID"));
}

// What a receipt line shows for its keys: the goods by name, the journal by its number (the
// journal is set by the journal's commands, not typed); the line's own GUID is identity only.
void AddReceiptLookups(TQzContentsRootNode* root, TMDTableNode& receipts) {
    // Expects the columns of the receipts to be in place; AddExchangeLoader adds them just before
    // it calls this.
    auto* journals = static_cast<TMDTableNode*>(
        root->AddDocumentNode(dynamic_cast<TCustomQzContentNode*>(receipts.GetParent()),
                              &TMDTableNode::StaticClass(), QStringLiteral("Журналы поступлений"),
                              QStringLiteral("Номера журналов поступлений")));
    journals->SetID(DemoReceiptJournalsNode);
    journals->SetVisible(false);
    // The caption is the journal's number, or its name when the number is null or empty. The
    // condition keeps to journals of the receipts node, whose ID is put into the text here, so
    // that ID must be set before. The last select adds one row with the null GUID and an empty
    // caption, so a line without a journal has an entry to match and shows blank.
    journals->SetCommandText(QStringLiteral("select ID, coalesce(nullif(DOCNO, ''), DOCNAME) as CAPTION from MDDOCS "
                                            "where MDTABLES_ID = '") +
                             GUIDToString(receipts.ID()) +
                             QStringLiteral("' and (OWNER like :OWNER or :OWNER = 'admin') "
                                            "union all select '") +
                             GUIDToString(GUID_NULL) + QStringLiteral("', ''"));
    // The owner is the session's user, filled in by the server on every read.
    journals->Params()->CreateParamEx(TFieldType::ftString, QStringLiteral("OWNER"), QStringLiteral("Владелец"),
                                      QString(), poHidden, TParamType::ptInput);
    journals->SetDBConnection(QStringLiteral("DEMO"));
    journals->SetProviderName(GetValidName(journals->GetText()));
    journals->SetStrProp(tsDBTable, QStringLiteral("MDDOCS"));
    journals->SetStrProp(tsKeyField, QStringLiteral("ID"));
    journals->SetTableOptions(tnoReadOnly);
    journals->SetUserRights(0);

    // AddExchangeLoader lists the column as visible; it is hidden here and stays in the node as
    // the key.
    receipts.Columns()->ItemByName(QStringLiteral("ID"))->SetHidden(true);
    LookUp(receipts, QStringLiteral("GOODS"), DemoGoodsNode);
    TMDColumnItem* journal = receipts.Columns()->ItemByName(QStringLiteral("POSTID"));
    // The fields are set by hand because the text to show is CAPTION, while LookUp would set NAME.
    journal->SetLookupNodeID(DemoReceiptJournalsNode);
    journal->SetStrProp(csLookupKeyField, QStringLiteral("ID"));
    journal->SetStrProp(csLookupResultField, QStringLiteral("CAPTION"));
    journal->SetBoolValue(cbAllowEdit, false);
}

// The exchange loader of "Склад", the administrator's: the demo's exchange file and rules of the
// Public folder, run on the shop's connection; beside it the list of the server's users, which is
// also the editor of the receipts' owner.
void AddExchangeLoader(TQzContentsRootNode* root, TMDTableNode& receipts) {
    // Besides the loader it gives the receipts their columns and lookups, which AddReceipts leaves
    // out. The shop's catalog needs this call even if the loader itself is not wanted.
    TCustomQzDocumentNode* loader = root->AddDocumentNode(
        dynamic_cast<TCustomQzContentNode*>(receipts.GetParent()), &TQzModuleNode::StaticClass(),
        QStringLiteral("Импорт файла обмена 1С"),
        QStringLiteral("Поступление из файла обмена учетной системы в журнал поступлений"));
    loader->SetID(DemoExchangeLoaderNode);
    loader->SetModuleName(QStringLiteral("TS1ETL.class"));
    // The names start and end with an underscore and must be kept exactly, as the form finds its
    // settings by them. The connection is the same "DEMO" that all tables here use.
    const std::pair<const char*, QString> params[] = {{"_DataFile_", DemoExchangeFile},
                                                      {"_RulesFile_", DemoExchangeRulesFile},
                                                      {"_DBConnection_", QStringLiteral("DEMO")}};
    for (const auto& [name, value] : params)
        loader->Params()
            ->CreateParamEx(TFieldType::ftString, QString::fromLatin1(name), QString(), QString(), poHidden,
                            TParamType::ptInput)
            ->SetAsString(value);
    // An integer, unlike the three text parameters above, as on the other nodes that carry this
    // mark.
    loader->Params()
        ->CreateParamEx(TFieldType::ftInteger, QStringLiteral("_AdminOnly_"), QString(), QString(), poHidden,
                        TParamType::ptInput)
        ->SetAsInteger(1);
    TCustomQzDocumentNode* users = root->AddDocumentNode(
        dynamic_cast<TCustomQzContentNode*>(receipts.GetParent()), &TQzModuleNode::StaticClass(),
        QStringLiteral("Пользователи"), QStringLiteral("Пользователи сервера приложений"));
    users->SetID(DemoSvrUsersNode);
    users->SetModuleName(QStringLiteral("TfrmSvrUsers.class"));
    // The receipts' owner is picked from the server's users.
    AddColumns(receipts, {{"ID", "Код"},
                          {"GOODS", "Товар", ectDictList},
                          {"QTY", "Количество"},
                          {"OWNER", "Владелец", ectCustomEditor},
                          {"POSTID", "Журнал", ectDictList}});
    // The users' module is attached by its GUID and opens as a modal window, in the same way as
    // the text editor in AddGoodsCard.
    TMDCustomEditor* owner = receipts.Columns()->ItemByName(QStringLiteral("OWNER"))->CustomEditor();
    owner->SetID(DemoSvrUsersNode);
    owner->SetCaption(QStringLiteral("Пользователи"));
    owner->SetFormStyle(mfsModal);
    // Last, because it looks up ID, GOODS and POSTID among the columns just added.
    AddReceiptLookups(root, receipts);
}

} // namespace

// "Новые поступления от поставщика" of "Справочники": the supplier's goods as a view, and the
// goods' import source.
void AddNewGoods(TQzContentsRootNode* root, TMDTableNode& goods) {
    // The category's name is read by a subquery and not by a join, so a supplied goods whose
    // category does not exist still appears, with an empty name.
    auto* books = dynamic_cast<TCustomQzContentNode*>(goods.GetParent());
    auto* supply = static_cast<TMDViewNode*>(root->AddDocumentNode(
        books, &TMDViewNode::StaticClass(), QStringLiteral("Новые поступления от поставщика"),
        QStringLiteral("Товары из списка поставщика, которых еще нет в магазине")));
    supply->SetID(DemoNewGoodsNode);
    // The category by name; its key stays for the import into the goods.
    supply->SetCommandText(
        QStringLiteral("select ID, CATEGORY, "
                       "(select c.NAME from categories c where c.ID = new_goods.CATEGORY) as CATEGORY_NAME, "
                       "NAME, UNIT, PRICE, QTY, W from new_goods order by ID"));
    supply->SetDBConnection(QStringLiteral("DEMO"));
    supply->SetProviderName(GetValidName(supply->GetText()));
    const struct {
        const char* Name;
        const char* Caption;
    } columns[] = {{"ID", "Код"},
                   {"CATEGORY", "Код категории"},
                   {"CATEGORY_NAME", "Категория"},
                   {"NAME", "Наименование"},
                   {"UNIT", "Ед. изм."},
                   {"PRICE", "Цена"},
                   {"QTY", "Количество"},
                   {"W", "Вес правила"}};
    for (const auto& c : columns) {
        auto* column = static_cast<TMDViewColumnItem*>(supply->Columns()->Add());
        column->SetName(QString::fromLatin1(c.Name));
        column->SetCaption(QString::fromUtf8(c.Caption));
    }
    // Columns are reached by position here: 1 is CATEGORY and 5 is PRICE, counted from 0 in the
    // list above. Inserting or moving a column in that list means that both numbers must follow.
    supply->Columns()->Item(1)->SetHidden(true);
    supply->Columns()->Item(5)->SetDisplayFormat(MoneyFormat);
    // Stores the GUID of the view on the goods node, which makes the supplier's list the source of
    // their import.
    goods.SetImportSource(DemoNewGoodsNode);
}

// The goods as a reference book in query mode, beside the goods.
void AddGoodsQueryBook(TQzContentsRootNode* root, const TMDTableNode& goods) {
    // A second, smaller view of the goods table with its own node, so that the query mode set
    // below does not touch the ordinary goods window.
    auto* book = static_cast<TMDTableNode*>(root->AddDocumentNode(
        dynamic_cast<TCustomQzContentNode*>(goods.GetParent()), &TMDTableNode::StaticClass(),
        QStringLiteral("Товары по условию"), QStringLiteral("Справочник товаров с запросом")));
    book->SetID(DemoGoodsQueryBookNode);
    // Kept out of the pane, as it is there to be referred to by other nodes through its GUID.
    book->SetVisible(false);
    book->SetCommandText(QStringLiteral("select ID, NAME, UNIT, PRICE from goods"));
    book->SetDBConnection(QStringLiteral("DEMO"));
    book->SetProviderName(GetValidName(book->GetText()));
    book->SetStrProp(tsDBTable, QStringLiteral("goods"));
    book->SetStrProp(tsKeyField, QStringLiteral("ID"));
    book->SetTableOptions(tnoReadOnly);
    book->SetUserRights(0);
    // The same mark as in AddOrdersQuery, again without a value and not mentioned in the SQL.
    book->Params()->CreateParamEx(TFieldType::ftWideString, QStringLiteral("_ForceQuery_"), QString(),
                                  QString(), poHidden, TParamType::ptInput);
    AddColumns(*book, {{"ID", "Код"},
                       {"NAME", "Наименование", ectInput, otAsc},
                       {"UNIT", "Ед. изм."},
                       {"PRICE", "Цена", ectCalculator}});
    ShowAsMoney(*book, {"PRICE"});
}

// The one list of what sellers must not get. The check and the removal below both run over it, so
// a new administrator's node at this level has to be added here and nowhere else.
const TGUID DemoAdministratorsNodes[] = {DemoTransitFolder, DemoAdminPricesNode};

// True as soon as one of the listed nodes is found, so it tells a full catalog from one that
// RestrictDemoCatalogForSellers has gone through. The catalog is only read.
bool HoldsAdministratorsNodes(const TQzContents& catalog) {
    for (const TGUID& id : DemoAdministratorsNodes)
        if (catalog.GetRootNode()->GetNodeByID(id)) return true;
    return false;
}

// Changes the given catalog in place. Nodes are looked up by GUID and a missing one is passed
// over, so it can also run on a catalog that has been trimmed before.
void RestrictDemoCatalogForSellers(TQzContents& catalog) {
    // The administrator's folder and pages are not the sellers' to see.
    for (const TGUID& id : DemoAdministratorsNodes)
        if (TCustomQzContentNode* node = catalog.GetRootNode()->GetNodeByID(id)) catalog.DeleteNode(node);
    // The sellers never delete categories.
    for (const TGUID& id : {DemoCategoriesNode, DemoCategoryCardNode})
        if (auto* categories = dynamic_cast<TMDTableNode*>(catalog.GetRootNode()->GetNodeByID(id)))
            categories->SetUserRights(urtEdit | urtInsert);
    // MakeDemoCatalog gives the goods no permissions of their own, so they are switched on here
    // together with the narrower rights.
    auto* goods = dynamic_cast<TMDTableNode*>(catalog.GetRootNode()->GetNodeByID(DemoGoodsNode));
    // The goods are the base of the remaining rules; in a catalog without them the function ends
    // here.
    if (!goods) return;
    // The flag is added to the options already set. The rights on the next line are replaced, not
    // added, so inserting and deleting are gone.
    goods->SetUseOptions(goods->UseOptions() | usePermissions);
    goods->SetUserRights(urtEdit);
    // The goods' card changes one goods row, no more than the goods' window may.
    if (auto* card =
            dynamic_cast<TMDTableNode*>(catalog.GetRootNode()->GetNodeByID(DemoGoodsCardTableNode))) {
        // The card is a separate node over the same table, so the limits set on the goods node do
        // not cover it and have to be repeated.
        card->SetUseOptions(card->UseOptions() | usePermissions);
        card->SetUserRights(urtEdit);
    }
    // The customers' window shows the sellers a read-only view; their orders come in through the
    // order forms.
    if (auto* customers = dynamic_cast<TMDTableNode*>(catalog.GetRootNode()->GetNodeByID(DemoCustomersNode)))
        customers->Params()
            ->CreateParamEx(TFieldType::ftBoolean, QStringLiteral("_MDBrowserReadOnly_"), QString(),
                            QString(), poHidden, TParamType::ptInput)
            ->SetAsBoolean(true);
    // AddGoodsMoves grants all rights; what remains here is editing, and that function has already
    // closed every column to typing.
    if (auto* moves = dynamic_cast<TMDTableNode*>(catalog.GetRootNode()->GetNodeByID(DemoGoodsMovesNode)))
        moves->SetUserRights(urtEdit);
    // A seller's receipts stay hers: the server keeps their owner, and the column does not offer
    // another.
    if (auto* receipts = dynamic_cast<TMDTableNode*>(catalog.GetRootNode()->GetNodeByID(DemoReceiptsNode)))
        if (TMDColumnItem* owner = receipts->Columns()->ItemByName(QStringLiteral("OWNER")))
            owner->SetBoolValue(cbAllowEdit, false);
}

// Builds the full, unrestricted catalog and hands it to the caller. The order is: folders and
// tables from DemoFolders, then columns, then the documents that build on them, and last the flags
// that need the finished tree.
std::unique_ptr<TQzContents> MakeDemoCatalog() {
    auto catalog = std::make_unique<TQzContents>();
    // A fixed ID, so each build yields a catalog with the same identity.
    catalog->SetID(TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1A10}"));
    catalog->SetCaption(QStringLiteral("Магазин"));
    catalog->SetHint(QStringLiteral("Демонстрационный магазин канцелярских товаров"));
    // The shop's help is the sellers' guide the site keeps on the server: F1 shows it to them.
    catalog->SetHelpFile(DemoGuidePage);
    TQzContentsRootNode* root = catalog->GetRootNode();
    // Stays null unless a folder caption matches in the loop; the sales helpers below receive it
    // as the parent of their nodes.
    TCustomQzContentNode* sales = nullptr;
    for (const TDemoFolder& folder : DemoFolders) {
        TCustomQzContentNode* parent =
            root->AddFolder(nullptr, QString::fromUtf8(folder.Caption), QString::fromUtf8(folder.Hint));
        if (qstrcmp(folder.Caption, "Продажи") == 0) sales = parent;
        for (const TDemoDocument& document : folder.Documents) {
            auto* node = static_cast<TMDTableNode*>(
                root->AddDocumentNode(parent, &TMDTableNode::StaticClass(),
                                      QString::fromUtf8(document.Caption), QString::fromUtf8(document.Hint)));
            node->SetCommandText(QString::fromUtf8(document.CommandText));
            node->SetDBConnection(QStringLiteral("DEMO"));
            // The same derivation as the other helpers use, here from the literal caption. Two
            // documents with one caption would get the same name.
            node->SetProviderName(GetValidName(QString::fromUtf8(document.Caption)));
            node->SetStrProp(tsDBTable, QString::fromUtf8(document.Table));
            node->SetStrProp(tsKeyField, QStringLiteral("ID"));
            // Set before the helpers run, because they find the tables by these IDs.
            if (document.ID != TGUID{}) node->SetID(document.ID);
            if (document.ReadOnly) {
                node->SetTableOptions(tnoReadOnly);
                node->SetUserRights(0);
            }
            // Categories are added and renamed; only administrators delete them (the database
            // keeps those that goods refer to).
            if (qstrcmp(document.Table, "categories") == 0) {
                // The right to delete is given here and taken away again for the sellers by
                // RestrictDemoCatalogForSellers.
                node->SetUseOptions(usePermissions);
                node->SetUserRights(urtEdit | urtInsert | urtDelete);
            }
        }
    }
    // The result is not checked and the calls below dereference it, so every ID passed here must
    // already have its node. Those of DemoFolders come from the loop above; DemoReceiptsNode needs
    // AddReceipts first.
    auto table = [root](const TGUID& id) { return static_cast<TMDTableNode*>(root->GetNodeByID(id)); };
    // The columns come before the other helpers, since several of those rely on tables that are
    // already set up.
    AddCategoryColumns(*table(DemoCategoriesNode));
    AddGoodsColumns(*table(DemoGoodsNode));
    AddOrderColumns(*table(DemoOrdersNode));
    AddOrdersJournal(root, sales);
    AddOrdersQuery(root, sales);
    AddGoodsPicker(root, sales, *table(DemoOrdersNode));
    // Sets up the columns of both tables and the link between them in one go, which is why neither
    // appears among the column calls above.
    LinkCustomerOrders(*table(DemoCustomersNode), *table(DemoCustomerOrdersNode));
    // Must precede AddGoodsMoves and AddExchangeLoader. The former would quietly add nothing
    // without the receipts, the latter could not work at all.
    AddReceipts(root, ShopReceipts);
    AddMovie(root);
    AddScriptForm(root);
    AddDayClose(root);
    AddViews(root);
    AddTransit(root);
    // Copies the query, options and rights of the categories into its card, so these have to be
    // final for the card by now.
    AddCategoryTree(root, *table(DemoCategoriesNode));
    AddCategorySections(root, *table(DemoCategoriesNode));
    AddGoodsMoves(root);
    AddNewGoods(root, *table(DemoGoodsNode));
    // Extends the text of the goods' query and therefore appears once. The later helpers write
    // their own queries and do not build on that text.
    AddGoodsNavigator(root, *table(DemoGoodsNode), *table(DemoCategoriesNode));
    AddGoodsQueryBook(root, *table(DemoGoodsNode));
    AddGoodsOrders(root, sales, *table(DemoGoodsNode));
    AddOfficeForms(root, *table(DemoGoodsNode), *table(DemoOrdersNode));
    AddGoodsCard(root, *table(DemoGoodsNode));
    AddExchangeLoader(root, *table(DemoReceiptsNode));
    // The categories are the shop's dictionary: the forms editor offers them first where a column
    // takes its values from another table.
    table(DemoCategoriesNode)->SetUseOptions(table(DemoCategoriesNode)->UseOptions() | useAsDictionary);
    // The shop's queries are written by hand, and the forms editor keeps them when an
    // administrator edits a form; only the goods' query is the one its columns generate.
    catalog->IterateSubtree(
        nullptr,
        [](TCustomQzTree&, TCustomQzNode& node, bool&) {
            // A node of another kind gives null and is passed by. The walk covers what is in the
            // tree at this moment, so a table added after it would not get the protection.
            auto* form = dynamic_cast<TMDTableNode*>(&node);
            if (form && form->ID() != DemoGoodsNode)
                form->SetProtectSQLKinds(form->ProtectSQLKinds() | pskCommandText);
        },
        false);
    return catalog;
}

// A small catalog with an ID of its own. It reuses AddReceipts and has none of the columns,
// movements or lookups that the shop's catalog adds to its receipts.
std::unique_ptr<TQzContents> MakeSampleCatalog() {
    auto catalog = std::make_unique<TQzContents>();
    catalog->SetID(TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1A30}"));
    catalog->SetCaption(QStringLiteral("Склад (образец)"));
    catalog->SetHint(QStringLiteral("Образцы документов склада для импорта в другие приложения"));
    TQzContentsRootNode* root = catalog->GetRootNode();
    AddReceipts(root, SampleReceipts);
    // With a null parent the document stands at the top level, beside the receipts folder. No ID
    // is assigned, as nothing here looks it up or links to it.
    auto* stock = static_cast<TMDTableNode*>(
        root->AddDocumentNode(nullptr, &TMDTableNode::StaticClass(), QStringLiteral("Остатки товаров"),
                              QStringLiteral("Товары и их количество на складе")));
    stock->SetCommandText(QStringLiteral("select ID, NAME, UNIT, QTY from goods"));
    stock->SetDBConnection(QStringLiteral("DEMO"));
    // Given in plain letters and not derived from the caption, like the provider name of the
    // sample receipts.
    stock->SetProviderName(QStringLiteral("OstatkiTovarov"));
    stock->SetStrProp(tsDBTable, QStringLiteral("goods"));
    stock->SetStrProp(tsKeyField, QStringLiteral("ID"));
    stock->SetTableOptions(tnoReadOnly);
    stock->SetUserRights(0);
    return catalog;
}
