/*
 * Builds the list, buttons and context menu of an entry page and wires them to the caller's
 * actions. The widgets belong to the page, and the returned struct only points at them. The caller
 * controls what is possible by enabling or disabling the buttons, and the menu copies those states
 * whenever it opens.
 */
#include "EntryListFrame.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QVBoxLayout>

TEntryListControls BuildEntryList(QWidget& page, const TEntryListActions& actions) {
    auto* column = new QVBoxLayout(&page);
    TEntryListControls c{};
    c.List = new QTreeWidget(&page);
    c.List->setRootIsDecorated(false);
    // Every caption and entry whole; what is wider than the page scrolls sideways.
    c.List->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    c.List->setContextMenuPolicy(Qt::CustomContextMenu);
    column->addWidget(c.List);
    auto* buttons = new QHBoxLayout;
    c.Add = new QPushButton(QStringLiteral("Добавить..."), &page);
    c.Edit = new QPushButton(QStringLiteral("Свойства..."), &page);
    c.Delete = new QPushButton(QStringLiteral("Удалить"), &page);
    c.Copy = new QPushButton(QStringLiteral("Копировать..."), &page);
    for (QPushButton* button : {c.Add, c.Edit, c.Delete, c.Copy})
        buttons->addWidget(button);
    buttons->addStretch();
    column->addLayout(buttons);

    // The page is the context of each connection, so they end with it. All five actions must be
    // set, since calling an empty std::function throws.
    QObject::connect(c.Add, &QPushButton::clicked, &page, actions.Add);
    QObject::connect(c.Edit, &QPushButton::clicked, &page, actions.Edit);
    QObject::connect(c.Delete, &QPushButton::clicked, &page, actions.Delete);
    QObject::connect(c.Copy, &QPushButton::clicked, &page, actions.Copy);
    QObject::connect(c.List, &QTreeWidget::itemDoubleClicked, &page, actions.Edit);
    QObject::connect(c.List, &QTreeWidget::currentItemChanged, &page, actions.SelectionChanged);
    // The controls and actions are captured by value because both go out of reach when this
    // function returns, while the menu is asked for later.
    QObject::connect(c.List, &QWidget::customContextMenuRequested, &page, [&page, c, actions](const QPoint& at) {
        QMenu menu(&page);
        menu.addAction(QStringLiteral("Добавить..."), &page, actions.Add);
        menu.addAction(QStringLiteral("Изменить..."), &page, actions.Edit)->setEnabled(c.Edit->isEnabled());
        menu.addAction(QStringLiteral("Удалить"), &page, actions.Delete)->setEnabled(c.Delete->isEnabled());
        menu.addAction(QStringLiteral("Копировать..."), &page, actions.Copy)->setEnabled(c.Copy->isEnabled());
        // A scroll area reports the menu position in viewport coordinates, so it is mapped through
        // the viewport; the list itself would be off by the header's height.
        menu.exec(c.List->viewport()->mapToGlobal(at));
    });
    return c;
}
