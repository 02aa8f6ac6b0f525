#pragma once
// The catalogs of the demo site: the shop's reference books and sales as forms-and-queries
// documents over the tables of the connection DEMO with a movie of the site, and a sample catalog
// of warehouse documents.

#include <catalog/QzContents.h>

#include <QString>
#include <memory>

inline const QString DemoCatalogFile = QStringLiteral("Shop.svr");
// The shop's help file: the sellers' guide in the site's folder Help/Guide, which only the
// administrator writes and the console's help viewer shows from the server.
inline const QString DemoGuidePage = QStringLiteral("http://vornaserver/Help/Guide/Shop.html");
// The sample catalog "Склад (образец)", kept on the server only, whose documents the catalog
// editor imports into other catalogs.
inline const QString DemoSampleCatalogFile = QStringLiteral("Warehouse.svr");
// The receipts document, kept in journals, and its two posting procedures.
inline constexpr TGUID DemoReceiptsNode = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1A20}");
inline constexpr TGUID DemoPostReceiptsNode = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1A21}");
inline constexpr TGUID DemoUnpostReceiptsNode = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1A22}");

// The reference books and the customers' orders linked to their customer.
inline constexpr TGUID DemoCategoriesNode = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1A40}");
// "Дерево категорий": the categories as a tree ("TfrmMDTreeBrowser.class" over the node above).
inline constexpr TGUID DemoCategoryTreeNode = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1B10}");
// "Категории по разделам": the tree of one section's categories, the section chosen in the picker
// "Раздел:" among the top categories ("Разделы категорий"); its rows are "Категории раздела".
inline constexpr TGUID DemoCategorySectionTreeNode = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1BC0}");
inline constexpr TGUID DemoCategorySectionsNode = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1BC1}");
inline constexpr TGUID DemoSectionCategoriesNode = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1BC2}");
// "Категории с товарами": the categories as the tree shows them, the name on the record form's
// page "Категория" and the page "Товары категории" beside it.
inline constexpr TGUID DemoCategoryCardNode = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1B70}");
// "Товары категории": the goods of one category (parameter CATEGORY), whose category is changed
// by choosing it in the tree picker below (the column's custom editor).
inline constexpr TGUID DemoCategoryGoodsNode = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1B71}");
// "Выбор категории": the categories' tree picker ("TfrmMDTreeSelector.class"), a category without
// sub-categories into the field CATEGORY of the caller's row.
inline constexpr TGUID DemoPickCategoryNode = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1B72}");
inline constexpr TGUID DemoGoodsNode = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1A41}");
inline constexpr TGUID DemoCustomersNode = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1A42}");
inline constexpr TGUID DemoCustomerOrdersNode = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1A43}");
// The order lines: a customer and goods picked from their books, the quantity checked, the price
// brought from the goods and the sum worked out.
inline constexpr TGUID DemoOrdersNode = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1A44}");
// The orders journal: a view node over a period ("С даты", "По дату") with the sum of TOTAL.
inline constexpr TGUID DemoOrdersJournalNode = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1AF0}");
// The orders chosen by a condition: a view node in query mode (a hidden "_ForceQuery_"), whose
// window asks the condition over its columns before it reads the rows.
inline constexpr TGUID DemoOrdersQueryNode = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1A80}");
// "Новые поступления от поставщика" of "Справочники": a supplier's list of goods, the goods'
// import source (rows whose ID the shop already has are skipped).
inline constexpr TGUID DemoNewGoodsNode = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1B50}");
// "Выбрать товары": the goods picker (module "TfrmListSelector.class"), offered from the orders'
// "Сервис": the picked goods and their price go into the current order line.
inline constexpr TGUID DemoPickGoodsNode = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1A81}");
// The script of the goods' windows, in the site's Units folder.
inline const QString DemoGoodsScript = QStringLiteral("Goods.pas");

inline constexpr TGUID DemoSampleReceiptsNode = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1A31}");
inline constexpr TGUID DemoSamplePostNode = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1A32}");
inline constexpr TGUID DemoSampleUnpostNode = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1A33}");
// The closing of the day: a scenario (a message, a question, the repricing procedure and a
// script step) and the procedure it runs.
inline constexpr TGUID DemoDayCloseScenario = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1A60}");
inline constexpr TGUID DemoRepriceNode = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1A61}");
// The prices and stock of the goods for the administrator only ("_AdminOnly_"), in "Сервис".
inline constexpr TGUID DemoAdminPricesNode = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1A70}");

// The demo movie of the movie folder (Public) and the catalog's document that opens it.
inline const QString DemoMovieFile = QStringLiteral("Demo.swf");
inline const QString DemoMovieCaption = QStringLiteral("Демонстрационный ролик");
inline constexpr TGUID DemoMovieNode = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1A50}");

// A script form of the units folder, run as a document and opened in the script designer with
// "Открыть текущую форму".
inline const QString DemoScriptFormFile = QStringLiteral("Hello.pas");
inline const QString DemoScriptFormCaption = QStringLiteral("Форма сценария");
inline constexpr TGUID DemoScriptFormNode = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1AB0}");

// The views of the folder "Отчеты", one of each kind, over the shop's providers; the spreadsheet
// report fills the template DemoOrdersTemplate of the site's Reports folder, made by DemoSite.
inline constexpr TGUID DemoReportsFolder = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1A90}");
inline constexpr TGUID DemoPivotView = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1A91}");
inline constexpr TGUID DemoChartView = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1A92}");
inline constexpr TGUID DemoBandReportView = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1A93}");
inline constexpr TGUID DemoSpreadsheetView = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1A94}");
inline constexpr TGUID DemoOrgChartView = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1A95}");
inline const QString DemoOrdersTemplate = QStringLiteral("Заказы.xlsx");

// The transit folder (administrator only): the inbox provider "TInboxZero" that SyncServer writes
// documents of other sites into, and the journal of the table TRANSIT.
inline constexpr TGUID DemoTransitFolder = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1AC0}");
inline constexpr TGUID DemoTransitInboxNode = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1AC1}");
inline constexpr TGUID DemoTransitJournalNode = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1AC2}");

// The distribution file of the site's Distrib folder: the shop's catalog as an application of its
// own (its own ID, so installing it adds a catalog beside the shop's) with the goods' script.
inline const QString DemoDistribFile = QStringLiteral("ShopDistrib.app");
inline constexpr TGUID DemoDistribID = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1AD0}");

// "Заказы по товару": the orders of one goods (parameter GOODS), read-only, run from the goods'
// "Сервис" for the current goods. The goods' window shows the categories as a navigator on its
// left: the goods of the chosen category and of the categories under it (parameter "pTreeID").
inline constexpr TGUID DemoGoodsOrdersNode = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1B00}");
inline const QString DemoGoodsOrdersCaption = QStringLiteral("Заказы по товару");
// The goods' navigator is divided into sections, the top categories: "Разделы товаров" lists
// them ("ID", "TNAME") for the navigator's "Раздел", and "Категории раздела товаров" gives the tree of
// the chosen one ("ID", "PARENTID", "NAME", "SORDER"; parameter "pTreeID"). Both are hidden in the
// catalog: only the navigator reads them.
inline constexpr TGUID DemoGoodsSectionsNode = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1B90}");
inline constexpr TGUID DemoGoodsSectionTreeNode = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1B91}");
// "Товары по условию": the goods as a reference book in query mode (a hidden "_ForceQuery_"):
// a lookup column that picks from it shows the book's query panel, whose conditions choose the
// rows the book reads. Hidden in the catalog.
inline constexpr TGUID DemoGoodsQueryBookNode = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1B92}");
// "Журналы поступлений": the receipts' journals ("ID", "CAPTION": the journal's number, else its
// note), the lookup of the receipt lines' journal; a line outside any journal names none. Hidden
// in the catalog.
inline constexpr TGUID DemoReceiptJournalsNode = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1B93}");

std::unique_ptr<TQzContents> MakeDemoCatalog();
std::unique_ptr<TQzContents> MakeSampleCatalog();
// The catalog as the sellers' role gets it: without the administrator's folder "Транзит" and his
// "Цены и остатки (администратор)"; they change the goods but do not add or remove them, and their
// window of the customers is read-only.
void RestrictDemoCatalogForSellers(TQzContents& catalog);
// Whether `catalog` holds a folder or document of the administrator's that the sellers' lacks.
bool HoldsAdministratorsNodes(const TQzContents& catalog);

// The templates of the site's Reports folder that the forms' exports fill, made by DemoSite.
// The price list: sheet "Прайс-лист", the date in B2 (the name "Дата"), headings in row 4 (code,
// name, unit, price, stock) and the goods from row 5 on; the name "Товары" covers the headings and
// the rows below them, for the import.
inline const QString DemoPriceListTemplate = QStringLiteral("Прайс-лист.xlsx");
// The invoice: the parameter marks ###Номер&, ###Дата&, ###Покупатель& and ###Отпустил& in its
// text, and table 1 with a heading row and the template row of the order fields ###ID&, ###GOODS&,
// ###QTY&, ###PRICE&, ###SUM& and ###NOTE&.
inline const QString DemoInvoiceTemplate = QStringLiteral("Накладная.docx");
// The movements of goods, kept in journals derived by posting the receipts (keyed by MOVE_ID):
// the receipts' second posting procedure writes them, its undoing procedure removes them. The
// sellers read and re-own them but neither post nor delete them by hand.
inline constexpr TGUID DemoGoodsMovesNode = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1AA0}");
inline constexpr TGUID DemoPostMovesNode = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1AA1}");
inline constexpr TGUID DemoUnpostMovesNode = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1AA2}");

// The exports to Excel and Word and the import from Excel, as service items of the goods and
// the orders ("Сервис" of their windows): the price list fills DemoPriceListTemplate from the
// rows of DemoPriceListCellsNode (cell address CELL, text VAL); the invoice fills
// DemoInvoiceTemplate with the orders chosen; the orders' import appends rows of a workbook.
inline constexpr TGUID DemoPriceListCellsNode = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1B60}");
inline constexpr TGUID DemoPriceListExportNode = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1B61}");
inline constexpr TGUID DemoInvoiceExportNode = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1B62}");
inline constexpr TGUID DemoOrdersImportNode = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1B63}");
// The goods' import from a workbook, a service item of the goods.
inline constexpr TGUID DemoGoodsImportNode = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1BA0}");

// "Карточка товара" of the goods' "Сервис": the current goods row in the record editor
// ("TfrmMDRecordEditor.class") over the table node "Товар по коду" (parameter ID); the name is
// edited in "Редактор текста" ("TfrmTextEdit.class", the name column's custom editor), and the
// file named by SRCFILE goes to the public folder as PDOCS\GOODS\<ID>.<ext> when the card is saved.
inline constexpr TGUID DemoGoodsCardTableNode = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1B80}");
inline constexpr TGUID DemoGoodsCardNode = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1B81}");
inline constexpr TGUID DemoTextEditNode = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1B82}");
inline const QString DemoGoodsCardFolder = QStringLiteral("GOODS");
// "Пользователи" of "Склад" ("TfrmSvrUsers.class"): the server's users as a list; as the custom
// editor of a column it writes the chosen user's name into the column's field.
inline constexpr TGUID DemoSvrUsersNode = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1B83}");
// "Импорт файла обмена 1С" of "Склад", for the administrator only ("TS1ETL.class"): the exchange
// file and rules of the site's Public folder become a receipts journal (a row of MDDOCS) and its
// lines (rows of receipts sharing the journal's new key), run on the connection DEMO.
inline constexpr TGUID DemoExchangeLoaderNode = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1B84}");
inline const QString DemoExchangeFile = QStringLiteral("Поступление1С.xml");
inline const QString DemoExchangeRulesFile = QStringLiteral("Поступление1С.ini");
