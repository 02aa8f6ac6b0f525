#pragma once
// The console plug-in of the script designer ("ScriptDesign" 3.0): its commands in the main
// menu's sub-menu "SubItem_ScriptDesign" (category "Дизайнер форм"), the component palette bar,
// and the console's closing, which first asks the designer to close every designed object.
//
//   DesignerOpenCurrent      "Открыть текущую форму"  Ctrl+D        the running script form, designed
//   DesignerOpen             "Открыть форму..."       Ctrl+Shift+O  the open dialog
//   DesignerToggleInspector  "Инспектор объектов"     F11           shows or hides the inspector
//   DesignerNewForm          "Новая форма"            Ctrl+N
//   DesignerNewDataModule    "Новый модуль данных"    Ctrl+Shift+N
//   DesignerTogglePalette    "Палитра компонентов"    Ctrl+F11      shows or hides the palette bar
//   DesignerSaveAs           "Сохранить как..."       none
//   DesignerToggleFormUnit   "Форма или модуль"       F12
//
// "Открыть текущую форму" is enabled exactly while the console's active module is a script form
// (TQzScripterModule), "Форма или модуль" while an object is designed. The sub-menu, the commands
// and their keys show only while the session's user is an administrator (the server's word) or
// an object is still designed.

#include "scriptdesign/ScriptDesigner.h"

#include <ctrlkit/PaletteWrap.h>
#include <pluginhost/ConsolePlugin.h>

#include <QPointer>
#include <memory>

class QMainWindow;

inline const QString ScriptDesignSubMenu = QStringLiteral("SubItem_ScriptDesign");

class TQzDesignerPlugin : public TQzConsolePlugin {
    Q_OBJECT
public:
    TQzDesignerPlugin();
    ~TQzDesignerPlugin() override;

    TScriptDesigner& Designer() noexcept { return m_designer; }
    TPaletteWrapper* Palette() const { return m_palette.get(); }

    // Whether the console may close: the designer's close-all.
    bool DoCloseQuery();
    // The running script form's unit, designed instead (its form closed first).
    void OpenCurrent();

protected:
    // The console's main window is closing: the designer is asked first.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void AddCommand(const QString& name, const QString& caption, int shortCut, std::function<void()> run);
    void Prepare();
    void UnPrepare();
    void UpdateCommandState();
    void NewObjectMade(TFormDesigner* designer);
    void ObjectAdded(TDesignerWindow* window);

    TScriptDesigner m_designer;
    std::unique_ptr<TPaletteWrapper> m_palette;
    QPointer<QMainWindow> m_mainWindow;
};
