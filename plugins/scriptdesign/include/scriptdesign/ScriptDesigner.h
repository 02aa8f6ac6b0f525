#pragma once
// The script designer of the console: the forms and data modules open for design, each in its
// own window (FormWrappers.h), the class the palette chose for the next click, and the files
// they are opened from and saved to, which stay inside the units folder (common path 0).
//
// The plug-in listens through OnNewObject (a new form was made: its designer), OnObjectAdded
// (an object is now designed in a window) and OnObjectInserted (a click placed an object).
// Main thread only; one instance per plug-in.

#include <ctrlkit/PaletteWrap.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

class Exception;
class TDesignerWindow;
class TFormDesigner;
class TQzEditForm;

inline const QString RSUnitsFolderOnly =
    QStringLiteral("Файл «%1» не в папке модулей: модули форм хранятся только в ней.");

class TScriptDesigner : public QObject, public IPaletteDesigner {
    Q_OBJECT
public:
    explicit TScriptDesigner(QObject* parent = nullptr);
    ~TScriptDesigner() override;

    // The folder designed units live in.
    QString UnitsFolder() const;
    // The path of a unit file chosen by the user, kept only inside the units folder (the form
    // file beside it too); raises EQzDesignerError RSUnitsFolderOnly otherwise, which the designer
    // shows with "Открыть папку" for the units folder.
    QString ConfinedUnitFile(const QString& chosen) const;

    // A new form ("Form1") or data module, designed in a new window.
    TDesignerWindow* NewForm();
    TDesignerWindow* NewDataModule();
    // The unit with its form (a window of the class its stream asks for), or only its source
    // when it has no form beside it; nullptr when the user was told why it could not be opened.
    QWidget* Open(const QString& unitFile);
    // The open dialog over the units folder.
    QWidget* OpenDialog();
    // Saves the active object under a name the user chooses; false when cancelled or refused.
    bool SaveAsDialog();
    bool SaveAs(TDesignerWindow* window, const QString& unitFile);

    // The window of the designed object that is active (the last activated), nullptr when none.
    TDesignerWindow* ActiveObject() const;
    std::vector<TDesignerWindow*> Windows() const;
    // Asks every designed object whether it may close (a changed one: save, drop or keep); true
    // when all agreed, and then they are closed.
    bool CloseAll();
    // Whether the designed object of `window` may close: asks about unsaved changes.
    bool CloseObject(TDesignerWindow* window);
    void ToggleInspector();
    void ToggleFormUnit();

    // IPaletteDesigner
    QString InsertClass() const override { return m_insertClass; }
    void SetInsertClass(const QString& className) override;
    void PaletteNotification(int code, const QString& className, int value) override;

    std::function<void(TFormDesigner* designer)> OnNewObject;
    std::function<void(TDesignerWindow* window)> OnObjectAdded;
    std::function<void()> OnObjectInserted;

private:
    TDesignerWindow* Design(TDesignerWindow* window, TFormDesigner* designer);
    void Listen(TDesignerWindow* window, TFormDesigner* designer);
    // The error box of a designer operation; a file outside the units folder offers the folder.
    void ShowError(const Exception& e) const;

    std::vector<QPointer<TDesignerWindow>> m_windows;
    std::vector<QPointer<TQzEditForm>> m_editors;
    QPointer<TDesignerWindow> m_active;
    QString m_insertClass;
    bool m_permanentInsert = false;
};
