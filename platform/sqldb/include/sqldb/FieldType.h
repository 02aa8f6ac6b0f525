#pragma once
// Column metadata of the SQL layer reports its types as the platform's field types.

#include <dataset/FieldTypes.h>
