#pragma once
// The windows of the script designer inside the console: TForm_ (a designed form),
// TQzDataModuleWrapper (a designed data module) and TQzEditForm (the source of a unit without a
// form). Each is an MDI child listed in the console's window list while it lives (its caption
// passed on to the console), TForm_ and TQzDataModuleWrapper hold their designer object and
// close only when it agrees (TScriptDesigner::CloseObject). When the last of those two goes,
// the palette bar "DsgnCompsPalette" of the console's main window is hidden.
//
// Also here: what a designed form does with a catalog document dropped on it (the text that
// runs the document goes to the clipboard), and the create-from-stream hook that makes a data
// module of a stream that declares procedures.

#include <modkit/fmIniForm.h>
#include <variant/Guid.h>

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class QPlainTextEdit;
class TFormDesigner;

// Offers the designer object a window holds.
class IQzFormObjectHolder {
public:
    static constexpr TGUID IID = TGUID::Parse("{8C28514F-93C8-4C9F-ADE9-CE34DF084FFC}");
    virtual ~IQzFormObjectHolder() = default;
    virtual TFormDesigner* GetFormObject() const = 0;
    virtual void SetFormObject(TFormDesigner* designer) = 0;
};

// The base of the two windows of designed objects.
class TDesignerWindow : public TfrmIniForm, public IQzFormObjectHolder {
    Q_OBJECT
public:
    explicit TDesignerWindow(QWidget* parent = nullptr);
    ~TDesignerWindow() override;

    TFormDesigner* GetFormObject() const override;
    // The window shows the designer and owns it from now on.
    void SetFormObject(TFormDesigner* designer) override;
    // The unit file the object was opened from or saved to (empty for a new one).
    const QString& UnitFile() const noexcept { return m_unitFile; }
    void SetUnitFile(const QString& file);
    // Changed since it was opened or saved.
    bool Modified() const noexcept { return m_modified; }
    void SetModified(bool value);
    // Closes without asking the designer again (it agreed already).
    void CloseAgreed();

    // The inherited close query, then the designer's agreement while it holds a designer.
    bool CloseQuery() override;
    // The designer's agreement to close the object (TScriptDesigner::CloseObject).
    std::function<bool(TDesignerWindow* window)> OnCloseObject;

protected:
    void DoClose(TCloseAction& action) override;
    bool event(QEvent* event) override;

private:
    void UpdateCaption();

    QPointer<TFormDesigner> m_designer;
    QString m_unitFile;
    bool m_modified = false;
    bool m_agreed = false;
};

// A designed form; it keeps no stored properties of its own.
class TForm_ : public TDesignerWindow {
    Q_OBJECT
public:
    explicit TForm_(QWidget* parent = nullptr);
};

class TQzDataModuleWrapper : public TDesignerWindow {
    Q_OBJECT
public:
    explicit TQzDataModuleWrapper(QWidget* parent = nullptr);
};

// The source of a unit, captioned "Редактор модуля" and the unit's file name.
class TQzEditForm : public TfrmIniForm {
    Q_OBJECT
public:
    explicit TQzEditForm(QWidget* parent = nullptr);
    ~TQzEditForm() override;

    QPlainTextEdit* Editor() const { return m_editor; }
    const QString& UnitFile() const noexcept { return m_unitFile; }
    void Open(const QString& unitFile);
    void SaveAs(const QString& unitFile);

protected:
    bool event(QEvent* event) override;

private:
    QPlainTextEdit* m_editor;
    QString m_unitFile;
};

// Whether a form stream (text, or binary converted to text) declares procedures, which makes
// it the stream of a business data module: a line containing "Procedures =". A damaged stream
// is not one.
bool IsDataModuleStream(const QByteArray& stream);
// The hook of the designer: a stream that is a data module's becomes a TQzDataModule. Installed
// by InstallFormWrappers, removed by RemoveFormWrappers.
void DataModuleStreamHook(const QByteArray& stream, QString& className, bool& classChosen);
void InstallFormWrappers();
void RemoveFormWrappers();

// Whether `source` of a drag (a catalog tree of the console) has a catalog document focused: the
// text that runs that document, else nothing.
std::optional<QString> DocumentDropText(const QObject* source);
// The drop of such a document on a designed form: the text goes to the clipboard and the user
// is told so; false (nothing done) for any other source.
bool DropDocument(const QObject* source);
inline const QString DocumentDropMessage =
    QStringLiteral("Исходный код для запуска документа скопирован в буфер обмена");
