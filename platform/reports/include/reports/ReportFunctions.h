#pragma once
// Function libraries: routines that packages add to the expressions of every band report.
//
// A library lists its functions by name (upper case; a call matches ignoring case) with a
// description each for the designer's expression editor, and computes a call by the function's
// number, its place in the list from 0. Arguments arrive evaluated, in the order written.
//
// Libraries are registered process-wide under a class name (frRegisterFunctionLibrary), which
// makes one instance of the library; unregistering drops it. A report takes the libraries
// registered when its build starts. A library's DoFunction may be called from the thread of any
// report: it keeps no state of its own between calls.
//
// Names of the engine itself (dataset fields, dictionary variables, the built-in names of the
// script language) come before library functions.

#include <variant/Variant.h>

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

struct TfrFunctionDescription {
    QString Name;     // as the designer shows it ("NumberToStr")
    QString Category; // "Дополнительные функции"
    QString Text;     // "NumberToStr(<Число>)/Возвращает Число прописью"
};

class TfrFunctionLibrary {
public:
    virtual ~TfrFunctionLibrary() = default;

    // Function names in upper case; a function's number is its index here.
    const QStringList& List() const noexcept { return m_list; }
    const std::vector<TfrFunctionDescription>& Descriptions() const noexcept { return m_descriptions; }
    // The number of a function, -1 when this library has none of that name.
    int IndexOf(const QString& name) const;

    // Computes function `number` of the list; an exception is the expression's error.
    virtual void DoFunction(int number, const std::vector<Variant>& args, Variant& value) = 0;

protected:
    // Adds a function (its name upper-cased into the list) and its description.
    void AddFunction(const QString& name, const QString& category, const QString& text);

private:
    QStringList m_list;
    std::vector<TfrFunctionDescription> m_descriptions;
};

using TfrFunctionLibraryFactory = std::function<std::unique_ptr<TfrFunctionLibrary>()>;

// Makes one library of the class and keeps it; registering a class name again replaces it.
void frRegisterFunctionLibrary(const QString& className, const TfrFunctionLibraryFactory& factory);
void frUnRegisterFunctionLibrary(const QString& className);
// Class names of the registered libraries, in registration order.
QStringList frFunctionLibraryNames();
// The registered libraries, in registration order (held while a report is built).
std::vector<std::shared_ptr<TfrFunctionLibrary>> frFunctionLibraries();
