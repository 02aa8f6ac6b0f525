#pragma once
// The property scheme that a document form lays over its controls each time it is shown (the
// client components' scheme: stored property values per control class, read from the user's
// scheme file). A document form makes its scheme through the factory installed here; without one
// installed, forms have no scheme.

#include <QString>
#include <functional>
#include <memory>

class QWidget;

class IFormScheme {
public:
    virtual ~IFormScheme() = default;

    // The file the next Execute reads (when it exists) before applying.
    virtual void SetSchemeFile(const QString& fileName) = 0;
    // Applies the scheme to the controls of its form; errors reach the caller.
    virtual void Execute() = 0;
};

using TFormSchemeFactory = std::function<std::unique_ptr<IFormScheme>(QWidget* form)>;

// Installs the factory (an empty function: forms get no scheme) and answers the previous one.
TFormSchemeFactory SetFormSchemeFactory(TFormSchemeFactory factory);
// A new scheme for `form`; nullptr without a factory.
std::unique_ptr<IFormScheme> CreateFormScheme(QWidget* form);
