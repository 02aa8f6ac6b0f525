/*
 * Cuts one enterprise or role out of a profile tree, saves the piece and proposes a name for its
 * file. ProfileExtract finds the entry by GUID and copies it node by node into a new tree, which
 * WriteProfileFile saves; the source tree is only read.
 */
#include "ProfileFile.h"

namespace {

// Copies the node's own data without its children; callers walk those themselves. A null parent
// puts the copy at the top level.
TQzProfileNode* CopyNode(TQzProfilesTree& to, TQzProfileNode* parent, const TQzProfileNode& node) {
    return to.AddChild(parent, node.GUID(), node.GetText(), node.Hint(), node.Value());
}

void CopyRole(TQzProfilesTree& to, TQzProfileNode* enterprise, const TQzProfileNode& role) {
    TQzProfileNode* copy = CopyNode(to, enterprise, role);
    for (auto* member = role.GetFirstChild(); member; member = member->GetNextSibling())
        CopyNode(to, copy, *member);
}

} // namespace

std::unique_ptr<TQzProfilesTree> ProfileExtract(const TQzProfilesTree& tree, const TGUID& id) {
    // Tests each enterprise before its roles. Members are not compared, so a member's GUID yields
    // nullptr.
    for (auto* e = dynamic_cast<TQzProfileNode*>(tree.GetFirst()); e; e = e->GetNextSibling()) {
        if (e->GUID() == id) {
            auto part = std::make_unique<TQzProfilesTree>();
            TQzProfileNode* enterprise = CopyNode(*part, nullptr, *e);
            for (auto* role = e->GetFirstChild(); role; role = role->GetNextSibling())
                CopyRole(*part, enterprise, *role);
            return part;
        }
        for (auto* role = e->GetFirstChild(); role; role = role->GetNextSibling())
            if (role->GUID() == id) {
                auto part = std::make_unique<TQzProfilesTree>();
                CopyRole(*part, CopyNode(*part, nullptr, *e), *role);
                return part;
            }
    }
    return nullptr;
}

bool WriteProfileFile(const TQzProfilesTree& tree, const TGUID& id, const QString& fileName) {
    const std::unique_ptr<TQzProfilesTree> part = ProfileExtract(tree, id);
    if (!part) return false;
    part->SaveToFile(fileName);
    return true;
}

QString ProfileFileName(const QString& profileName) {
    QString name = profileName.trimmed();
    // For example, " Отдел: A/B " is trimmed, its colon and slash become underscores, and the
    // result is "Отдел_ A_B.prf".
    for (QChar& c : name)
        if (c == u'/' || c == u'\\' || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' ||
            c == u'>' || c == u'|' || c.category() == QChar::Other_Control)
            c = u'_';
    // A blank name, or one that would mean a folder, gets a default instead.
    if (name.isEmpty() || name == u"." || name == u"..") name = QStringLiteral("Профиль");
    return name + u'.' + ProfileFileExt;
}
