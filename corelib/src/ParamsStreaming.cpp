/*
 * Builds the tables through which parameters are streamed: a published property is tied to its
 * type information, getter and setter and, where given, a default or a stored test. The second
 * table names the first as its parent and adds its own properties. Tables and type descriptions
 * are function-local statics, built on the first call and shared by reference afterwards.
 */
#include "ParamsStreaming.h"

#include "corelib/PropertyTable.h"
#include "corelib/QzParams.h"

namespace {

const TTypeInfo& FieldTypeInfo() {
    static const TTypeInfo t = [] {
        // Gathered from 0 upwards, so that a name's index in the list equals the ordinal of its
        // field type.
        QStringList names;
        for (int i = 0; i < FieldTypeCount; ++i)
            names << FieldTypeName(static_cast<TFieldType>(i));
        return EnumTypeInfo(QStringLiteral("TFieldType"), names);
    }();
    return t;
}

const TTypeInfo& ParamTypeInfo() {
    // The index of a name is its ordinal (ptInput 1, ptResult 4), so the order here must follow
    // the enumeration.
    static const TTypeInfo t =
        EnumTypeInfo(QStringLiteral("TParamType"),
                     {QStringLiteral("ptUnknown"), QStringLiteral("ptInput"), QStringLiteral("ptOutput"),
                      QStringLiteral("ptInputOutput"), QStringLiteral("ptResult")});
    return t;
}

const TTypeInfo& ParamOptionsInfo() {
    static const TTypeInfo t = SetTypeInfo(
        QStringLiteral("TQzParamOptions"),
        {QStringLiteral("poFavorities"), QStringLiteral("poHidden"), QStringLiteral("poNotStored")});
    return t;
}

} // namespace

const TClassInfo& ParamClassInfo() {
    using T = TParam;
    // Default and Stored qualify the property declared just before them, so nothing may be put
    // between: Value is the one governed by Bound.
    static const TClassInfo info =
        TClassBuilder<T>(QStringLiteral("TParam"), nullptr)
            .Property(QStringLiteral("DataType"), FieldTypeInfo(), &T::DataType, &T::SetDataType)
            .Property(QStringLiteral("Name"), TypeInfoOf<QString>(), &T::Name, &T::SetName)
            .Property(QStringLiteral("NumericScale"), TypeInfoOf<int>(), &T::NumericScale,
                      &T::SetNumericScale)
            .Default(0)
            .Property(QStringLiteral("ParamType"), ParamTypeInfo(), &T::ParamType, &T::SetParamType)
            .Property(QStringLiteral("Precision"), TypeInfoOf<int>(), &T::Precision, &T::SetPrecision)
            .Default(0)
            .Property(QStringLiteral("Size"), TypeInfoOf<int>(), &T::Size, &T::SetSize)
            .Default(0)
            .Property(QStringLiteral("Value"), TypeInfoOf<Variant>(), &T::Value, &T::SetValue)
            .Stored(&T::Bound)
            .Build();
    return info;
}

const TClassInfo& QzParamClassInfo() {
    using T = TQzParam;
    // Calling ParamClassInfo here completes the parent's table first; the TClassInfo constructor
    // copies the parent's property list, so later additions to it would not be seen.
    static const TClassInfo info =
        TClassBuilder<T>(QStringLiteral("TQzParam"), &ParamClassInfo())
            .Property(QStringLiteral("DictID"), TypeInfoOf<QString>(), &T::DictID, &T::SetDictID)
            .Property(QStringLiteral("DisplayName"), TypeInfoOf<QString>(), &T::OwnDisplayName,
                      &T::SetDisplayName)
            .Property(QStringLiteral("GroupName"), TypeInfoOf<QString>(), &T::GroupName, &T::SetGroupName)
            .Property(QStringLiteral("Options"), ParamOptionsInfo(), &T::Options, &T::SetOptions)
            .Stored(&T::IsOptionsStored)
            .Property(QStringLiteral("Tag"), TypeInfoOf<int>(), &T::Tag, &T::SetTag)
            .Default(0)
            .Property(QStringLiteral("DisplayValue"), TypeInfoOf<QString>(), &T::DisplayValue,
                      &T::SetDisplayValue)
            .Property(QStringLiteral("BindParamName"), TypeInfoOf<QString>(), &T::BindParamName,
                      &T::SetBindParamName)
            .Property(QStringLiteral("EditMask"), TypeInfoOf<QString>(), &T::EditMask, &T::SetEditMask)
            .Build();
    return info;
}
