#pragma once
// What every kind editor test stands on: a view node, a design dataset with a few fields, the
// wrapper classes registered, and the byte form a node stores a wrapper in.

#include <catalog/QzReportTree.h>
#include <dataset/ClientDataSet.h>
#include <dataset/Fields.h>
#include <viewrun/UserRepClasses.h>

#include <gtest/gtest.h>

class EditorFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterViewWrapperClasses(); }
    static void TearDownTestSuite() { UnregisterViewWrapperClasses(); }

    EditorFixture() {
        design.FieldDefs().Add(QStringLiteral("CUSTOMER"), TFieldType::ftString, 40);
        design.FieldDefs().Add(QStringLiteral("REGION"), TFieldType::ftString, 20);
        design.FieldDefs().Add(QStringLiteral("YEAR"), TFieldType::ftInteger);
        design.FieldDefs().Add(QStringLiteral("AMOUNT"), TFieldType::ftFloat);
        design.CreateDataSet();
        design.FieldByName(QStringLiteral("CUSTOMER"))->SetDisplayLabel(QStringLiteral("Клиент"));
        node.SetText(QStringLiteral("Продажи"));
    }

    // The bytes a view node keeps for the wrapper.
    static QByteArray Blob(const TCustomReportWrapper& wrapper) {
        TQzReportNode holder;
        holder.WriteWrapper(&wrapper);
        return holder.GetWrapperData();
    }

    TClientDataSet design;
    TQzReportNode node;
};
