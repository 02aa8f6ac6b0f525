#pragma once
// The list of a settings page whose entries are added, edited, deleted and copied (server
// connections, database connections): the list, its row of buttons and its context menu.

#include <QPushButton>
#include <QTreeWidget>

#include <functional>

struct TEntryListActions {
    std::function<void()> Add, Edit, Delete, Copy;
    // The current row changed.
    std::function<void()> SelectionChanged;
};

struct TEntryListControls {
    QTreeWidget* List;
    QPushButton* Add;
    QPushButton* Edit;
    QPushButton* Delete;
    QPushButton* Copy;
};

// Lays the list and the buttons "Добавить...", "Свойства...", "Удалить", "Копировать..." out in
// `page`, which has no layout yet. A double click edits; the context menu offers the buttons'
// actions, each enabled as its button is.
TEntryListControls BuildEntryList(QWidget& page, const TEntryListActions& actions);
