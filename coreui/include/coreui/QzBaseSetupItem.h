#pragma once
// A provider of settings pages for the console's settings dialog. The pages are the children of
// a holder control that the item builds on demand: a tab widget gives each of its tabs (tab text
// -> tab page), any other child gives itself (its window title -> the child). A descendant
// overrides DoInitialize, DoApply and DoFinalize, and calls Changed when the user edits a value.
//
// The item belongs to its owner (or to whoever made it); the interface references it hands out
// (GetInterface<IConsoleSetupItem>() for RegisterSetupItem) do not keep it alive, and it leaves
// ConsoleSetupItems when destroyed.

#include "coreui/ImgList.h"

#include <corelib/ConsoleIntf.h>

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// Makes the holder control.
using TQzSetupItemHolderClass = std::function<QWidget*()>;

class TQzBaseSetupItem : public QObject,
                         public TNoRefCountInterfacedObject,
                         public virtual IConsoleSetupItem {
public:
    // With `createImages` the item owns a small (16x16) and a large (32x32) image list for the
    // pictures of its pages.
    explicit TQzBaseSetupItem(QObject* owner, bool createImages = false);
    explicit TQzBaseSetupItem(TQzSetupItemHolderClass holderClass, bool createImages = false);
    ~TQzBaseSetupItem() override;

    // The holder control: made from the holder class on first use. A descendant may answer a
    // control of its own; Initialize takes it and the item frees it in Finalize.
    virtual QWidget* GetSetupItemHolder();
    virtual void InitControlsList();
    void Initialize() override;
    void Finalize() override;
    void Apply() override;
    int GetPageCount() override;
    QWidget* GetPageWinControl(int index) override;
    bool GetPageImage(int index, QImage& bitmap) override;
    bool GetPageLargeImage(int index, QImage& bitmap) override;
    QString GetPageCaption(int index) override;
    QString GetPageTitle(int index) override;
    QString GetPageSubTitle(int index) override;
    // Nothing while the item initialises; otherwise asks the console to enable its Apply button.
    void Changed() final;

    TQzBaseSetupItemStates State() const { return m_state; }
    TCustomImageList* SmallImages() const { return m_smallImages; }
    TCustomImageList* LargeImages() const { return m_largeImages; }

protected:
    // For a descendant that lists its pages itself in InitControlsList.
    void ClearPageList();
    void AddPageToList(const QString& caption, QWidget* control);
    // A large-image list of someone else (such as the header pictures of a page holder); the
    // item's own list again with nullptr.
    void SetLargeImages(TCustomImageList* images);

    virtual void DoInitialize() {}
    virtual void DoFinalize() {}
    virtual void DoApply() {}

private:
    TQzSetupItemHolderClass m_holderClass;
    QPointer<QWidget> m_holder; // freed by Finalize and by the destructor
    TQzBaseSetupItemStates m_state;
    TCustomImageList* m_smallImages = nullptr; // owned as children
    TCustomImageList* m_ownLargeImages = nullptr;
    QPointer<TCustomImageList> m_largeImages;
    std::unique_ptr<std::vector<std::pair<QString, QPointer<QWidget>>>> m_pages;
};

// Copies picture `index` of `images` onto an olive ground of the list's size into `bitmap`;
// false, and `bitmap` untouched, when there is no list or no such picture.
bool GetImageFromImageList(const TCustomImageList* images, int index, QImage& bitmap);
