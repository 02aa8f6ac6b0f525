/*
 * Holds the table of the main window's actions, builds the action objects from it, and routes a
 * triggered action to the console service. CreateMainFormActions makes one object per row, in
 * table order, and stores the row's code in it. ExecuteConsoleActionOf later reads that code back
 * from whichever object sent the signal, so the code is the only link between a menu item or
 * button and the command it runs.
 */
#include "ConsoleActionsTable.h"

#include <coreui/ActnList.h>
#include <coreui/ImgList.h>
#include <coreui/QzAction.h>

#include <QToolButton>

namespace {

// Marks a row without a shortcut. CreateMainFormActions compares against it and skips setShortcut,
// because a default QKeyCombination holds Qt::Key_unknown, not an empty key sequence.
constexpr QKeyCombination NoKey{};
// The three helpers take one modifier each; a row that needs two, such as actSaveAllData with
// Ctrl+Shift+S, spells out the QKeyCombination itself.
constexpr QKeyCombination Ctrl(Qt::Key key) {
    return QKeyCombination(Qt::ControlModifier, key);
}
constexpr QKeyCombination Alt(Qt::Key key) {
    return QKeyCombination(Qt::AltModifier, key);
}
constexpr QKeyCombination Shift(Qt::Key key) {
    return QKeyCombination(Qt::ShiftModifier, key);
}

} // namespace

// Each row gives the code, object name, category, caption and shortcut. Keep MainFormActionCount
// equal to the number of rows: too many rows fail to compile, while too few compile and leave the
// tail filled from empty initialisers, which would still become actions. Categories and captions
// are decoded as UTF-8, object names as Latin-1, so keep the names plain ASCII.
const std::array<TMainFormAction, MainFormActionCount> cMainFormActions = {{
    {actLoadData, "Action_LoadData", "Записи", "Запрос...", NoKey},
    {actNewRecord, "Action_NewRecord", "Записи", "Новая", QKeyCombination(Qt::Key_F7)},
    {actCopyRecord, "Action_CopyRecord", "Записи", "Копировать", NoKey},
    {actAutoFill, "Action_AutoFill", "Записи", "Автозаполнение", NoKey},
    {actEditRecord, "Action_EditData", "Записи", "Редактировать", QKeyCombination(Qt::Key_F2)},
    {actDelRecord, "Action_DelRecord", "Записи", "Удалить", Ctrl(Qt::Key_Delete)},
    {actClearData, "Action_ClearData", "Записи", "Очистить", NoKey},
    {actUndoData, "Action_UndoData", "Записи", "Отменить изменения", Alt(Qt::Key_Backspace)},
    {actSendAsAttachment, "Action_SendAsAttachment", "Консоль", "Отправить...", NoKey},
    {actSortCancel, "Action_SortCancel", "Записи", "Отменить сортировку", NoKey},
    {actGotoFirst, "Action_GotoFirst", "Перейти", "Первая запись", Ctrl(Qt::Key_Home)},
    {actGotoPrev, "Action_GotoPrev", "Перейти", "Предыдущая запись", Ctrl(Qt::Key_Left)},
    {actGotoNext, "Action_GotoNext", "Перейти", "Следующая запись", Ctrl(Qt::Key_Right)},
    {actGotoLast, "Action_GotoLast", "Перейти", "Последняя запись", Ctrl(Qt::Key_End)},
    {actPostData, "Action_PostData", "Записи", "Учет", NoKey},
    {actApplyFilter, "Action_ApplyFilter", "Фильтр", "Редактировать фильтр...", QKeyCombination(Qt::Key_F6)},
    {actAutoFilter, "Action_AutoFilter", "Фильтр", "Автофильтр по выделенному", Alt(Qt::Key_F6)},
    {actDelFilter, "Action_DelFilter", "Фильтр", "Отменить фильтр", Shift(Qt::Key_F6)},
    {actRefresh, "Action_Refresh", "Записи", "Обновить", QKeyCombination(Qt::Key_F5)},
    {actApplicationsList, "Action_ApplicationsList", "Консоль", "Содержание", QKeyCombination(Qt::Key_F4)},
    {actOpen, "Action_Open", "Консоль", "Открыть...", Ctrl(Qt::Key_O)},
    {actClose, "Action_Close", "Окна", "Закрыть", Ctrl(Qt::Key_F4)},
    {actCloseAll, "Action_CloseAll", "Окна", "Закрыть все", NoKey},
    {actSaveData, "Action_SaveData", "Записи", "Сохранить", Ctrl(Qt::Key_S)},
    {actSaveAllData, "Action_SaveAllData", "Записи", "Сохранить все",
     QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_S)},
    {actSaveToFile, "Action_SaveToFile", "Записи", "Записать в файл...", NoKey},
    {actLoadFromFile, "Action_LoadFromFile", "Записи", "Загрузить из файла...", NoKey},
    {actPrint, "Action_Print", "Консоль", "Печать...", Ctrl(Qt::Key_P)},
    {actPrintPreview, "Action_PrintPreview", "Консоль", "Предварительный просмотр...", NoKey},
    {actPrintSetup, "Action_PrintSetup", "Консоль", "Настройка принтера...", NoKey},
    {actConnect, "Action_Connect", "Консоль", "Подключение к серверу...", NoKey},
    {actDisconnect, "Action_Disconnect", "Консоль", "Автономная работа", NoKey},
    {actExit, "Action_Exit", "Консоль", "Выход", NoKey},
    {actHelp, "Action_Help", "Справка", "Вызов справки...", QKeyCombination(Qt::Key_F1)},
    {actAbout, "Action_About", "Справка", "О программе...", NoKey},
    {actSettings, "Action_Settings", "Настройка", "Параметры...", NoKey},
    {actChangePassword, "Action_ChangePassword", "Настройка", "Изменить пароль...", NoKey},
    {actAddToFavorities, "Action_AddToFavorities", "Консоль", "Добавить в Избранное...", Ctrl(Qt::Key_T)},
    {actWinBack, "Action_WinBack", "Окна", "Предыдущее окно", Alt(Qt::Key_Left)},
    {actWinFwd, "Action_WinFwd", "Окна", "Следующее окно", Alt(Qt::Key_Right)},
    {actWinHorArrange, "Action_WinHorArrange", "Окна", "Упорядочить по горизонтали", NoKey},
    {actWinVertArrange, "Action_WinVertArrange", "Окна", "Упорядочить по вертикали", NoKey},
    {actWinCascade, "Action_WinCascade", "Окна", "Выстроить каскадом", NoKey},
    {actWhatIsThis, "Action_WhatIsThis", "Справка", "Что это такое?", Ctrl(Qt::Key_F1)},
    {actFind, "Action_Find", "Перейти", "Найти...", Alt(Qt::Key_7)},
    {actHome, "Action_Home", "Консоль", "Стартовая страница", Ctrl(Qt::Key_Space)},
    {actHdrNext, "Action_HdrNext", "Перейти", "Следующий заголовок", Ctrl(Qt::Key_PageDown)},
    {actHdrPrior, "Action_HdrPrior", "Перейти", "Предыдущий заголовок", Ctrl(Qt::Key_PageUp)},
}};

// The returned vector follows the table's order and holds plain pointers; destroying it frees no
// action.
std::vector<TQzConsoleAction*> CreateMainFormActions(TActionList* list,
                                                     const TActionExecuteHandler& execute) {
    std::vector<TQzConsoleAction*> actions;
    // The actions are created under the list's parent, not under the list itself. With a null
    // list, or a list without a parent, the owner is null and the caller has to look after their
    // lifetime.
    QObject* owner = list ? list->parent() : nullptr;
    for (const TMainFormAction& definition : cMainFormActions) {
        auto* action = new TQzConsoleAction(owner);
        action->setObjectName(QString::fromLatin1(definition.component));
        action->SetCategory(QString::fromUtf8(definition.category));
        action->setText(QString::fromUtf8(definition.caption));
        if (definition.shortCut != NoKey) action->setShortcut(QKeySequence(definition.shortCut));
        action->SetActionList(list);
        action->SetConsoleAction(definition.code);
        // These two get no handler here, so `execute` is not called for them; the caller has to
        // attach their behaviour separately.
        if (definition.code != actAbout && definition.code != actWhatIsThis) action->OnExecute = execute;
        // Starts checked, matching a console that has no session yet, and stays hidden and
        // disabled until other code changes that.
        if (definition.code == actDisconnect) {
            action->setCheckable(true);
            action->setChecked(true);
            action->setVisible(false);
            action->setEnabled(false);
        }
        // Only visibility changes; the handler and the Alt+7 shortcut assigned above stay on the
        // action.
        if (definition.code == actFind) action->setVisible(false);
        actions.push_back(action);
    }
    return actions;
}

// Accepts either the action itself or a tool button showing it. For a button whose default action
// is the actOpen row, the source becomes that action and actOpen goes to the console. Any other
// sender fails the cast and is ignored.
void ExecuteConsoleActionOf(QObject* sender) {
    QObject* source = sender;
    if (auto* button = qobject_cast<QToolButton*>(sender); button && button->defaultAction())
        source = button->defaultAction();
    auto* action = qobject_cast<TQzConsoleAction*>(source);
    // The local shared pointer keeps the console service alive for the whole call, even if the
    // command leads to the published one being cleared. It is null when no service is published,
    // and then nothing runs.
    const std::shared_ptr<IConsoleIntf> console = ConsoleInterface;
    if (!action || !console) return;
    Variant params = Variant::Null();
    console->ExecuteAction(action->ConsoleAction(), params);
}
