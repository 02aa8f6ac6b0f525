/*
 * Edits the properties of one application's contents in a modal dialog: caption, icons, version,
 * database, user parameters and the image list of the root node. Execute runs the sequence the
 * code depends on: ReadData copies the contents into the controls and into a working image list,
 * the user edits, and WriteData copies everything back after mrOk, so a cancelled dialog leaves
 * the contents as they were. The picture commands change the working list m_images first and then
 * call RebuildIconList, which keeps the visible list and the delete button in step with it.
 */
#include "catalogui/frmContentsProps.h"

#include "IconView.h"
#include "ImageListView.h"

#include "catalogui/AdvancedIcon.h"
#include "catalogui/FilePrompt.h"
#include "catalogui/frDBIni.h"

#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <corelib/ConsoleSettings.h>
#include <corelib/Files.h>
#include <coreui/ModalResults.h>
#include <coreui/QzBtnsPnl.h>
#include <coreui/QzDialogs.h>
#include <ctrlkit/fraParamsEditUnit.h>
#include <dataclient/QzDBClient.h>
#include <variant/Guid.h>
#include <variant/SysUtils.h>

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Name of the root parameter that holds the database choice. ReadData looks it up, WriteData
// creates, updates or removes it.
const QString DatabaseParam = QStringLiteral("pQzDB");
const QString DatabaseParamCaption = QStringLiteral("База данных");
// Choosing this name is stored as the absence of the parameter, see WriteData.
const QString DefaultDatabase = QStringLiteral("QzDB");
constexpr int SmallIconSide = 16;
constexpr int LargeIconSide = 32;
// The version is one quint32 split into four bytes, one spin box for each.
constexpr int VersionParts = 4;
// Extensions taken even when no picture comes of them (modules hold pictures the system does not
// read here).
const QStringList AcceptedExtensions = {QStringLiteral("EXE"), QStringLiteral("DLL"), QStringLiteral("BMP"),
                                        QStringLiteral("ICO")};
// Pictures larger than this are not read: an image list holds small pictures.
constexpr qint64 MaxPictureFileSize = 16 * 1024 * 1024;
// Limit for either side, tested on the size the reader reports before the pixels are decoded, so a
// small file that unpacks into a huge picture is refused early.
constexpr int MaxPictureSide = 8192;

// Upper-case suffix after the last dot, so that callers can compare without regard to case:
// "a.b.ico" gives "ICO", a name without a dot gives an empty string.
QString Extension(const QString& fileName) {
    QString suffix = QFileInfo(fileName).suffix().toUpper();
    while (suffix.startsWith(u'.'))
        suffix.remove(0, 1);
    return suffix;
}

QToolButton* NewToggle(QWidget* parent, const char* name, const QString& hint) {
    auto* toggle = new QToolButton(parent);
    toggle->setObjectName(QLatin1String(name));
    toggle->setCheckable(true);
    toggle->setText(hint);
    toggle->setToolTip(hint);
    return toggle;
}

// A picture file as a 32-bit bitmap of its size on `background`; a null image when it cannot be
// read. A file too large to be a picture for a list raises EInvalidGraphic.
QImage ReadPicture(const QString& fileName, const QColor& background, const char* format = nullptr) {
    // A file that does not exist reports size 0, passes this test and ends as a null image below.
    if (QFileInfo(fileName).size() > MaxPictureFileSize)
        throw EInvalidGraphic(Format(QStringLiteral("Рисунок \"%s\" слишком велик"), {fileName}));
    QImageReader reader(fileName, format);
    // The reader returns an invalid size of -1 by -1 when it cannot tell the dimensions; that
    // passes the limit and leaves the decision to read().
    const QSize size = reader.size();
    if (size.width() > MaxPictureSide || size.height() > MaxPictureSide)
        throw EInvalidGraphic(Format(QStringLiteral("Рисунок \"%s\" слишком велик"), {fileName}));
    const QImage picture = reader.read();
    if (picture.isNull()) return {};
    QImage bitmap(picture.size(), QImage::Format_ARGB32);
    // The fill comes before the drawing so that transparent and half-transparent pixels blend with
    // the background instead of with uninitialised memory.
    bitmap.fill(background);
    QPainter painter(&bitmap);
    painter.drawImage(0, 0, picture);
    return bitmap;
}

} // namespace

// Builds the controls with no contents attached yet; ReadData must run before WriteData can. The
// working list starts at 16 by 16 and takes the real picture size from ReadData or SetImages.
TfrmContentsProps::TfrmContentsProps(QWidget* parent)
    : TQzSchemeForm(parent), m_images(new TQzImageListEx(this, SmallIconSide, SmallIconSide)),
      m_pages(new QTabWidget(this)), m_buttons(new TQzButtonsPanel(this)) {
    setObjectName(QStringLiteral("frmContentsProps"));
    SetCaption(QStringLiteral("Свойства приложения"));
    resize(480, 520);

    // Icons and caption.
    m_large = new TIconView(LargeIconSide, this);
    m_large->setObjectName(QStringLiteral("imgLarge"));
    m_small = new TIconView(SmallIconSide, this);
    m_small->setObjectName(QStringLiteral("imgSmall"));
    m_caption = new QLineEdit(this);
    m_caption->setObjectName(QStringLiteral("edCaption"));
    m_changeIcon = new QPushButton(QStringLiteral("Сменить иконку..."), this);
    m_changeIcon->setObjectName(QStringLiteral("btnChangeIcon"));
    auto* top = new QHBoxLayout;
    top->addWidget(m_large);
    top->addWidget(m_small, 0, Qt::AlignBottom);
    top->addWidget(m_caption, 1);
    top->addWidget(m_changeIcon);

    auto* fields = new QFormLayout;
    m_hint = new QLineEdit(this);
    m_hint->setObjectName(QStringLiteral("edHint"));
    fields->addRow(QStringLiteral("Подпись:"), m_hint);
    m_helpFile = new QLineEdit(this);
    m_helpFile->setObjectName(QStringLiteral("edHelpFile"));
    m_helpButton = new QToolButton(this);
    m_helpButton->setObjectName(QStringLiteral("btnHelpFile"));
    m_helpButton->setText(QStringLiteral("…"));
    auto* helpRow = new QHBoxLayout;
    helpRow->addWidget(m_helpFile, 1);
    helpRow->addWidget(m_helpButton);
    fields->addRow(QStringLiteral("Файл справки:"), helpRow);
    auto* versionRow = new QHBoxLayout;
    for (int part = 0; part < VersionParts; ++part) {
        m_version[part] = new QSpinBox(this);
        m_version[part]->setObjectName(QStringLiteral("seVersion%1").arg(part + 1));
        // One byte of the packed version; a wider range would spill into the neighbouring part
        // when WriteData shifts the values together.
        m_version[part]->setRange(0, 255);
        versionRow->addWidget(m_version[part]);
    }
    versionRow->addStretch(1);
    fields->addRow(QStringLiteral("Версия:"), versionRow);
    m_id = new QLineEdit(this);
    m_id->setObjectName(QStringLiteral("edID"));
    // Shown for information, yet WriteData parses this text back into a GUID unless the ID is to
    // be kept.
    m_id->setReadOnly(true);
    fields->addRow(QStringLiteral("ID приложения:"), m_id);
    m_database = new QComboBox(this);
    m_database->setObjectName(QStringLiteral("cbDatabase"));
    // Editable, so a database missing from the ini sections can be typed, and setCurrentText in
    // ReadData can show a name that is not in the list.
    m_database->setEditable(true);
    fields->addRow(QStringLiteral("База данных:"), m_database);

    // "Параметры": the frame is made over the root's parameters by ReadData.
    auto* paramsPage = new QWidget(m_pages);
    // The page needs its layout already here, because ReadData adds the parameters frame through
    // layout().
    paramsPage->setLayout(new QVBoxLayout);
    paramsPage->layout()->setContentsMargins(0, 0, 0, 0);
    m_pages->addTab(paramsPage, QStringLiteral("Параметры"));

    // "Иконки"
    auto* iconsPage = new QWidget(m_pages);
    auto* iconsLayout = new QVBoxLayout(iconsPage);
    m_imageList = new TImageListView(iconsPage);
    m_imageList->setObjectName(QStringLiteral("lvImages"));
    iconsLayout->addWidget(m_imageList, 1);
    auto* imageButtons = new QHBoxLayout;
    m_addImage = new QPushButton(QStringLiteral("Добавить..."), iconsPage);
    m_addImage->setObjectName(QStringLiteral("btnAddImage"));
    m_deleteImage = new QPushButton(QStringLiteral("Удалить"), iconsPage);
    m_deleteImage->setObjectName(QStringLiteral("btnDeleteImage"));
    imageButtons->addWidget(m_addImage);
    imageButtons->addWidget(m_deleteImage);
    imageButtons->addStretch(1);
    iconsLayout->addLayout(imageButtons);
    m_pages->addTab(iconsPage, QStringLiteral("Иконки"));

    // The button bar: the two toggles of the root, then OK and Cancel.
    m_hidden = NewToggle(this, "tbHidden", QStringLiteral("Скрыть приложение в Содержании"));
    m_editDisabled = NewToggle(this, "tbEditDisabled", QStringLiteral("Запретить редактирование приложения"));
    m_buttons->CreateButtons({btOk, btCancel}, btOk);
    auto* bar = new QHBoxLayout;
    bar->addWidget(m_hidden);
    bar->addWidget(m_editDisabled);
    bar->addWidget(m_buttons, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(fields);
    layout->addWidget(m_pages, 1);
    layout->addLayout(bar);
    m_pages->setCurrentIndex(pgParams);

    QStringList databases;
    TQzDBIniFile().ReadServerSections(databases);
    m_database->addItems(databases);
    // The list is still empty here; the call is made for the initial state of the delete button,
    // which has no selection to work on.
    RebuildIconList();

    connect(m_changeIcon, &QPushButton::clicked, this, [this] { ChangeIcon(); });
    // Both pictures lead to the same command: the width of the chosen icon, not the picture
    // clicked, decides which of the two is replaced.
    connect(m_large, &TIconView::DoubleClicked, this, [this] { ChangeIcon(); });
    connect(m_small, &TIconView::Clicked, this, [this] { ChangeIcon(); });
    connect(m_helpButton, &QToolButton::clicked, this, [this] { ChooseHelpFile(); });
    connect(m_addImage, &QPushButton::clicked, this, [this] { AddImages(); });
    connect(m_deleteImage, &QPushButton::clicked, this, [this] { DeleteImages(); });
    connect(m_imageList, &QListWidget::itemSelectionChanged, this, [this] { UpdateImageButtons(); });
    connect(m_imageList, &TImageListView::ImageDropped, this,
            [this](int from, int to) { DropImage(from, to); });
}

TfrmContentsProps::~TfrmContentsProps() = default;

QListWidget* TfrmContentsProps::lvImages() const {
    return m_imageList;
}

// Returns true when the user confirmed and the contents were written, false on cancel or without a
// server connection. With keepID the contents keep their present ID; a non-empty caption replaces
// the default title.
bool TfrmContentsProps::Execute(TCustomQzContents* contents, bool keepID, const QString& caption,
                                bool lockToggleOff) {
    if (!IsGlobalAppServerConnected()) {
        ErrorMsg(RSNeedAppServerConnection);
        return false;
    }
    TfrmContentsProps dialog;
    dialog.ReadData(contents, keepID);
    if (!caption.isEmpty()) dialog.SetCaption(caption);
    // Disabling the toggle stops the user from changing it, but its state still comes from the
    // root and is written back by WriteData.
    dialog.m_editDisabled->setEnabled(!lockToggleOff);
    if (dialog.ShowModal() != mrOk) return false;
    dialog.WriteData();
    return true;
}

// Keeps a plain pointer to the contents for WriteData, so the contents must outlive the dialog's
// use of them. The root node is used without a null test.
void TfrmContentsProps::ReadData(TCustomQzContents* contents, bool keepID) {
    m_contents = contents;
    m_keepID = keepID;
    TQzContentsRootNode* root = contents->GetRootNode();
    m_caption->setText(contents->GetCaption());
    m_hint->setText(contents->GetHint());
    m_helpFile->setText(contents->GetHelpFile());
    const quint32 version = contents->GetAppVersion();
    for (int part = 0; part < VersionParts; ++part)
        m_version[part]->setValue(int((version >> (8 * (VersionParts - 1 - part))) & 0xFF));
    m_id->setText(GUIDToString(contents->GetID()));
    // Icon 0 is the large one and 1 the small one. Empty bytes are not passed on, so the view
    // keeps what it had.
    if (!contents->GetIcon(0).isEmpty()) m_large->SetBytes(contents->GetIcon(0));
    if (!contents->GetIcon(1).isEmpty()) m_small->SetBytes(contents->GetIcon(1));
    // The toggle means hidden, the node stores visible, hence the negation here and again in
    // WriteData.
    m_hidden->setChecked(!root->Visible());
    // A nonzero flag of whatever value shows as checked; WriteData stores the checked state as 1.
    m_editDisabled->setChecked(root->GetFlag() != 0);

    // The pictures go into the dialog's own list, so adding, deleting and moving do not reach the
    // root before OK. Its width and height also become the size that OpenFile cuts or scales new
    // pictures to.
    const TContentsImageList& images = *root->GetImages();
    m_images->SetSize(images.Width(), images.Height());
    m_images->Clear();
    for (int i = 0; i < images.Count(); ++i)
        m_images->Add(images.Image(i));
    RebuildIconList();

    // A second ReadData replaces the frame of the first. Deleting the widget also takes it out of
    // its parent and layout, so frames do not pile up on the page.
    delete m_params;
    m_params = TfraParamsEdit::CreateParamsFrame(m_pages->widget(pgParams), *root->UserParams());
    m_pages->widget(pgParams)->layout()->addWidget(m_params);
    // A missing parameter and an empty or null value both show as empty text, which WriteData
    // treats like the default database.
    if (const TQzParam* database = root->Params()->FindParam(DatabaseParam))
        m_database->setCurrentText(database->Value().IsEmptyOrNull() ? QString()
                                                                     : VarToStr(database->Value()));
    else
        m_database->setCurrentText(QString());
}

// The reverse of ReadData, on the contents remembered there. Called without a preceding ReadData
// it would have no contents to write to.
void TfrmContentsProps::WriteData() {
    TCustomQzContents* contents = m_contents;
    TQzContentsRootNode* root = contents->GetRootNode();
    contents->SetCaption(m_caption->text());
    contents->SetHint(m_hint->text());
    contents->SetHelpFile(m_helpFile->text());
    contents->SetIcon(0, m_large->Bytes());
    contents->SetIcon(1, m_small->Bytes());
    quint32 version = 0;
    // Shifts the sum left by a byte before adding the next part, so the first box ends up highest:
    // 1, 2, 3, 4 grows from 0x01 to 0x0102, 0x010203 and 0x01020304.
    for (int part = 0; part < VersionParts; ++part)
        version = (version << 8) | quint32(m_version[part]->value());
    contents->SetAppVersion(version);
    if (!m_keepID) contents->SetID(StringToGUID(m_id->text()));
    root->SetVisible(!m_hidden->isChecked());
    root->SetFlag(m_editDisabled->isChecked() ? 1 : 0);

    // The root's list is emptied and refilled in the order of the working list, so a picture's
    // index in the dialog becomes its index in the root.
    TContentsImageList& images = *root->GetImages();
    images.SetWidth(m_images->Width());
    images.SetHeight(m_images->Height());
    images.Clear();
    for (int i = 0; i < m_images->Count(); ++i)
        images.Add(m_images->Image(i));
    if (m_params) root->UserParams()->Assign(m_params->Params());

    const QString database = m_database->currentText();
    TQzParams& params = *root->Params();
    // Empty text or the default name in any letter case ("qzdb" too) removes the parameter;
    // another name, "Sales" for instance, is stored.
    if (!database.isEmpty() && database.compare(DefaultDatabase, Qt::CaseInsensitive) != 0) {
        TQzParam* param = params.FindParam(DatabaseParam);
        // An existing parameter is reused and gets a new value; creating without this lookup would
        // add a second one of the same name.
        if (!param)
            param = params.CreateParamEx(TFieldType::ftString, DatabaseParam, DatabaseParamCaption, QString(),
                                         0, TParamType::ptInput);
        param->SetValue(database);
    } else if (TQzParam* param = params.FindParam(DatabaseParam)) {
        params.RemoveParam(param);
    }
}

// Replaces the working list, including its picture size. The root is unaffected until WriteData.
void TfrmContentsProps::SetImages(const TCustomImageList& images) {
    m_images->SetSize(images.Width(), images.Height());
    m_images->Clear();
    for (int i = 0; i < images.Count(); ++i)
        m_images->Add(images.Image(i));
    RebuildIconList();
}

// Refuses OK while the help file field holds something other than a plain file name. Other
// results, and an empty field, go straight to the base class. On refusal the base done() is not
// reached, so the dialog stays open with the focus on the field.
void TfrmContentsProps::done(int result) {
    if (result == mrOk && !m_helpFile->text().isEmpty() && !IsPlainFileName(m_helpFile->text())) {
        ErrorMsgFmt(RSHelpFileNotPlain, {m_helpFile->text()});
        SetModalResult(mrNone);
        m_helpFile->setFocus();
        return;
    }
    TQzSchemeForm::done(result);
}

// Icons -------------------------------------------------------------------------------------------

void TfrmContentsProps::ChangeIcon() {
    // Offers one file, starting in the folder of the last icon loaded.
    const QStringList files =
        PromptOpenFiles(this, {QString(), QStringLiteral("Значки (*.ico)"), m_iconFolder, false});
    if (files.isEmpty()) return;
    // This runs from a Qt signal, and exceptions must not pass through the event loop, so a bad
    // file ends as a message here.
    try {
        LoadIconFile(files.front());
    } catch (const Exception& e) {
        ErrorMsg(e.Message());
    }
}

// Width decides the target: exactly 16 pixels replaces the small icon, any other width the large
// one. Exceptions from loading go to the caller.
void TfrmContentsProps::LoadIconFile(const QString& fileName) {
    THiResIcon icon;
    icon.LoadFromFile(fileName);
    (icon.GetWidth() == SmallIconSide ? m_small : m_large)->LoadFromIcon(icon);
    // Reached after a successful load, so a file that raised an exception does not change the
    // starting folder.
    m_iconFolder = QFileInfo(fileName).absolutePath();
}

void TfrmContentsProps::ChooseHelpFile() {
    // The prompt starts in the common help folder, with the present file name appended if it is a
    // plain one; a name with a path would make no sense after that folder.
    QString start = DeskClientSettings().GetCommonFullPath(int(TDeskValue::HelpDir));
    if (!m_helpFile->text().isEmpty() && IsPlainFileName(m_helpFile->text())) start += m_helpFile->text();
    const QStringList files =
        PromptOpenFiles(this, {QString(), QStringLiteral("Файлы справки (*.html *.htm *.chm *.hlp)"), start, false});
    // The folder is dropped, as done() accepts a plain name and nothing else.
    if (!files.isEmpty()) m_helpFile->setText(QFileInfo(files.front()).fileName());
}

// The image list ----------------------------------------------------------------------------------

void TfrmContentsProps::RebuildIconList() {
    // To be called after a change to m_images, since the view shows what Fill last gave it. The
    // button is refreshed directly as well, without relying on a selection signal during the
    // refill.
    m_imageList->Fill(*m_images);
    UpdateImageButtons();
}

void TfrmContentsProps::UpdateImageButtons() {
    m_deleteImage->setEnabled(!m_imageList->selectedItems().isEmpty());
}

// The colour that transparent parts of new pictures are painted on. A list without a colour of its
// own (clNone or clDefault) uses the button face.
QColor TfrmContentsProps::BackgroundColor() const {
    const TColor color = m_images->BkColor();
    return ColorToQColor(color != clNone && color != clDefault ? color : clBtnFace);
}

void TfrmContentsProps::AddImages() {
    const QStringList files = PromptOpenFiles(
        this,
        {QString(), QStringLiteral("Рисунки (*.bmp *.ico *.png *.jpg *.jpeg *.gif *.svg);;Все файлы (*)"),
         m_pictureFolder, true});
    if (files.isEmpty()) return;
    const QList<QListWidgetItem*> selected = m_imageList->selectedItems();
    // New pictures go in at the row of the first selected item; -1 stands for no selection.
    const int index = selected.isEmpty() ? -1 : m_imageList->row(selected.front());
    try {
        OpenFile(files, index);
    } catch (const Exception& e) {
        ErrorMsg(e.Message());
    }
    // Needed after a failure too: pictures inserted before the failing file remain in m_images and
    // must appear in the view.
    RebuildIconList();
}

// Inserts the files in the given order and stops with an exception at the first one that fails,
// keeping those already inserted. A negative index stays negative for the whole run.
void TfrmContentsProps::OpenFile(const QStringList& fileNames, int index) {
    if (fileNames.isEmpty()) return;
    m_pictureFolder = QFileInfo(fileNames.front()).absolutePath();
    const int width = m_images->Width();
    const int height = m_images->Height();
    const QColor background = BackgroundColor();
    // Moves the insertion point past what was just inserted, otherwise later files would land
    // before earlier ones. At index 2, a bitmap that yields three pictures sends the next file to
    // index 5.
    const auto advance = [&index](int inserted) {
        if (index >= 0) index += inserted;
    };
    for (const QString& fileName : fileNames) {
        const QString extension = Extension(fileName);
        if (extension == QLatin1String("ICO")) {
            TAdvancedIcon icon;
            if (!icon.LoadFromFile(fileName) || icon.Images().Count() == 0)
                throw EInvalidGraphic(Format(QStringLiteral("Файл \"%s\" не является иконкой"), {fileName}));
            // Asks for the image that suits the larger side of the list's pictures, so that as
            // little as possible is left to scaling.
            QImage picture = icon.Images().GetIconImage(icon.BestImage(std::max(width, height)))->GetHandle();
            if (picture.isNull())
                throw EInvalidGraphic(Format(QStringLiteral("Файл \"%s\" не является иконкой"), {fileName}));
            // The result must fill the cell exactly, so proportions are given up: a 48 by 48 image
            // becomes 16 by 16, and a 48 by 32 one does too.
            if (picture.size() != QSize(width, height))
                picture = picture.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            QImage bitmap(width, height, QImage::Format_ARGB32);
            bitmap.fill(background);
            {
                // The inner block ends the painter before the bitmap's pixels are read and handed
                // on.
                QPainter painter(&bitmap);
                painter.drawImage(0, 0, picture);
            }
            // The bottom left pixel supplies the mask colour. Where the icon is transparent in
            // that corner, this is the background painted above.
            m_images->InsertMasked(index, bitmap, bitmap.pixelColor(0, height - 1));
            advance(1);
        } else if (extension == QLatin1String("BMP")) {
            // A file named BMP has to yield a picture; unlike the branch below, no null image gets
            // past this one.
            const QImage bitmap = ReadPicture(fileName, background, "BMP");
            if (bitmap.isNull())
                throw EInvalidGraphic(Format(QStringLiteral("Рисунок \"%s\" не читается"), {fileName}));
            advance(m_images->InsertBitmaps(index, bitmap, width, height));
        } else {
            const QImage bitmap = ReadPicture(fileName, background);
            // The extension matters just when reading failed: an unreadable TXT raises an
            // exception, an unreadable EXE or DLL continues with a null image.
            if (!AcceptedExtensions.contains(extension) && bitmap.isNull())
                throw EInvalidGraphic(Format(RSUnsupportedFormat, {extension}));
            advance(m_images->InsertBitmaps(index, bitmap, width, height));
        }
    }
}

void TfrmContentsProps::DeleteImages() {
    std::vector<int> rows;
    for (const QListWidgetItem* item : m_imageList->selectedItems())
        rows.push_back(m_imageList->row(item));
    // Sorting through reverse iterators gives descending order. Deleting rows 1 and 3 starts with
    // 3, so row 1 still means the same picture; the other way round, the old row 3 would have
    // moved to 2.
    std::sort(rows.rbegin(), rows.rend());
    for (int row : rows)
        m_images->Delete(row);
    RebuildIconList();
}

// Returns false and changes nothing when an index is out of range or the picture is dropped on
// itself.
bool TfrmContentsProps::DropImage(int from, int to) {
    if (from < 0 || to < 0 || from == to || from >= m_images->Count() || to >= m_images->Count())
        return false;
    m_images->Move(from, to);
    RebuildIconList();
    // The view has been refilled, so the moved picture is selected again at its new row.
    m_imageList->setCurrentRow(to);
    return true;
}
