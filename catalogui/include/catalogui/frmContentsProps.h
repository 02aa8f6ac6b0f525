#pragma once
// The dialog "Свойства приложения" of the catalog editor: the application-wide properties of a
// catalog, kept in the catalog and its root node (QzContents.h, QzContentsRoot.h).
//
//   caption field beside the icons   catalog caption
//   "Подпись:"                       catalog hint
//   "Файл справки:" (with a button)  catalog help file: a plain file name of the help folder
//   "Версия:" four spinners 0..255   the application version, the most significant byte first
//   "ID приложения:" (read-only)     the catalog ID as braced text
//   large and small icon             catalog icons 0 (32x32) and 1 (16x16)
//   "База данных:"                   the value of the root's parameter "pQzDB"
//   hidden toggle                    root Visible, inverted
//   editing-disabled toggle          the root's flag
//   tab "Параметры"                  the root's UserParams (TfraParamsEdit)
//   tab "Иконки"                     the root's image list, edited in a TQzImageListEx
//
// The dialog works on copies and writes back only when confirmed.

#include "catalogui/QzImageListEx.h"

#include <ctrlkit/QzSchemeForm.h>

#include <QStringList>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolButton;
class TCustomQzContents;
class TIconView;
class TImageListView;
class TQzButtonsPanel;
class TfraParamsEdit;

inline const QString RSNeedAppServerConnection =
    QStringLiteral("Данная операция требует подключения к Серверу приложений");
inline const QString RSUnsupportedFormat = QStringLiteral("Формат \"%s\" не поддерживается");
inline const QString RSHelpFileNotPlain =
    QStringLiteral("Файл справки задаётся именем файла в папке справки, без пути: \"%s\"");

class TfrmContentsProps : public TQzSchemeForm {
    Q_OBJECT
public:
    // Tabs, in order.
    enum TPage { pgParams, pgIcons };

    // Edits `contents`: false without a connection to the application server (after the error
    // message) or when cancelled. With `keepID` the ID is not written back; a non-empty caption
    // replaces the dialog's; with `lockToggleOff` the editing-disabled toggle is disabled.
    static bool Execute(TCustomQzContents* contents, bool keepID, const QString& caption, bool lockToggleOff);

    explicit TfrmContentsProps(QWidget* parent = nullptr);
    ~TfrmContentsProps() override;

    void ReadData(TCustomQzContents* contents, bool keepID);
    // EConvertError when the ID field holds no GUID and the ID is written.
    void WriteData();
    // Replaces the working image list by a copy of `images`.
    void SetImages(const TCustomImageList& images);
    TQzImageListEx& Images() const noexcept { return *m_images; }

    // "Сменить иконку...": asks for an icon file and loads it.
    void ChangeIcon();
    // A 16x16 icon replaces the small icon, any other size the large one. EReadError,
    // EFOpenError when the file holds no readable icon.
    void LoadIconFile(const QString& fileName);
    // The help-file button.
    void ChooseHelpFile();
    // "Добавить...": asks for pictures and inserts them at the selected image, or appends.
    void AddImages();
    // Inserts the pictures of the files at `index` (-1 appends), each by its extension: "ICO" one
    // image loaded at the cell size, "BMP" cut into cells, any other picture format cut into
    // cells; "EXE" and "DLL" are taken and give nothing. Another extension whose file is no
    // picture stops with EInvalidGraphic RSUnsupportedFormat; what was inserted before stays.
    void OpenFile(const QStringList& fileNames, int index);
    // "Удалить": every selected image.
    void DeleteImages();
    // Dropping image `from` onto image `to` moves it there; onto itself or empty space (-1) is
    // refused (false).
    bool DropImage(int from, int to);
    void RebuildIconList();

    QLineEdit* edCaption() const { return m_caption; }
    QLineEdit* edHint() const { return m_hint; }
    QLineEdit* edHelpFile() const { return m_helpFile; }
    QToolButton* btnHelpFile() const { return m_helpButton; }
    QSpinBox* seVersion(int part) const { return m_version[part]; }
    QLineEdit* edID() const { return m_id; }
    TIconView* imgLarge() const { return m_large; }
    TIconView* imgSmall() const { return m_small; }
    QPushButton* btnChangeIcon() const { return m_changeIcon; }
    QComboBox* cbDatabase() const { return m_database; }
    QToolButton* tbHidden() const { return m_hidden; }
    QToolButton* tbEditDisabled() const { return m_editDisabled; }
    QTabWidget* Pages() const { return m_pages; }
    TfraParamsEdit* ParamsFrame() const { return m_params; }
    QListWidget* lvImages() const;
    QPushButton* btnAddImage() const { return m_addImage; }
    QPushButton* btnDeleteImage() const { return m_deleteImage; }
    TQzButtonsPanel* ButtonsPanel() const { return m_buttons; }

    // On OK a help file that is not a plain name keeps the dialog open with RSHelpFileNotPlain.
    void done(int result) override;

private:
    void UpdateImageButtons();
    // The list's background colour, else the button face.
    QColor BackgroundColor() const;

    TCustomQzContents* m_contents = nullptr;
    bool m_keepID = false;
    TQzImageListEx* m_images; // a child of the dialog
    QString m_iconFolder;
    QString m_pictureFolder;

    QLineEdit* m_caption;
    QLineEdit* m_hint;
    QLineEdit* m_helpFile;
    QToolButton* m_helpButton;
    QSpinBox* m_version[4];
    QLineEdit* m_id;
    TIconView* m_large;
    TIconView* m_small;
    QPushButton* m_changeIcon;
    QComboBox* m_database;
    QToolButton* m_hidden;
    QToolButton* m_editDisabled;
    QTabWidget* m_pages;
    TfraParamsEdit* m_params = nullptr;
    TImageListView* m_imageList;
    QPushButton* m_addImage;
    QPushButton* m_deleteImage;
    TQzButtonsPanel* m_buttons;
};
