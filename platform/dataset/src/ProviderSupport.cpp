/*
 * Casts a dataset to its provider support interface; null if it has none.
 */
#include "dataset/ProviderSupport.h"

#include "dataset/DataSet.h"

IProviderSupport* GetProviderSupport(TDataSet* dataSet) {
    return dynamic_cast<IProviderSupport*>(dataSet);
}
