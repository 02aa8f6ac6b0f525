#pragma once
// The pictures of an image list as a list of icons captioned by their index. Dragging a picture
// onto another reports the move; the list itself changes nothing (its owner moves the picture and
// rebuilds).

#include <QListWidget>

class TCustomImageList;

class TImageListView : public QListWidget {
    Q_OBJECT
public:
    explicit TImageListView(QWidget* parent = nullptr);

    // One item per picture, captioned "0", "1", ...
    void Fill(const TCustomImageList& images);

Q_SIGNALS:
    // A picture was dropped; `to` is -1 over empty space.
    void ImageDropped(int from, int to);

protected:
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};
