#pragma once
// Unit QzImageList: the same pictures for the same commands in every form, without storing them
// in each form. The pictures are named bitmap resources (BitmapResources.h): the base library's
// and coreui's own "Qz_" pictures, 16x16, each marking its transparent colour with its
// bottom-left pixel.

#include "coreui/ImgList.h"

#include <QIcon>
#include <QImage>
#include <QString>
#include <QStringList>

// The visible pictures are the user images in their order, then one picture per entry of
// ResourceNames in the order of the names.
class TQzImageList : public TCustomImageList {
    Q_OBJECT
public:
    explicit TQzImageList(QObject* owner = nullptr, int width = 16, int height = 16);

    QStringList ResourceNames() const { return m_resourceNames; }
    // Copies the names and rebuilds. A name without a picture raises "Invalidate Error!" and
    // leaves the names and pictures as they were.
    void SetResourceNames(const QStringList& names);

    // The hidden list of the form's own pictures, at the list's size; any change of it rebuilds.
    TCustomImageList& UserImages() { return *m_userImages; }

    // The visible index of picture `resName` (ignoring case); -1 when it is not listed.
    int GetImageIndexes(const QString& resName) const;
    // The module whose pictures the list loads: the one that declares the list's class.
    virtual void* GetResInstance() const;

    // Rebuilds the visible pictures from the user images and the names; a name whose picture has
    // another size than the list is dropped with it. Nothing while a rebuild runs. A picture
    // that cannot be loaded raises "Invalidate Error!" and the list keeps its pictures.
    void Invalidate();

    // Also resizes the user images; the pictures are rebuilt at the new size.
    void SetSize(int width, int height) override;

private:
    QStringList m_resourceNames;
    TCustomImageList* m_userImages; // owned as a child
    bool m_rebuilding = false;
};

// Picture `resName` at 16x16 on an olive ground (the colour clOlive, #808000); a name without a
// picture leaves the bare ground and raises nothing.
void GetQzImagesBitmap(const QString& resName, QImage& bitmap);
// Picture `resName` as an icon; a null icon when there is none.
void GetQzImagesIcon(const QString& resName, QIcon& icon);
// Adds `bitmap` with its bottom-left pixel as transparent colour; answers the new index.
int AddBitmapToImageList(TCustomImageList& images, const QImage& bitmap);
