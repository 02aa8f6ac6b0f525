/*
 * Finds parts of an Office package by following its relationships. ReadRelations works out the
 * name of a part's relationships entry, parses it and turns internal targets into archive names;
 * RelatedPart then picks one by type. MainPart does both for the package itself, whose part name
 * is the empty string.
 */
#include "OpcParts.h"

#include "XmlTree.h"
#include "ZipPackage.h"

#include <QXmlStreamReader>

namespace {

// A target relative to the folder of `part`, with "." and ".." steps resolved; a ".." above
// the package's root is dropped (the name only picks an entry of the archive).
QString ResolveTarget(const QString& part, const QString& target) {
    // From "word/document.xml", "../media/a.png" becomes "media/a.png". A target with a leading
    // slash starts at the root and loses that slash, as archive names have none.
    QString path = target;
    if (!path.startsWith(u'/')) {
        const auto slash = part.lastIndexOf(u'/');
        path = (slash < 0 ? QString() : part.left(slash + 1)) + path;
    }
    QStringList kept;
    for (const QString& step : path.split(u'/', Qt::SkipEmptyParts)) {
        if (step == u".") continue;
        if (step == u"..") {
            if (!kept.isEmpty()) kept.removeLast();
            continue;
        }
        kept << step;
    }
    return kept.join(u'/');
}

} // namespace

// An empty name gives "_rels/.rels", the relationships of the package itself.
QString RelationsPartOf(const QString& part) {
    const auto slash = part.lastIndexOf(u'/');
    return (slash < 0 ? QString() : part.left(slash + 1)) + QStringLiteral("_rels/") + part.mid(slash + 1) +
           QStringLiteral(".rels");
}

std::vector<TOpcRelation> ReadRelations(const TZipPackage& package, const QString& part) {
    std::vector<TOpcRelation> relations;
    const QString relsPart = RelationsPartOf(part);
    if (!package.Has(relsPart)) return relations;
    const QByteArray xml = package.Read(relsPart);
    QXmlStreamReader r(xml);
    int depth = 0;
    while (ReadNextChecked(r, depth, relsPart)) {
        if (!r.isStartElement() || r.name() != u"Relationship") continue;
        const auto a = r.attributes();
        TOpcRelation relation;
        relation.id = a.value(QLatin1String("Id")).toString();
        relation.type = a.value(QLatin1String("Type")).toString();
        relation.external = a.value(QLatin1String("TargetMode")) == u"External";
        const QString target = a.value(QLatin1String("Target")).toString();
        // An external target is often a URL, and resolving it as a path would collapse its double
        // slash.
        relation.target = relation.external ? target : ResolveTarget(part, target);
        relations.push_back(std::move(relation));
    }
    return relations;
}

QString RelatedPart(const std::vector<TOpcRelation>& relations, const QString& typeSuffix, const QString& fallback) {
    // The slash put before the suffix makes it match a whole last step: "sheet" does not match a
    // type ending in "/worksheet".
    for (const TOpcRelation& r : relations)
        if (!r.external && r.type.endsWith(u'/' + typeSuffix)) return r.target;
    return fallback;
}

QString MainPart(const TZipPackage& package, const QString& fallback) {
    return RelatedPart(ReadRelations(package, QString()), QStringLiteral("officeDocument"), fallback);
}
