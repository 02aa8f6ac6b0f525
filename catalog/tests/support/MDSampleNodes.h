#pragma once
// Catalogs holding forms-and-queries documents with every field away from its
// default, for the tests that stream and copy them; and the records of these nodes written field
// by field from the documented layout of a given stream version (not by the nodes' own writers),
// for the tests that older catalogs still read.

#include <catalog/MDTrees.h>
#include <catalog/QzContents.h>

#include <QByteArray>
#include <QString>

struct MDSample {
    TQzFolderNode* folder = nullptr;
    TMDTableNode* table = nullptr;  // links to the view, a lookup to `lookup`, procedures
    TMDTableNode* lookup = nullptr; // a dictionary table
    TMDViewNode* view = nullptr;
    TMDInsertNode* insert = nullptr;
    TMDAssignNode* assign = nullptr;
    TMDExtProcNode* extProc = nullptr;
    TMDExternalViewNode* externalView = nullptr;
};

// Adds a folder with one node of each kind to `contents`.
MDSample FillMDSample(TCustomQzContents& contents);

// A linked item and a column with every property set.
void FillLinkedItem(TMDLinkedItem& item, const TGUID& target);
void FillColumn(TMDColumnItem& column, const TGUID& lookup, const TGUID& editor);

// The record of `node` as its own writer makes it.
QByteArray NodeRecordOf(const TCustomQzNode& node);
// The record read back into a new node of the same class at `version`.
std::unique_ptr<TCustomQzNode> ReadRecord(const TClassInfo& nodeClass, const QByteArray& record,
                                          quint32 version);

// Fields of the forms-and-queries records, for building them by hand.
struct MDTableFields {
    TGUID id;
    QString caption = QStringLiteral("Товары");
    QString commandText = QStringLiteral("SELECT * FROM GOODS");
    QString providerName = QStringLiteral("pvdGoods");
    quint8 useAsSource = 1;
    quint8 protectKinds = 0x05;
    QString dbConnection = QStringLiteral("Склад");
    qint16 dataModule = -3;
    QString providerText = QStringLiteral("provider text");
    quint8 linksBar = 2;
    QString groupFields = QStringLiteral("KIND,NAME");
    QByteArray gridColors = QByteArrayLiteral("\x01\x02\x03");
    QString strings[9] = {
        QStringLiteral("GOODS"),      QStringLiteral("P1"),         QStringLiteral("ID"),
        QStringLiteral("NAME"),       QStringLiteral("INSERT ..."), QStringLiteral("UPDATE ..."),
        QStringLiteral("DELETE ..."), QStringLiteral("NAME || ID"), QStringLiteral("eighth")};
    quint8 useOptions = 0x03;
    quint8 userRights = 0x15;
    TGUID importSource;
    QString importBindMap = QStringLiteral("A=B,C=D");
    quint8 viewStyle = 2;
    quint8 pagesStyle = 3;
    quint8 tableOptions = 0x7F;
    QByteArray conditions = QByteArrayLiteral("cond");
    QByteArray updConditions = QByteArrayLiteral("upd");
    QByteArray delConditions = QByteArrayLiteral("del");
    TGUID navigator;
    QString navigatorA = QStringLiteral("pID");   // at 0x40003: the bind map source
    QString navigatorB = QStringLiteral("pNode"); // at 0x40003: the bind map target
    QString navigatorLines = QStringLiteral("pNode=pID\r\n");
    QString navigatorText = QStringLiteral("Перейти");
    TGUID copySource;
    QString copyLines = QStringLiteral("A=B\r\n");
};

// A table node record of that version, with empty collections (columns, linked items,
// procedures) and a document part without parameters.
QByteArray LegacyTableRecord(quint32 version, const MDTableFields& f);

struct MDQueryFields {
    TGUID id;
    quint8 flag = 7;
    QByteArray joins = QByteArrayLiteral("joins");
    QByteArray results = QByteArrayLiteral("results");
    QByteArray conditions = QByteArrayLiteral("conditions");
    TGUID target;       // insert node
    quint8 options = 1; // insert node, above 0x40000
};

// A view or insert node record of that version (the provider part as LegacyTableRecord's).
QByteArray LegacyViewRecord(quint32 version, const MDQueryFields& f);
QByteArray LegacyInsertRecord(quint32 version, const MDQueryFields& f);
// The text node, content node and document parts of a record of that version.
QByteArray LegacyDocumentPart(quint32 version, const QString& className, const TGUID& id,
                              const QString& caption);
