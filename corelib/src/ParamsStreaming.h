#pragma once
// Published properties of the platform's parameter and of the system's parameter, which stream
// as the items of a parameter collection. They are attached to the two types in PropertyTable.cpp.

class TClassInfo;

// DataType, Name, NumericScale (0), ParamType, Precision (0), Size (0), Value (stored while the
// parameter is bound).
const TClassInfo& ParamClassInfo();
// The parameter's, then DictID, DisplayName, GroupName, Options (stored when not empty), Tag (0),
// DisplayValue, BindParamName, EditMask.
const TClassInfo& QzParamClassInfo();
