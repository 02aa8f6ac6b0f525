/*
 * Supplies the three callbacks with which a reader adds a parameter, keeps a copy of one it has
 * read, and assigns that copy to a later item.
 */
#include "QzParamsReading.h"

#include "corelib/QzParams.h"

#include <dataset/Params.h>

#include <typeinfo>

namespace {

// The classes whose Assign copies everything an item read from a stream holds.
bool CopiesExactly(const std::type_info& type) {
    // Exact types are compared, since a derived class could hold data that these Assign methods do
    // not copy.
    return type == typeid(TQzParam) || type == typeid(TParam);
}

} // namespace

TRepeatedItems RepeatedParamsOf(TParams& params) {
    TRepeatedItems items;
    items.Add = [&params]() -> TObject& { return *params.Add(); };
    items.Keep = [](const TObject& read, std::unique_ptr<TObject>& kept) {
        const std::type_info& type = typeid(read);
        if (!CopiesExactly(type)) return false;
        const auto& param = static_cast<const TParam&>(read);
        if (param.Value().IsArray()) return false;
        // The kept object is reused while the class stays the same, and replaced when it changes.
        if (const TObject* current = kept.get(); !current || typeid(*current) != type)
            kept = type == typeid(TQzParam) ? std::unique_ptr<TObject>(std::make_unique<TQzParam>())
                                            : std::unique_ptr<TObject>(std::make_unique<TParam>());
        static_cast<TParam&>(*kept).Assign(param);
        return true;
    };
    items.Assign = [](TObject& item, const TObject& kept) {
        // False tells the caller that nothing was copied, as the item is of another class than the
        // kept one.
        if (typeid(item) != typeid(kept)) return false;
        static_cast<TParam&>(item).Assign(static_cast<const TParam&>(kept));
        return true;
    };
    return items;
}
