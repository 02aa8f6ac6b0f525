#pragma once
// Unit AdvancedIcon: icons with several images, read from icon files (or icon files among the Qt
// resources) and written back byte for byte (the layout is in IconTypes.h).

#include "catalogui/IconImage.h"

#include <QString>
#include <memory>
#include <vector>

class QIODevice;
class TAdvancedIcon;

// Owns its images; a 16-bit count, as in the file's header.
class TIconImageList {
public:
    int Count() const noexcept { return int(m_images.size()); }
    int Capacity() const noexcept { return m_capacity; }
    // Appends and answers the new count; EListError when the list already holds 65535 images.
    int Add(std::unique_ptr<TIconImage> image);
    // Frees the image at `index`; nothing outside the list.
    void Delete(int index);
    // Takes the image at `index` out of the list for the caller; nullptr outside the list.
    std::unique_ptr<TIconImage> DeleteImage(int index);
    // The image at 0..Count-1, else nullptr.
    TIconImage* GetIconImage(int index) const;
    void Clear();
    // Never below the count, never above 65535.
    void SetCapacity(int capacity);
    // Ascending by width, then bit count; the order of equal images is not defined.
    void SortByResolution();
    // Ascending by bit count, then width.
    void SortByColor();
    // Moves image `index` of the other icon's list to the end of this one.
    void AddFromIconImageList(TAdvancedIcon& icon, int index);

private:
    std::vector<std::unique_ptr<TIconImage>> m_images;
    int m_capacity = 0;
};

class TAdvancedIcon {
public:
    TIconImageList& Images() noexcept { return m_images; }
    const TIconImageList& Images() const noexcept { return m_images; }

    // A copy of every image of the other icon, after clearing.
    void Assign(const TAdvancedIcon& other);

    // Reads the 6-byte header: true with the count when the reserved word is 0 and the type is 1
    // (an icon); the capacity of the list becomes the count.
    bool LoadHeader(QIODevice& stream, int& count);
    // Clears, then reads an icon file from the device's position: false for a refused header;
    // EReadError for a corrupt file (the list then holds the images read before).
    bool LoadFromStream(QIODevice& stream);
    // The same from a file (EFOpenError when it cannot be opened).
    bool LoadFromFile(const QString& fileName);
    // Adds the images of the icon file "<folder>/<name>.ico" among the Qt resources (the list is
    // not cleared first). The name is a plain name: one with a separator or "..", or a file that is
    // not there, gives false.
    bool LoadFromResource(const QString& folder, const QString& name);
    bool LoadFromResourceName(const QString& folder, const QString& name) {
        return LoadFromResource(folder, name);
    }
    // The resource named by the number's decimal text.
    bool LoadFromResourceID(const QString& folder, int id);

    // Header, entries and data blocks at the device's position, data offsets counted from there;
    // nothing for an empty list.
    void SaveToStream(QIODevice& stream) const;
    // The same into a file, written only when there is something to write.
    void SaveToFile(const QString& fileName) const;
    QByteArray SaveToBytes() const;

    // The image nearest `size` (the larger of its width and height), the richest in colours among
    // equals; -1 for an empty icon.
    int BestImage(int size) const;

private:
    // Adds `count` images whose entries follow at the device's position.
    void ReadImages(QIODevice& stream, qint64 origin, int count);

    TIconImageList m_images;
};
