#pragma once
// Catalog streams of older versions, written field by field from the documented layout (not by
// the catalog's own writer), for the tests that older catalogs load with their defaults.

#include <variant/Guid.h>

#include <QByteArray>
#include <QString>
#include <vector>

struct LegacyNode {
    int level = 1;
    QString className = QStringLiteral("TQzFolderNode");
    QString caption;
    QString hint;
    TGUID id;
    bool visible = true;
    double upTime = 0; // written above 0x4000E
    quint8 flag = 0;   // written above 0x40013
    // document nodes (TCustomQzDocumentNode, TQzModuleNode)
    QString moduleName;
    QString helpReference;
    quint8 options = 0;
    quint8 runMode = 0;
    qint32 imageIndex = -1; // written above 0x4000C
};

struct LegacyRoot {
    TGUID id;
    QString caption;
    QString hint;
    QString helpFile;
    QString iniLines; // lines each ended by CR LF
    qint32 reserved = 0;
    quint32 appVersion = 0x01000000;
    QString paramLines;
    QString fileNames;
    std::vector<qint32> fileValues;
    QByteArray largeIcon;
    QByteArray smallIcon;
    QString paramName;   // one text parameter in Params (above 0x40001) when not empty
    bool visible = true; // above 0x40012
    bool flag = false;   // above 0x40014
    QString innerSignature = QStringLiteral("QDS");
};

// One node record (the text node, content node and, but for a folder, document node parts).
QByteArray LegacyNodeRecord(quint32 version, const LegacyNode& node);
QByteArray LegacyProperties(quint32 version, const LegacyRoot& root);
QByteArray LegacyBody(quint32 version, const std::vector<LegacyNode>& nodes);
// The container: header, L, DES(properties), DES(LZH(body)) or DES(body).
QByteArray LegacyStream(quint32 version, const QByteArray& properties, const QByteArray& body, bool packed,
                        const TGUID& key);
// The old format: DES of a tree header with `signature` and the body.
QByteArray OldFormatStream(const QString& signature, quint32 version, const QByteArray& body,
                           const TGUID& key);
// DES as the catalog uses it, for building and taking apart streams.
QByteArray DesEncipher(const TGUID& key, const QByteArray& plain);
QByteArray DesDecipher(const TGUID& key, const QByteArray& enciphered);
