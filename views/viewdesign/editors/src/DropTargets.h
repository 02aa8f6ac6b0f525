#pragma once
// A list and a tree that hand what is dropped on them to their editor instead of moving items
// themselves: the editors decide what a drop means to the wrapper.

#include <QListWidget>
#include <QTreeWidget>
#include <functional>

class TDropList : public QListWidget {
    Q_OBJECT
public:
    explicit TDropList(QWidget* parent = nullptr);
    // Called with the widget a drag came from and the row under the drop point (-1: none).
    std::function<bool(QObject* source, int row)> OnDropped;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

class TDropTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit TDropTree(QWidget* parent = nullptr);
    // Called with the widget a drag came from and the row under the drop point (nullptr: none).
    std::function<bool(QObject* source, QTreeWidgetItem* target)> OnDropped;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};
