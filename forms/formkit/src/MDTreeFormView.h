#pragma once
// The record form view beside the tree. Unlike the browser's view, the controls stand at fixed
// places in a border-less scroll box "MDTreeBrowserFormScroll":
//   pages     only when the columns name pages: a page control "Fields" in the scroll box, one
//             tab "tshFields<i>" per page (border 3, its own scroll box); without page names the
//             controls go straight into the scroll box and there is no page control, so linked
//             pages meant for the form view are not shown
//   a column  from top 8: a label (caption + ":") at left 8, except for check boxes and a memo
//             alone on its page; the editor at the label column's width (the widest caption of
//             the shown columns that are not check boxes, plus 14)
//   width     a string field: as many "W" as its size plus the editor's buttons, at most the
//             box's width less the label column and 8; a column Width above 0: that many "W";
//             Width -1: the editor reaches the right edge (less 8) and follows the box
//   next top  one row step ("H" height plus 16), or the editor's height plus 8 after a memo or
//             a picture
// In the grid-only view style there are no controls: a page control fills the view and holds
// the linked pages.

#include <formrun/DocFormView.h>

#include <vector>

class QLabel;
class QScrollArea;

inline const QString MDTreeFormScrollName = QStringLiteral("MDTreeBrowserFormScroll");
inline const QString MDTreeGridOnlyPagesName = QStringLiteral("pgcFormView");

class TMDTreeFormView : public TDocFormView {
    Q_OBJECT
public:
    TMDTreeFormView(const TMDTableNode& node, IDocFormOwner* owner, QWidget* parent, TDataSource* source);

    void ReCreateFormControls(TMDTableNodeViewStyle viewStyle, int& height) override;
    QScrollArea* ScrollBox() const noexcept { return m_scroll; }
    int LabelColumnWidth() const noexcept { return m_labelWidth; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TPlaced {
        QWidget* Editor = nullptr;
        int Top = 0;
        int Width = 0;            // wanted width; 0: the editor's own
        bool StringWidth = false; // capped by the box's width
        bool Anchored = false;    // Width -1: up to the right edge
        bool FillsPage = false;
    };
    struct TPlacedPage {
        QWidget* Box = nullptr;
        std::vector<TPlaced> Controls;
    };
    // Builds the controls of one page in `box`; the content height is returned.
    int BuildPage(const TDocFormPagePlan& page, QWidget* box);
    void Arrange(TPlacedPage& page);

    QScrollArea* m_scroll = nullptr;
    int m_labelWidth = 0;
    int m_rowStep = 0;
    std::vector<TPlacedPage> m_placed;
};
