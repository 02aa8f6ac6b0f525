#pragma once
// A property grid: rows of a caption and a value, some gathered under category rows,
// each value edited in place by an editor of the row's kind.
//
// The rows live in TQzInspectorModel, an item model of two columns (caption, value) whose
// category rows hold their rows as children; tests read and change it without a view.
// TQzInspector is the tree view that shows it and edits the value column: the focused row opens
// its editor while the inspector has the focus, and the editor writes back when it closes.
//
// What a value is, by row kind:
//   rkCheck   ValueChecked or ValueUnchecked ("True" and "False" unless set); shown as a check
//             box alone
//   rkImage   one of Values; the row and its drop-down list show the description at the same
//             place of Descriptions (the value where there is none), after the picture at that
//             place of Images when there is one
//   rkButton  text with edit buttons; a pressed button goes to OnEditButtonClick; with Values
//             the row shows the description of its value as an image row does (a key shown by
//             its name), while its editor keeps the value
//   rkMemo    text of several lines, edited in a memo dialog
//   rkMask    text typed through an edit mask (the platform's mask syntax, EditMaskToInputMask)
//   rkText    text typed as it stands; with Values, also picked from them in a drop-down list
//   others    text typed as it stands (digits only for spin rows, a number for calculator and
//             currency rows); date rows add a calendar button
// Graphic rows and category rows are not edited. Main thread only.

#include <variant/TObject.h>

#include <QAbstractItemModel>
#include <QImage>
#include <QStringList>
#include <QTreeView>
#include <functional>
#include <memory>
#include <vector>

enum class TQzRowKind {
    rkNone, // no row: what a row-class event answers to have a row left out
    rkCategory,
    rkText,
    rkSpin,
    rkCheck,
    rkCalc,
    rkCurrency,
    rkDate,
    rkTime,
    rkMemo,
    rkGraphic,
    rkButton,
    rkImage,
    rkMask
};

class TQzInspectorModel;

class TQzInspectorRow {
public:
    TQzInspectorRow(const TQzInspectorRow&) = delete;
    TQzInspectorRow& operator=(const TQzInspectorRow&) = delete;

    TQzRowKind Kind() const noexcept { return m_kind; }
    bool IsCategory() const noexcept { return m_kind == TQzRowKind::rkCategory; }
    // The name a form gives the row to find it again.
    const QString& Name() const noexcept { return m_name; }
    void SetName(const QString& name) { m_name = name; }
    const QString& Caption() const noexcept { return m_caption; }
    void SetCaption(const QString& caption);
    // The value as text (see the top of this file).
    const QString& Text() const noexcept { return m_text; }
    void SetText(const QString& text);
    // What the row shows: for an image row, and a button row with values, the description of its
    // value (the value itself when it is not among Values or has no description), for the others
    // the text.
    QString DisplayText() const;
    // Hidden rows stay in the model and are not shown.
    bool Visible() const noexcept { return m_visible; }
    void SetVisible(bool visible);
    // A value that cannot be edited.
    bool ReadOnly() const noexcept { return m_readOnly; }
    void SetReadOnly(bool readOnly);
    // The owner's object of the row (not owned).
    TObject* Tag() const noexcept { return m_tag; }
    void SetTag(TObject* tag) { m_tag = tag; }

    const QString& ValueChecked() const noexcept { return m_valueChecked; }
    void SetValueChecked(const QString& text) { m_valueChecked = text; }
    const QString& ValueUnchecked() const noexcept { return m_valueUnchecked; }
    void SetValueUnchecked(const QString& text) { m_valueUnchecked = text; }
    bool Checked() const { return m_text == m_valueChecked; }
    void SetChecked(bool checked) { SetText(checked ? m_valueChecked : m_valueUnchecked); }

    const QStringList& Values() const noexcept { return m_values; }
    void SetValues(const QStringList& values);
    const QStringList& Descriptions() const noexcept { return m_descriptions; }
    void SetDescriptions(const QStringList& descriptions);
    // Pictures of an image row, one per value at the same place (a null image: none): the row
    // and its drop-down list show the value's picture before its description.
    const std::vector<QImage>& Images() const noexcept { return m_images; }
    void SetImages(std::vector<QImage> images);
    // The picture of the current value; a null image when it has none.
    QImage ValueImage() const;
    // The row's height in pixels; 0: the inspector's usual height.
    int Height() const noexcept { return m_height; }
    void SetHeight(int height);

    // Edit buttons of a button row, each with its glyph (a null glyph shows "…"). A button row
    // starts with one button.
    int ButtonCount() const { return int(m_buttonGlyphs.size()); }
    const QImage& ButtonGlyph(int index) const { return m_buttonGlyphs.at(size_t(index)); }
    void AddButton(const QImage& glyph = QImage()) { m_buttonGlyphs.push_back(glyph); }
    // A button row whose text cannot be typed, only set by its buttons.
    bool HideEditCursor() const noexcept { return m_hideEditCursor; }
    void SetHideEditCursor(bool hide) { m_hideEditCursor = hide; }

    const QString& EditMask() const noexcept { return m_editMask; }
    void SetEditMask(const QString& mask) { m_editMask = mask; }

    // The category row the row is in; nullptr at the top level.
    TQzInspectorRow* Parent() const;
    int ChildCount() const { return int(m_children.size()); }
    TQzInspectorRow* Child(int index) const { return m_children.at(size_t(index)).get(); }
    // The position among the rows of the parent (or of the top level).
    int Index() const;

private:
    friend class TQzInspectorModel;
    TQzInspectorRow(TQzInspectorModel* model, TQzRowKind kind) : m_model(model), m_kind(kind) {}
    void Changed();

    TQzInspectorModel* m_model;
    TQzRowKind m_kind;
    TQzInspectorRow* m_parent = nullptr;
    std::vector<std::unique_ptr<TQzInspectorRow>> m_children;
    QString m_name;
    QString m_caption;
    QString m_text;
    bool m_visible = true;
    bool m_readOnly = false;
    TObject* m_tag = nullptr;
    QString m_valueChecked = QStringLiteral("True");
    QString m_valueUnchecked = QStringLiteral("False");
    QStringList m_values;
    QStringList m_descriptions;
    std::vector<QImage> m_images;
    int m_height = 0;
    std::vector<QImage> m_buttonGlyphs;
    bool m_hideEditCursor = false;
    QString m_editMask;
};

class TQzInspectorModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum TColumn { colCaption, colValue };
    // Data roles beyond Qt's: the row kind (an int) and whether the row is shown.
    enum TRole { RowKindRole = Qt::UserRole + 1, RowVisibleRole };

    explicit TQzInspectorModel(QObject* parent = nullptr);
    ~TQzInspectorModel() override;

    // A new last row of `parent` (nullptr: the top level).
    TQzInspectorRow* AddRow(TQzRowKind kind, TQzInspectorRow* parent = nullptr);
    // Moves the row to the end of the rows of `parent` (nullptr: the top level).
    void MoveRow(TQzInspectorRow* row, TQzInspectorRow* parent);
    void DeleteRow(TQzInspectorRow* row);
    void Clear();
    // Changes between BeginUpdate and the last EndUpdate reach views as one reset.
    void BeginUpdate();
    void EndUpdate();

    int Count() const { return m_root->ChildCount(); }
    TQzInspectorRow* Row(int index) const { return m_root->Child(index); }
    // Every row in display order: each category followed by its rows.
    std::vector<TQzInspectorRow*> AllRows() const;
    // The first row of that name, nullptr when none.
    TQzInspectorRow* FindRow(const QString& name) const;

    QModelIndex IndexOf(const TQzInspectorRow* row, int column = colCaption) const;
    TQzInspectorRow* RowOf(const QModelIndex& index) const;

    // A button of a button row was pressed: OnEditButtonClick(row, button index).
    void ButtonClick(TQzInspectorRow* row, int buttonIndex);
    std::function<void(TQzInspectorRow& row, int buttonIndex)> OnEditButtonClick;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    friend class TQzInspectorRow;
    void RowChanged(TQzInspectorRow* row);
    std::unique_ptr<TQzInspectorRow> Detach(TQzInspectorRow* row);

    std::unique_ptr<TQzInspectorRow> m_root;
    int m_updateCount = 0;
};

class TQzInspector : public QTreeView {
    Q_OBJECT
public:
    explicit TQzInspector(QWidget* parent = nullptr);
    ~TQzInspector() override;

    TQzInspectorModel& Model() const noexcept { return *m_model; }

    // The row of the focused line, nullptr when none.
    TQzInspectorRow* FocusedRow() const;
    virtual void SetFocusedRow(TQzInspectorRow* row);
    // Writes the value being edited into its row.
    void PostEditor();

    // The width of the caption column. It fits the widest caption of the rows (their indentation
    // included) whenever rows or captions change; SetDividerPos sets the least width it takes.
    int DividerPos() const;
    void SetDividerPos(int pos);
    void FitCaptionColumn();
    // Drawn without a frame.
    void SetFlat(bool flat);

Q_SIGNALS:
    void FocusedRowChanged(TQzInspectorRow* row);
    // The inspector received the focus.
    void Entered();

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void focusInEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Hidden rows hidden, and rows of their own height measured one by one.
    void SyncHiddenRows();
    void EditCurrentRow();

    TQzInspectorModel* m_model;
    int m_leastDivider = 0;
};

// The Qt input mask of a mask of the platform ("!99/99/0000;1;_": digits required where the
// platform writes 0 and optional where it writes 9, and so on); empty for an empty mask.
QString EditMaskToInputMask(const QString& editMask);
