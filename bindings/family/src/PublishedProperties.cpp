/*
 * Presents a class's published property table to the script host as a numbered list, leaving out
 * method-typed entries. The constructor picks the properties once; each call then finds its
 * property by index and reads or writes the given instance.
 */
#include <bindings/PublishedProperties.h>

#include <corelib/PropertyTable.h>

#include <vector>

namespace {

class TClassTableProperties final : public IScriptPropertySource {
public:
    explicit TClassTableProperties(const TClassInfo& info) {
        // Indexes count the kept entries: if the second of three is a method, index 1 means the
        // third.
        for (const TPropInfo* prop : info.Properties())
            if (prop->Kind() != TTypeKind::tkMethod) m_props.push_back(prop);
    }

    int Count() const override { return int(m_props.size()); }
    QString Name(int index) const override { return At(index).Name; }
    bool IsSet(int index) const override { return At(index).Kind() == TTypeKind::tkSet; }
    bool IsReadOnly(int index) const override { return !At(index).Set; }
    Variant Get(const TObject& instance, int index) const override {
        return GetPropValue(instance, At(index));
    }
    void Set(TObject& instance, int index, const Variant& value) const override {
        SetPropValue(instance, At(index), value);
    }

private:
    // The checked access throws out_of_range; a negative index becomes a huge number and throws
    // too.
    const TPropInfo& At(int index) const { return *m_props.at(std::size_t(index)); }
    std::vector<const TPropInfo*> m_props; // the class information lives as long as the process
};

} // namespace

std::shared_ptr<const IScriptPropertySource> PublishedProperties(const TClassInfo& info) {
    return std::make_shared<TClassTableProperties>(info);
}
