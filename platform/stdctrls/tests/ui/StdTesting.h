#pragma once
// The standard controls registered for a test, with what their forms would tell the user caught.

#include <stdctrls/StdControls.h>
#include <variant/TObject.h>

#include <QApplication>
#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

// Types a text as keys carrying its characters (QTest's key clicks know ASCII only).
void TypeText(QWidget* widget, const QString& text);

// A form of the registered class TForm, as a form loader makes it.
struct TestForm {
    TestForm();
    ~TestForm();
    TestForm(const TestForm&) = delete;
    TestForm& operator=(const TestForm&) = delete;
    TObject* object = nullptr;
    QWidget* widget = nullptr;
};

class StdControlsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QStringList messages; // ShowMessage of the forms' scripts
    QStringList errors;   // handlers that failed
};
