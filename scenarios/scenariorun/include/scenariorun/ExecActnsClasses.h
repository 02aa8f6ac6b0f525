#pragma once
// Unit ExecActnsClasses: the process-wide registry of scenario step kinds behind the global
// ActionNodeServices (QzActTreeIntf.h): which kinds exist, their groups in the scenario editor's
// "add" menu, the 16x16 picture of each and the property pages that edit it. It also offers the
// message boxes that the steps show while a scenario runs (QzDialogs.h).
//
// The image list and the item list grow together, one picture per registration, so an item's
// position is its image index; other parts (the editor, the catalog's documentation) rely on the
// order of the built-in kinds (RegisterBuiltInActionKinds). Main thread only; kinds are
// registered while packages load.

#include <corelib/PropertyTable.h>
#include <corelib/QzActTreeIntf.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TActionNodeList;
class TCustomImageList;

class TActionNodeItem : public TObject {
public:
    TActionNodeItem(TActionNodeList* owner, const QString& category, const TClassInfo& actionClass)
        : m_owner(owner), m_category(category), m_actionClass(&actionClass) {}

    TActionNodeList* Owner() const noexcept { return m_owner; }
    const TClassInfo& ActionClass() const noexcept { return *m_actionClass; }
    const QString& Category() const noexcept { return m_category; }
    const TActionPropertyPageClasses& PropertyPages() const noexcept { return m_pages; }
    void SetPropertyPages(const TActionPropertyPageClasses& pages) { m_pages = pages; }

    // The caption the step class gives itself ("Скрипт", "Группа" ...).
    QString GetActionName() const;
    // The item's position in its owner list.
    int GetImageIndex() const;

private:
    TActionNodeList* m_owner;
    QString m_category;
    const TClassInfo* m_actionClass;
    TActionPropertyPageClasses m_pages;
};

// The registered kinds in registration order; the list owns them.
class TActionNodeList {
public:
    int Add(const QString& category, const TClassInfo& actionClass);
    // The first item of exactly that class (a descendant does not match); nullptr when none.
    TActionNodeItem* FindItem(const QString& actionClass) const;
    // Each category once, in the order of its first registration (Strings is cleared first).
    void GetCategoriesList(QStringList& strings) const;
    // Appends every item of the category (ignoring case), without clearing the list.
    void GetItemsByCategory(const QString& category, QList<TObject*>& list) const;
    // Frees the items, the last first.
    void Clear();

    int Count() const { return static_cast<int>(m_items.size()); }
    // EListError outside the list.
    TActionNodeItem* Items(int index) const;
    int IndexOf(const TActionNodeItem* item) const;
    void Insert(int index, std::unique_ptr<TActionNodeItem> item);
    // Frees the item; answers the index it had, -1 when it is not listed.
    int Remove(TActionNodeItem* item);
    // Takes the item out without freeing it; nullptr when it is not listed.
    std::unique_ptr<TActionNodeItem> Extract(TActionNodeItem* item);

    ~TActionNodeList() { Clear(); }

private:
    std::vector<std::unique_ptr<TActionNodeItem>> m_items;
};

class TActionNodeServices : public TObject, public virtual IActionNodeServices {
public:
    TActionNodeServices();
    ~TActionNodeServices() override;
    TActionNodeServices(const TActionNodeServices&) = delete;
    TActionNodeServices& operator=(const TActionNodeServices&) = delete;

    TActionNodeList& Items() noexcept { return m_items; }

    TObject* GetObjectInstance() override { return this; }
    // The class is found by its registered name (EClassNotFound otherwise). The picture is the
    // package resource `resName`, matched ignoring case; an empty name adds a blank picture, a
    // missing one raises EResNotFound and nothing of the kind is registered. The class is then
    // known to reading trees.
    void RegisterActionNode(const QString& category, const QString& actionClass, void* instance,
                            const QString& resName) override;
    void RegisterActionNode(const QString& category, const TClassInfo& actionClass, const QString& resName);
    // Kinds stay registered until the service goes.
    void UnRegisterAction(const QString&) override {}
    // Replaces the pages of exactly that class; nothing for a class not registered.
    void RegisterPropertyPages(const QString& actionClass, const TActionPropertyPageClasses& pages) override;
    void GetCategoriesList(QStringList& strings) override { m_items.GetCategoriesList(strings); }
    void GetItemsByCategory(const QString& category, QList<TObject*>& list) override {
        m_items.GetItemsByCategory(category, list);
    }
    TCustomImageList* GetImageList() override { return m_images.get(); }
    // The base library's boxes: Yes/No and OK/Cancel with the positive answer as default.
    bool YesNoMsg(const QString& msg) override;
    bool OkCancelMsg(const QString& msg) override;
    void ErrorMsg(const QString& msg, int helpContext) override;
    void ErrorMsgFmt(const QString& format, const std::vector<Variant>& args, int helpContext) override;
    void InfoMsg(const QString& msg) override;
    void WarningMsg(const QString& msg) override;

private:
    TActionNodeList m_items;
    std::unique_ptr<TCustomImageList> m_images;
};

VORNA_EXCEPTION(EResNotFound, Exception)

// The step kinds of the scenario runner, in the order that fixes their image indexes:
// "Модуль", "Скрипт", "Команда Консоли", "Вопрос", "Сообщение" (category "Выполнить"),
// "Комментарий", "Группа" (category "Разное").
void RegisterBuiltInActionKinds(TActionNodeServices& services);
