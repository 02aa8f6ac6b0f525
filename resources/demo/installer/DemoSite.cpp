// DemoSite: installs the demo site into a folder, or completes a site installed before:
//
//   DemoSite <site folder>
//
// The files of resources/demo/site are copied where they are missing ("{InstallRoot}" in the
// .ini files becomes the site's folder) and never over files already there, so a site edited by
// hand keeps its edits; settings files are readable by their owner only, as is the site's
// folder; a site installed before the messenger gets its settings (the server's message queue,
// the console's plug-in). The shop's tables are made and filled in the database of the section DEMO of
// dbconnect.ini when it has none (SQLite by default; any database that section names). The
// security store gets the demo's enterprise, role and two ordinary users, and the catalog store the
// shop's catalog, whole for the administrator and as the role's catalog for its users, without the
// administrator's folder and pages (which a role's catalog installed before loses). The site's
// counters files get the order counter ORDER and the order number ORDERNO when it has none. The
// shop's business module and the forms-and-queries module, which serves the catalog's documents,
// are linked into the Bin folder from the build this program belongs to. The Distrib folder gets a
// distribution file of the shop's application (ShopDistrib.app) for the setup wizard.
//
//   DemoSite <site folder> --port <port>
//
// moves the site's server to that port (socket) and port + 69 (HTTPS), with its own server
// descriptions, and
//
//   DemoSite <site folder> --branch <branch folder>
//
// also makes a second site, the branch, in its own folder with its own database, listening on
// the ports BranchPort (socket) and BranchPort + 69 (HTTPS), and describes it in the first site's
// servers file as "Филиал", the target of the first site's SyncServer.ini: the two sites can
// exchange documents with SyncServer. Every site has the transit tables.
//
// "--help" (or "-h") prints the usage and ends with 0; an option it does not know, a second
// folder or an option without its value prints the usage and ends with 2. Either way nothing is
// installed, so a mistyped option never becomes a folder holding a site and its passwords.
//
// Passwords are VORNA_ADMIN_PASSWORD (the administrator of a new site) and VORNA_DEMO_PASSWORD
// (the demo users) when set, else generated; each is shown once on the standard output, when it
// is made. VORNA_DEMO_HASH_ROUNDS sets the iterations of their hashes (at least 1000; the
// store's strength by default), for throw-away sites that must be made quickly. Exit code 0, or
// 1 with the reason on the standard error (2 for arguments it cannot use, see above).

#include "DemoCatalog.h"

#include <adokit/QzADOConnection.h>
#include <catalog/ContentsKey.h>
#include <catalog/QzAppContents.h>
#include <catalog/QzFileList.h>
#include <corelib/ConsoleSettings.h>
#include <dataset/DataSet.h>
#include <office/DocxDocument.h>
#include <office/XlsxWorkbook.h>
#include <sqldb/SqlStatement.h>
#include <srvcore/CounterStore.h>
#include <srvcore/PasswordHash.h>
#include <srvcore/QzAppServerContents.h>
#include <srvcore/QzAppServerManager.h>
#include <srvcore/QzAppServerSecurity.h>
#include <srvcore/SecurityDefs.h>
#include <variant/ExceptionText.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

const TGUID DemoEnterprise = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1A01}");
const TGUID DemoRole = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1A02}");
const TGUID DemoUser = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1A03}");
const QString DemoUserName = QStringLiteral("ivanova");
// A second ordinary user of the same role, so that two consoles can talk.
const TGUID SecondUser = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1A04}");
const QString SecondUserName = QStringLiteral("smirnov");
constexpr int DemoUserWeight = 2;
const QString ConnectionSection = QStringLiteral("DEMO");
// The modules the site's server loads: the shop's and the forms-and-queries module.
const QStringList ModuleFiles{QStringLiteral("libDemoShop.so"), QStringLiteral("libvorna_formsvc.so")};
// The console's runner of forms and queries (the Runners list of Bin/Cockpit.ini), linked into Bin
// beside the server modules.
const QStringList ConsoleRunnerFiles{QStringLiteral("libvorna_formrun.so")};
// The console's messenger plug-in, in the Plugins list of Bin/Cockpit.ini.
const QString MessengerPlugin = QStringLiteral("libvorna_messenger.so");

void Say(const QString& text) {
    std::fputs((text + u'\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// Makes `line` a line of the section `section` of the ini file (after its header) unless the
// section holds a line for which `present` answers true; a missing section is added at the end.
// A site installed before a setting existed gets it this way; other lines stay as they are.
void EnsureIniLine(const QString& fileName, const QString& section, const QString& line,
                   const std::function<bool(const QString& line)>& present) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Не удается прочитать \"%1\": %2").arg(fileName, file.errorString()));
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    file.close();
    const QString header = u'[' + section + u']';
    qsizetype at = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString text = lines[i].trimmed();
        if (text.compare(header, Qt::CaseInsensitive) == 0) {
            at = i;
            continue;
        }
        if (at < 0) continue;
        if (text.startsWith(u'[')) break;
        if (present(text)) return;
    }
    if (at < 0) {
        if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
        lines << header << line << QString();
    } else {
        lines.insert(at + 1, line);
    }
    QSaveFile out(fileName);
    const QByteArray bytes = lines.join(u'\n').toUtf8();
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw Exception(QStringLiteral("Не удается записать \"%1\": %2").arg(fileName, out.errorString()));
    QFile::setPermissions(fileName, QFile::ReadOwner | QFile::WriteOwner);
}

// What a site installed before the messenger lacks: the server's message queue and the console's
// messenger plug-in.
void CompleteMessenger(const QString& root) {
    EnsureIniLine(QDir(root).filePath(QStringLiteral("Bin/ServerHost.ini")), QStringLiteral("MAIN"),
                  QStringLiteral("Messenger=libDemoShop.so"), [](const QString& line) {
                      return line.section(u'=', 0, 0).trimmed().compare(QStringLiteral("Messenger"),
                                                                        Qt::CaseInsensitive) == 0;
                  });
    EnsureIniLine(QDir(root).filePath(QStringLiteral("Bin/Cockpit.ini")), QStringLiteral("Plugins"),
                  MessengerPlugin, [](const QString& line) {
                      return line.compare(MessengerPlugin, Qt::CaseInsensitive) == 0;
                  });
}

// What a site installed before the script bindings were all listed lacks: the packages of the
// bindings its console and server load at start (each added before the lines already there, so
// the base library's bindings come first).
void CompleteBindings(const QString& root) {
    const struct {
        const char* file;
        QStringList packages;
    } lists[] = {{"Bin/Cockpit.ini",
                  {QStringLiteral("libvorna_corebind.so"), QStringLiteral("libvorna_srvbind.so"),
                   QStringLiteral("libvorna_adobind.so")}},
                 {"Bin/ServerHost.ini",
                  {QStringLiteral("libvorna_corebind.so"), QStringLiteral("libvorna_srvbind.so"),
                   QStringLiteral("libvorna_adobind.so")}}};
    for (const auto& list : lists)
        for (auto it = list.packages.crbegin(); it != list.packages.crend(); ++it)
            EnsureIniLine(QDir(root).filePath(QString::fromLatin1(list.file)), QStringLiteral("Packages"), *it,
                          [package = *it](const QString& line) {
                              return line.compare(package, Qt::CaseInsensitive) == 0;
                          });
}

// Copies the template files that the site lacks.
void CopyTemplate(const QString& from, const QString& root) {
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString relative = QDir(from).relativeFilePath(source);
        const QString target = QDir(root).filePath(relative);
        if (QFileInfo::exists(target)) continue;
        QFile in(source);
        if (!in.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("Не удается прочитать \"%1\": %2").arg(source, in.errorString()));
        QByteArray bytes = in.readAll();
        const bool settings = relative.endsWith(QLatin1String(".ini"), Qt::CaseInsensitive);
        if (settings) bytes.replace("{InstallRoot}", QDir(root).absolutePath().toUtf8());
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile out(target);
        const QFileDevice::Permissions rights = settings
                                                    ? QFile::ReadOwner | QFile::WriteOwner
                                                    : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly, rights) || out.write(bytes) != bytes.size())
            throw Exception(QStringLiteral("Не удается записать \"%1\": %2").arg(target, out.errorString()));
    }
}

QStringList ReadLines(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Не удается прочитать \"%1\": %2").arg(fileName, file.errorString()));
    return QString::fromUtf8(file.readAll()).split(u'\n');
}

// A shop filled by an earlier version has flat categories: they get their parent column (each
// stays a top category), and their order among their siblings (none yet).
void NestCategories(TQzADOConnection& db) {
    const QStringList fields = db.GetColumnNames(QStringLiteral("categories"));
    if (fields.isEmpty()) return;
    if (!fields.contains(QStringLiteral("PARENTID"), Qt::CaseInsensitive)) {
        db.ExecuteScript(
            {QStringLiteral("alter table categories add column PARENTID integer references categories (ID) "
                            "deferrable initially deferred;")},
            true, false);
        Say(QStringLiteral("Категории товаров могут быть вложенными"));
    }
    if (!fields.contains(QStringLiteral("SORTNO"), Qt::CaseInsensitive)) {
        db.ExecuteScript({QStringLiteral("alter table categories add column SORTNO integer;")}, true, false);
        Say(QStringLiteral("Категории товаров упорядочены внутри своих групп"));
    }
}

// The goods' pictures: a pen and a pencil, small PNG files. Written as bound values after the
// script, since SQLite and PostgreSQL write binary literals differently; a site filled before
// the column existed gets it here.
void AddGoodsPhotos(TQzADOConnection& db, bool added) {
    if (!added) {
        const QStringList fields = db.GetColumnNames(QStringLiteral("goods"));
        if (fields.isEmpty() || fields.contains(QStringLiteral("PHOTO"), Qt::CaseInsensitive)) return;
        db.ExecuteScript({QStringLiteral("alter table goods add column PHOTO bytea;")}, true, false);
    }
    const struct {
        int ID;
        const char* Hex;
    } photos[] = {
        {1,
         "89504e470d0a1a0a0000000d494844520000001000000010080200000090916836000000594944415478da95d2010a0010"
         "0c85e1ff244ee2feb9156a256dcc2362abaf85516a9bb3cb0303ba61ae2f836dba619d44c31e2806173f0d31951b8ed9"
         "c4702b7d3324f73b1af2478c86e74f3983d20ebb41ecb965d01bdbc000d7a4a7c5731ce58e0000000049454e44ae4260"
         "82"},
        {2, "89504e470d0a1a0a0000000d494844520000001000000010080200000090916836000000234944415478da63f84f2260"
            "18911a3e4c9b0641cff6c9e14136303018358cc63411000092f9a5efcfd893a90000000049454e44ae426082"}};
    for (const auto& photo : photos) {
        TSqlStatement update(db, QStringLiteral("update goods set PHOTO = :PHOTO where ID = :ID"));
        update.SetParam(QStringLiteral("PHOTO"), Variant::FromBytes(QByteArray::fromHex(photo.Hex)));
        update.SetParam(QStringLiteral("ID"), Variant(photo.ID));
        update.Execute();
    }
    Say(QStringLiteral("Фотографии товаров записаны"));
}

// The transit tables of SyncServer, when the database has none (also for a site filled before).
void AddTransitTables(TQzADOConnection& db, const QString& root, const QStringList& tables) {
    if (tables.contains(QStringLiteral("TRANSIT"), Qt::CaseInsensitive)) return;
    db.ExecuteScript(ReadLines(QDir(root).filePath(QStringLiteral("DB/transit.sql"))), true, false);
    Say(QStringLiteral("Таблицы транзита созданы"));
}

// The shop's tables, when the database has none of them.
void FillDatabase(const QString& root) {
    auto db = CreateQzADOConnection(ConnectionSection);
    db->Open();
    QStringList tables;
    db->GetObjectList(tables);
    AddTransitTables(*db, root, tables);
    if (tables.contains(QStringLiteral("goods"), Qt::CaseInsensitive)) {
        NestCategories(*db);
        AddGoodsPhotos(*db, false);
        return;
    }
    db->ExecuteScript(ReadLines(QDir(root).filePath(QStringLiteral("DB/demo.sql"))), true, false);
    AddGoodsPhotos(*db, true);
    Say(QStringLiteral("База данных магазина заполнена: %1").arg(db->GetHint()));
}

// An ordinary user of the demo's role, with the given password or a generated one (shown once).
void AddDemoUser(TQzAppServerSecurity& security, TGUID user, const QString& name, const QString& hint) {
    const QString given = qEnvironmentVariable("VORNA_DEMO_PASSWORD");
    const QString password = given.isEmpty() ? GeneratePassword() : given;
    security.EditUser(name, password, hint, DemoUserWeight, 0, 0, 0, 0, 0x80, user);
    security.AddUserToRole(user, DemoRole, false);
    Say(QStringLiteral("Пользователь демо-сайта: %1 (роль «Продавцы» предприятия «Демо-магазин»), пароль %2")
            .arg(name, given.isEmpty() ? password : QStringLiteral("из VORNA_DEMO_PASSWORD")));
}

void FillSecurity(TQzAppServerSecurity& security) {
    if (const QString admin = TakeGeneratedAdminPassword(); !admin.isEmpty())
        Say(QStringLiteral("Администратор сайта: admin, пароль %1").arg(admin));
    if (!security.Users().Locate(DemoUser)) {
        TGUID enterprise = DemoEnterprise, role = DemoRole;
        security.EditEnterprise(QStringLiteral("Демо-магазин"), QStringLiteral("Магазин канцелярских товаров"), 0,
                                enterprise);
        security.EditRole(QStringLiteral("Продавцы"), QStringLiteral("Продажи и справочники"), enterprise, role);
        AddDemoUser(security, DemoUser, DemoUserName, QStringLiteral("Иванова Мария Сергеевна, продавец"));
    }
    // A site installed before the second user existed gets him too.
    if (!security.Users().Locate(SecondUser))
        AddDemoUser(security, SecondUser, SecondUserName, QStringLiteral("Смирнов Алексей Петрович, продавец"));
}

void SaveSellersCatalog(TQzAppServerContents& contents, TQzContents& forRole) {
    RestrictDemoCatalogForSellers(forRole);
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    forRole.SaveToStream(stream);
    stream.seek(0);
    contents.SaveContents(DemoRole, DemoCatalogFile, &stream, nullptr);
}

// A site installed when the sellers' catalog was a copy of the whole shop's loses the
// administrator's folder and pages from it; the rest of the role's catalog stays as it is.
void RestrictSellersCatalog(TQzAppServerContents& contents) {
    TContentDataLink& link = contents.Contents();
    if (!link.DataSet()) return;
    if (!link.DataSet()->Active()) link.DataSet()->Open();
    if (!link.Locate(DemoRole, DemoCatalogFile)) return;
    const std::unique_ptr<QIODevice> stream = link.CreateContentStream();
    if (!stream || stream->size() == 0) return;
    TQzContents forRole(Qz_INTERNAL_GUID);
    forRole.LoadFromStream(*stream);
    if (!HoldsAdministratorsNodes(forRole)) return;
    SaveSellersCatalog(contents, forRole);
    Say(QStringLiteral("Каталог роли «Продавцы»: без папок и документов администратора"));
}

void FillCatalog(TQzAppServerContents& contents) {
    const QString folder = DeskClientSettings().GetCommonFullPath(int(TDeskValue::ContentsDir));
    if (const QString sample = folder + DemoSampleCatalogFile; !QFileInfo::exists(sample)) {
        MakeSampleCatalog()->SaveToFile(sample);
        Say(QStringLiteral("Образец каталога склада: %1").arg(sample));
    }
    const QString file = folder + DemoCatalogFile;
    if (QFileInfo::exists(file)) {
        RestrictSellersCatalog(contents);
        return;
    }
    const auto catalog = MakeDemoCatalog();
    catalog->SaveToFile(file);
    // The role's catalog travels under the built-in key, as role catalogs do.
    TQzContents forRole(Qz_INTERNAL_GUID);
    forRole.Assign(*catalog);
    SaveSellersCatalog(contents, forRole);
    Say(QStringLiteral("Каталог магазина: %1").arg(file));
}

// The template of the spreadsheet-report view "Журнал заказов в Excel" in the site's Reports
// folder: a heading, column titles, and the row written once per order (the source "Orders").
void WriteOrdersTemplate() {
    const QString file = DeskClientSettings().GetCommonFullPath(int(TDeskValue::ReportsDir)) + DemoOrdersTemplate;
    if (QFileInfo::exists(file)) return;
    TXlsxWorkbook book;
    TXlsxWorksheet& sheet = book.AddSheet(QStringLiteral("Заказы"));
    sheet.SetText(0, 0, QStringLiteral("Журнал заказов"));
    sheet.Format(0, 0).Bold = true;
    const QStringList titles = {QStringLiteral("№"), QStringLiteral("Дата"), QStringLiteral("Покупатель"),
                                QStringLiteral("Товар"), QStringLiteral("Количество"), QStringLiteral("Сумма")};
    const QStringList fields = {QStringLiteral("ID"), QStringLiteral("ORDER_DATE"), QStringLiteral("CUSTOMER"),
                                QStringLiteral("GOODS"), QStringLiteral("QTY"), QStringLiteral("TOTAL")};
    const double widths[] = {6, 12, 28, 28, 12, 14};
    for (int c = 0; c < titles.size(); ++c) {
        sheet.SetText(1, c, titles[c]);
        sheet.SetText(2, c, QStringLiteral("#Orders.") + fields[c]);
        sheet.SetColumnWidth(c, widths[c]);
    }
    sheet.FormatRange(1, 0, 2, 5, [](TXlsxCellFormat& f) { f.Border = true; });
    sheet.FormatRange(1, 0, 1, 5, [](TXlsxCellFormat& f) {
        f.Bold = true;
        f.Fill = QColor(0xDD, 0xEB, 0xF7);
    });
    sheet.Format(2, 1).NumberFormat = QStringLiteral("dd.mm.yyyy");
    sheet.Format(2, 5).NumberFormat = QStringLiteral("#,##0.00");
    QDir().mkpath(QFileInfo(file).path());
    book.SaveToFile(file);
    Say(QStringLiteral("Шаблон отчета Excel: %1").arg(file));
}

// The price-list template of the goods' export to Excel (DemoPriceListTemplate).
void WritePriceListTemplate() {
    const QString file =
        DeskClientSettings().GetCommonFullPath(int(TDeskValue::ReportsDir)) + DemoPriceListTemplate;
    if (QFileInfo::exists(file)) return;
    TXlsxWorkbook book;
    const QString sheetName = QStringLiteral("Прайс-лист");
    TXlsxWorksheet& sheet = book.AddSheet(sheetName);
    sheet.SetText(0, 0, QStringLiteral("Прайс-лист магазина канцелярских товаров"));
    sheet.Format(0, 0).Bold = true;
    sheet.SetText(1, 0, QStringLiteral("Дата:"));
    sheet.Format(1, 1).NumberFormat = QStringLiteral("dd.mm.yyyy");
    const QStringList titles = {QStringLiteral("Код"), QStringLiteral("Товар"), QStringLiteral("Ед."),
                                QStringLiteral("Цена"), QStringLiteral("Остаток")};
    const double widths[] = {8, 40, 8, 14, 12};
    for (int c = 0; c < titles.size(); ++c) {
        sheet.SetText(3, c, titles[c]);
        sheet.SetColumnWidth(c, widths[c]);
    }
    sheet.FormatRange(3, 0, 3, 4, [](TXlsxCellFormat& f) {
        f.Bold = true;
        f.Border = true;
        f.Fill = QColor(0xDD, 0xEB, 0xF7);
    });
    book.DefineName(QStringLiteral("Дата"), QStringLiteral("'%1'!$B$2").arg(sheetName));
    book.DefineName(QStringLiteral("Товары"), QStringLiteral("'%1'!$A$4:$E$1000").arg(sheetName));
    QDir().mkpath(QFileInfo(file).path());
    book.SaveToFile(file);
    Say(QStringLiteral("Шаблон прайс-листа: %1").arg(file));
}

// The invoice template of the orders' export to Word (DemoInvoiceTemplate).
void WriteInvoiceTemplate() {
    const QString file =
        DeskClientSettings().GetCommonFullPath(int(TDeskValue::ReportsDir)) + DemoInvoiceTemplate;
    if (QFileInfo::exists(file)) return;
    TDocxDocument doc = TDocxDocument::CreateBlank(DemoInvoiceTemplate);
    doc.InsertText(QStringLiteral("Накладная № ###Номер& от ###Дата&\nПокупатель: ###Покупатель&\n"), true);
    doc.SelectNext(QStringLiteral("Покупатель:"));
    const QStringList titles = {QStringLiteral("№"),          QStringLiteral("Товар"),
                                QStringLiteral("Количество"), QStringLiteral("Цена"),
                                QStringLiteral("Сумма"),      QStringLiteral("Примечание")};
    const QStringList fields = {QStringLiteral("ID"),    QStringLiteral("GOODS"), QStringLiteral("QTY"),
                                QStringLiteral("PRICE"), QStringLiteral("SUM"),   QStringLiteral("NOTE")};
    const double widths[] = {30, 160, 60, 60, 60, 97};
    const int table = doc.InsertTable(2, int(titles.size()));
    for (int c = 0; c < titles.size(); ++c) {
        doc.SetCellText(table, 1, c + 1, titles[c]);
        doc.SetCellText(table, 2, c + 1, QStringLiteral("###%1&").arg(fields[c]));
        doc.SetColumnWidth(table, c + 1, widths[c]);
        doc.SetCellBorder(table, 1, c + 1, -3, 7);
    }
    doc.InsertText(QStringLiteral("Отпустил: ###Отпустил&\nПолучил: ____________________"), true);
    QDir().mkpath(QFileInfo(file).path());
    doc.SaveAs(file);
    Say(QStringLiteral("Шаблон накладной: %1").arg(file));
}

// The Distrib folder of the site: a distribution file of the shop's application with the goods'
// script, so that the setup wizard (Installer) has something to install. Made once.
void WriteDistribution(const QString& root) {
    const QString file = QDir(root).filePath(QStringLiteral("Distrib/") + DemoDistribFile);
    if (QFileInfo::exists(file)) return;
    QDir().mkpath(QFileInfo(file).absolutePath());
    TQzAppContents package;
    package.Assign(*MakeDemoCatalog());
    // Distribution files travel between sites: they are read under the built-in key.
    package.SetCryptGUID(Qz_INTERNAL_GUID);
    package.SetID(DemoDistribID);
    package.SetCaption(QStringLiteral("Магазин (дистрибутив)"));
    package.SetHint(QStringLiteral("Справочники и продажи магазина канцелярских товаров"));
    TQzFileList files;
    files.Add(DemoGoodsScript, fdUnits);
    package.SetFileList(files);
    package.BuildAppFile(file, itInstall);
    Say(QStringLiteral("Дистрибутив приложения: %1").arg(file));
}

// The site's modules in its Bin folder: links to the libraries built beside this program, made
// again at every run so that they follow the build.
void LinkModules(const QString& root) {
    for (const QString& file : ModuleFiles + ConsoleRunnerFiles) {
        const QString library =
            QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../lib")).absoluteFilePath(file);
        if (!QFileInfo(library).isFile())
            throw Exception(QStringLiteral("Не найден модуль \"%1\"").arg(library));
        const QString link = QDir(root).filePath(QStringLiteral("Bin/") + file);
        QFile::remove(link);
        if (!QFile::link(library, link))
            throw Exception(QStringLiteral("Не удается создать ссылку \"%1\" на модуль").arg(link));
    }
}

// The counters of a new site: the order counter, whose first value is 1, and the order number
// built from it. A site that has its counters files keeps them as they are.
void WriteCounters() {
    if (QFileInfo::exists(SecurityFilePath(CountersFileName)) ||
        QFileInfo::exists(SecurityFilePath(NumeratorsFileName)))
        return;
    TCounterFileStore store(TCounterScope::All);
    QString counter = QStringLiteral("ORDER");
    QString series = QStringLiteral("ORDERNO");
    if (!store.SetCounter(counter, QStringLiteral("Номер заказа"), QStringLiteral("1"), QString(), QString(),
                          ctNumeric, 1, false) ||
        !store.SetNumerator(series, QStringLiteral("Номер заказа"), QStringLiteral("'З-' + NextCounter('ORDER')"),
                            false))
        throw Exception(QStringLiteral("Счетчики магазина не записаны"));
    Say(QStringLiteral("Счетчики магазина: ORDER, ORDERNO"));
}

void Install(const QString& root) {
    QDir().mkpath(root);
    QFile::setPermissions(root, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    CopyTemplate(QStringLiteral(VORNA_DEMO_SITE_TEMPLATE), root);
    CompleteMessenger(root);
    CompleteBindings(root);
    LinkModules(root);
    DeskClientSettings().CheckDirs();
    FillDatabase(root);
    WriteCounters();
    WriteOrdersTemplate();
    WriteDistribution(root);
    WritePriceListTemplate();
    WriteInvoiceTemplate();

    if (const int rounds = qEnvironmentVariableIntValue("VORNA_DEMO_HASH_ROUNDS"); rounds > 0)
        SetPasswordHashRounds(rounds);
    SetInitialAdminPassword(qEnvironmentVariable("VORNA_ADMIN_PASSWORD"));
    TQzAppServerSecurity* security = InitializeAppServerSecurity(QString(), ContentsSiteKey());
    TQzAppServerContents* contents =
        InitializeAppServerContents(QString(), [](TObject*, TGUID& key) { key = ContentsSiteKey(); });
    try {
        if (!security || !contents) throw Exception(QStringLiteral("Хранилища сервера не открываются"));
        FillSecurity(*security);
        FillCatalog(*contents);
    } catch (...) {
        FinalizeAppServerContents();
        FinalizeAppServerSecurity();
        throw;
    }
    FinalizeAppServerContents();
    FinalizeAppServerSecurity();
}

// The branch of the demo site: its ports and its name in the first site's servers file.
constexpr int BranchPort = 2212;
constexpr int HttpPortOffset = 69;
const QString BranchDescription = QStringLiteral("Филиал");

void WriteText(const QString& fileName, const QString& text) {
    QSaveFile out(fileName);
    const QByteArray bytes = text.toUtf8();
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw Exception(QStringLiteral("Не удается записать \"%1\": %2").arg(fileName, out.errorString()));
    QFile::setPermissions(fileName, QFile::ReadOwner | QFile::WriteOwner);
}

// Moves a site's server (and its own descriptions) to `port` and its HTTPS to port + 69.
void SetSitePorts(const QString& root, int port) {
    const QString number = QString::number(port);
    const QString settings = QDir(root).filePath(QStringLiteral("Bin/ServerHost.ini"));
    QString ini = ReadLines(settings).join(u'\n');
    ini.replace(QRegularExpression(QStringLiteral("^Ports=\\d+"), QRegularExpression::MultilineOption),
                QStringLiteral("Ports=") + number);
    ini.replace(QRegularExpression(QStringLiteral("^HttpPorts=\\d+"), QRegularExpression::MultilineOption),
                QStringLiteral("HttpPorts=%1").arg(port + HttpPortOffset));
    ini.replace(QRegularExpression(QStringLiteral("^\\[\\d+\\]"), QRegularExpression::MultilineOption),
                u'[' + number + u']');
    WriteText(settings, ini);
    const QString servers = QDir(root).filePath(QStringLiteral("Bin/appserver.ini"));
    QString descriptions = ReadLines(servers).join(u'\n');
    descriptions.replace(QRegularExpression(QStringLiteral("^Port=\\d+"), QRegularExpression::MultilineOption),
                         QStringLiteral("Port=") + number);
    descriptions.replace(QRegularExpression(QStringLiteral("^(URL=https://[^:/]+):\\d+"),
                                            QRegularExpression::MultilineOption),
                         QStringLiteral("\\1:%1").arg(port + HttpPortOffset));
    WriteText(servers, descriptions);
}

// The branch is installed by this program run for its folder (each site's settings are its
// own), then described in the first site's servers file.
void InstallBranch(const QString& root, const QString& branch) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {branch, QStringLiteral("--port"), QString::number(BranchPort)});
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        throw Exception(QStringLiteral("Филиал \"%1\" не установлен").arg(branch));
    const QString servers = QDir(root).filePath(QStringLiteral("Bin/appserver.ini"));
    const QStringList lines = ReadLines(servers);
    if (lines.contains(u'[' + BranchDescription + u']')) return;
    WriteText(servers, lines.join(u'\n') +
                           QStringLiteral("\n; The branch made by DemoSite --branch: the target site of SyncServer.ini.\n"
                                          "[%1]\nConnectionType=2\nHost=localhost\nPort=%2\nTlsCaFile=%3\nQzDB=DEMO\n")
                               .arg(BranchDescription)
                               .arg(BranchPort)
                               .arg(QDir(branch).filePath(QStringLiteral("Bin/ServerHost.crt"))));
    Say(QStringLiteral("Филиал: %1, порт %2 (описание сервера «%3»)").arg(branch).arg(BranchPort).arg(BranchDescription));
}

} // namespace

namespace {

const char UsageText[] = "Использование: DemoSite <папка сайта> [--port <порт>] [--branch <папка филиала>]\n"
                         "Устанавливает демо-сайт в папку или дополняет сайт, установленный в ней раньше.\n"
                         "  --port <порт>             сервер сайта слушает этот порт, HTTPS — порт + 69\n"
                         "  --branch <папка филиала>  также создает второй сайт (филиал) на порту 2212\n"
                         "                            и описывает его в настройках первого как «Филиал»\n"
                         "  -h, --help                показать эту справку\n";

struct TArguments {
    QString site;
    QString branch;
    int port = 0;
    bool help = false;
    QString error; // why the arguments cannot be used; empty when they can
};

TArguments ParseArguments(const QStringList& arguments) {
    TArguments parsed;
    for (qsizetype i = 1; i < arguments.size() && parsed.error.isEmpty(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            parsed.help = true;
        } else if (argument == QLatin1String("--port") || argument == QLatin1String("--branch")) {
            if (i + 1 >= arguments.size()) {
                parsed.error = QStringLiteral("не задано значение %1").arg(argument);
                break;
            }
            const QString value = arguments[++i];
            if (argument == QLatin1String("--branch")) {
                parsed.branch = value;
                continue;
            }
            bool number = false;
            parsed.port = value.toInt(&number);
            if (!number || parsed.port < 1 || parsed.port > 65535 - HttpPortOffset)
                parsed.error = QStringLiteral("порт «%1» не годится: нужно число от 1 до %2")
                                   .arg(value)
                                   .arg(65535 - HttpPortOffset);
        } else if (argument.startsWith(u'-')) {
            parsed.error = QStringLiteral("неизвестный параметр «%1»").arg(argument);
        } else if (parsed.site.isEmpty()) {
            parsed.site = argument;
        } else {
            parsed.error = QStringLiteral("лишний параметр «%1»").arg(argument);
        }
    }
    if (parsed.error.isEmpty() && !parsed.help && parsed.site.isEmpty())
        parsed.error = QStringLiteral("не задана папка сайта");
    return parsed;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const TArguments arguments = ParseArguments(QCoreApplication::arguments());
    if (arguments.help && arguments.error.isEmpty()) {
        std::fputs(UsageText, stdout);
        return 0;
    }
    if (!arguments.error.isEmpty()) {
        std::fputs(QStringLiteral("DemoSite: %1\n").arg(arguments.error).toUtf8().constData(), stderr);
        std::fputs(UsageText, stderr);
        return 2;
    }
    const QString root = QFileInfo(arguments.site).absoluteFilePath();
    // Every folder and settings file of the process is the site's.
    qputenv("VORNA_INSTALL_ROOT", QFile::encodeName(root));
    try {
        Install(root);
        if (arguments.port != 0) SetSitePorts(root, arguments.port);
        if (!arguments.branch.isEmpty()) InstallBranch(root, QFileInfo(arguments.branch).absoluteFilePath());
        return 0;
    } catch (const std::exception& e) {
        const QString text = ExceptionText(e);
        std::fputs(QStringLiteral("Демо-сайт не установлен: %1\n").arg(text).toUtf8().constData(), stderr);
        return 1;
    }
}
