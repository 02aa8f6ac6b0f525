/*
 * Writes a catalog out as a folder of linked HTML pages: a start page, a list page for each node
 * kind that has nodes, a page per listed node, and further pages for table columns and scenario
 * steps. Execute() wraps Run(), which calls Prepare() first, since every page starts as a copy of
 * the template loaded there. Small helpers return HTML fragments, the Process methods join them
 * into a body, and the body takes the place of %BODY% in a page whose other placeholders are
 * already filled. MakeFolder, WriteFile and WriteImage do all the writing and note what they newly
 * created, so that Undo() can remove it after a failure.
 */
#include "HTMLDoc.h"

#include "HtmlText.h"
#include "QueryFields.h"

#include <catalog/MDTrees.h>
#include <catalog/QzActTree.h>
#include <catalog/QzContentNodes.h>
#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <catalog/QzReportTree.h>
#include <corelib/ConsoleActions.h>
#include <corelib/QzParams.h>
#include <corelib/QzPvdCol.h>
#include <corelib/ConsoleIntf.h>
#include <corelib/QzActTreeIntf.h>
#include <coreui/ImgList.h>
#include <coreui/QzClassesEx.h>
#include <variant/Exceptions.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLoggingCategory>
#include <map>

Q_LOGGING_CATEGORY(lcHtmlDoc, "vorna.catalogedit.htmldoc")

namespace {

// Ends in a slash because Resource() puts the file name straight after it.
const QString ResourceFolder = QStringLiteral(":/catalogedit/htmldoc/");
// Each name serves twice, as the resource to read and as the file to write under Images, both with
// ".gif" added. YES and NO are the two that YesNoImage links to.
const QStringList NavigationImages{QStringLiteral("GOINDEX"), QStringLiteral("GOPREV"), QStringLiteral("GONEXT"),
                                   QStringLiteral("NO"), QStringLiteral("YES")};
// Plain text without markup characters, so some callers put it into HTML directly and others pass
// it through HText first.
const QString NotDefined = QStringLiteral("(не определено)");

// Returns the whole resource. A missing one is raised as EReadError and not as a write failure, so
// the user is not told to check the output folder for it.
QByteArray Resource(const QString& name) {
    QFile file(ResourceFolder + name);
    if (!file.open(QIODevice::ReadOnly))
        throw EReadError(QStringLiteral("Нет ресурса документации \"%1\"").arg(name));
    return file.readAll();
}

// A file or folder that could not be written: the details go to the log, the user reads
// what the run says of the whole folder.
[[noreturn]] void CannotWrite(const QString& path, const QString& reason) {
    qCWarning(lcHtmlDoc, "Не удается записать \"%s\": %s", qUtf8Printable(path), qUtf8Printable(reason));
    // Execute() catches this type and replaces its text with one about the whole folder, so the
    // exact reason is kept only in the log line above.
    throw EWriteError(reason);
}

// --- Building blocks ---

QString GetHeader(const QString& caption) {
    return QStringLiteral("<p class=\"Header1\">") + HTextLine(caption) + QStringLiteral("</p>\r\n");
}

// An empty text is replaced by def, and an empty def leaves an empty paragraph under the heading.
// Both go through HText, so pass plain text here, never ready HTML. A text of blanks counts as
// text, since nothing is trimmed.
QString GetHeadedText(const QString& caption, const QString& text, const QString& def) {
    return GetHeader(caption) + QStringLiteral("<p class=\"Base\">") + (text.isEmpty() ? HText(def) : HText(text)) +
           QStringLiteral("</p>\r\n");
}

// The name is plain text but the value is inserted as it stands. Callers must convert plain values
// with HText or HTextLine themselves; that is what lets links and "&nbsp;" be passed as values.
QString FormatSimpleRow(const QString& name, const QString& value) {
    return QStringLiteral("<tr><td><p class=\"Base2\">") + HTextLine(name) +
           QStringLiteral("</p></td><td><p class=\"Base2\">") + value + QStringLiteral("</p></td></tr>\r\n");
}

QString EmptyBase() {
    return QStringLiteral("<p class=\"Base\"></p>\r\n");
}

// Widths belong to headers by position, and a missing or empty one leaves the attribute out: with
// widths 30%, 1% and an empty string, the third header gets none. Headers are inserted as HTML,
// which is why callers may write "&nbsp;" in them. The table stays open until TableEnd().
QString TableStart(const QStringList& headers, const QStringList& widths = {}) {
    QString html = QStringLiteral("<table class=\"dtArg\" cellspacing=\"0\"><tr>");
    for (int i = 0; i < headers.size(); ++i) {
        const QString width = i < widths.size() && !widths.at(i).isEmpty()
                                  ? QStringLiteral(" width=\"%1\"").arg(widths.at(i))
                                  : QString();
        // Both values go into one arg() call, which fills the two places at once, so a "%1" or
        // "%2" inside a header is not taken for a placeholder.
        html += QStringLiteral("<th%1><p class=\"Base2\"><b>%2</b></p></th>").arg(width, headers.at(i));
    }
    return html + QStringLiteral("</tr>\r\n");
}

QString TableEnd() {
    return QStringLiteral("</table>\r\n");
}

// The content is ready HTML, and the caller converts plain text before the call. Attributes come
// without a leading blank, which is added here only when there are any, so a plain cell stays
// "<td>".
QString Cell(const QString& html, const QString& attributes = QString()) {
    return QStringLiteral("<td%1><p class=\"Base2\">%2</p></td>").arg(attributes.isEmpty() ? QString() : u' ' + attributes, html);
}

} // namespace

// --- The generator ---

// The pages' resources live in a static part of the package: made known before the first use.
static void InitHtmlDocResources() {
    // Q_INIT_RESOURCE cannot be used inside a namespace, so this function has to stay outside the
    // unnamed namespaces of this file.
    Q_INIT_RESOURCE(HTMLDoc);
}

// Nothing is written to disk here. A blank folder name is refused at once, outside Execute(), so
// this message reaches the caller as it is and is not replaced by the general one.
THTMLDoc::THTMLDoc(TCustomQzContents& catalog, const QString& folder)
    : m_catalog(catalog), m_holder(std::make_unique<TNodesHolder>(catalog)) {
    InitHtmlDocResources();
    if (folder.trimmed().isEmpty())
        throw EWriteError(QStringLiteral("Не выбрана папка для HTML-документации."));
    // The path is made absolute once, so a later change of the current directory does not move the
    // output. The trailing slash lets every relative page name be appended directly.
    m_folder = QDir(folder).absolutePath() + u'/';
    // Only the name lines are kept, and the items are dropped after the call. Without a dictionary
    // list m_dictionaries stays empty and GetDictText shows the bare ID.
    if (const auto& dictionaries = DictionaryList()) {
        TDictionaryItems items;
        dictionaries->GetDictionaryNames(m_dictionaries, items);
    }
}

THTMLDoc::~THTMLDoc() = default;

// Creates everything the pages refer to: the kind folders, the style sheet and the pictures. It
// must run before any page is built, because it also sets m_template and m_imageOffset. A folder
// is made for each name in cNodeFileNames, even for a kind that turns out to have no nodes.
void THTMLDoc::Prepare() {
    for (const QString& word : cNodeFileNames) {
        MakeFolder(m_folder + word + u's');
        // Noted without the output folder in front, in the same form WritePage uses for its
        // lookup, so the first page in this folder does not make it again.
        m_madeFolders.insert(word + u's');
    }
    MakeFolder(m_folder + QStringLiteral("Images"));
    m_template = QString::fromUtf8(Resource(QStringLiteral("Template.html")));
    // The placeholders in one spelling, so that every page replaces them exactly.
    for (const char* name : {"%LEVEL_DEPTH%", "%TITLE%", "%HEAD1%", "%HEAD2%", "%PREVTOPIC%", "%INDEXTOPIC%",
                             "%NEXTTOPIC%", "%BODY%"})
        m_template.replace(QLatin1String(name), QLatin1String(name), Qt::CaseInsensitive);
    WriteFile(m_folder + HTMLDocStyleSheet, Resource(HTMLDocStyleSheet));
    for (const QString& name : NavigationImages)
        WriteFile(m_folder + QStringLiteral("Images/") + name + QStringLiteral(".gif"),
                  Resource(name + QStringLiteral(".gif")));
    // The number in the file name is the picture's place in the list. ProcessActionNode builds the
    // same names from ActionImageIndex, so the numbering must not change on one side only.
    if (const auto services = ActionNodeServices)
        if (TCustomImageList* images = services->GetImageList())
            for (int i = 0; i < images->Count(); ++i)
                WriteImage(images->Image(i), m_folder + QStringLiteral("Images/ActionType%1.bmp").arg(i));
    TCustomImageList nodeImages;
    // The returned offset is kept for GetNodeImgFile, which adds it to a node's document type
    // index. It has to be known before the reports are processed, since their rows and pages show
    // these pictures.
    m_imageOffset = AddDocTypeImages(nodeImages, true, false);
    for (int i = 0; i < nodeImages.Count(); ++i)
        WriteImage(nodeImages.Image(i), m_folder + QStringLiteral("Images/NodeType%1.bmp").arg(i));
}

// Makes a folder with all its missing parents. If D exists and D/out/Images is asked for, the
// missing list becomes D/out, D/out/Images. For a folder that is already there the list stays
// empty, so Undo() will not touch it.
void THTMLDoc::MakeFolder(const QString& path) {
    // The folders that are not there yet, outermost first, so that an undone run removes them.
    QStringList missing;
    // cleanPath drops a trailing slash and doubled separators, so that each step up really removes
    // one folder name.
    for (QString up = QDir::cleanPath(path); !up.isEmpty() && !QFileInfo::exists(up);) {
        missing.prepend(up);
        const QString parent = QFileInfo(up).path();
        // The parent of a root is the root itself. Without this exit the loop would never end on a
        // drive or root that does not exist.
        if (parent == up) break;
        up = parent;
    }
    if (!QDir().mkpath(path)) CannotWrite(path, QStringLiteral("папка не создана"));
    // Parents stand before their children in this list, and Undo() depends on that when it walks
    // it backwards.
    m_createdFolders << missing;
}

// Replaces the file's whole content. Only a file that was not there before is noted for Undo(), so
// a page left by an earlier run is overwritten but never deleted.
void THTMLDoc::WriteFile(const QString& path, const QByteArray& bytes) {
    // Has to be asked before open(), which creates the file and would make every file look like an
    // old one.
    const bool existed = QFileInfo::exists(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) CannotWrite(path, file.errorString());
    // Noted as soon as the file exists and before any byte is written, so that a file cut short by
    // a full disk is removed as well.
    if (!existed) m_createdFiles << path;
    // write() may only fill the buffer. The explicit flush brings a disk error out here, where it
    // can be reported; when the file closes in its destructor it would go unnoticed.
    if (file.write(bytes) != bytes.size() || !file.flush()) CannotWrite(path, file.errorString());
}

void THTMLDoc::WriteImage(const QImage& image, const QString& path) {
    const bool existed = QFileInfo::exists(path);
    if (!image.save(path, "BMP")) {
        // A failed save may leave part of a new file behind. It is noted before CannotWrite
        // throws, because the line at the end of the method is reached only after success.
        if (!existed && QFileInfo::exists(path)) m_createdFiles << path;
        CannotWrite(path, QStringLiteral("рисунок не записан"));
    }
    if (!existed) m_createdFiles << path;
}

// Removes what this object created, files first, because rmdir deletes only empty folders. Folders
// go in reverse order, children before parents. A folder that also holds something else stays, and
// a failed removal is logged without stopping the rest.
void THTMLDoc::Undo() {
    for (auto file = m_createdFiles.crbegin(); file != m_createdFiles.crend(); ++file)
        if (!QFile::remove(*file)) qCWarning(lcHtmlDoc, "Не удален файл \"%s\"", qUtf8Printable(*file));
    for (auto folder = m_createdFolders.crbegin(); folder != m_createdFolders.crend(); ++folder)
        if (!QDir().rmdir(*folder)) qCWarning(lcHtmlDoc, "Не удалена папка \"%s\"", qUtf8Printable(*folder));
    m_createdFiles.clear();
    m_createdFolders.clear();
    // Must be cleared with the other two lists: the folders are gone now, and WritePage would
    // otherwise skip making them and fail to open its file.
    m_madeFolders.clear();
}

// The path is relative to the output folder and uses "/" as separator.
void THTMLDoc::WritePage(const QString& relative, const QString& page) {
    // A node's folder is made with its first page.
    const qsizetype slash = relative.lastIndexOf(u'/');
    // For "Tables/X/Index.html" the folder is "Tables/X". A page at the top has no slash, and
    // left(-1) then returns the whole name, so the slash > 0 test is what keeps a file name from
    // being made into a folder.
    if (const QString folder = relative.left(slash); slash > 0 && !m_madeFolders.contains(folder)) {
        MakeFolder(m_folder + folder);
        m_madeFolders.insert(folder);
    }
    WriteFile(m_folder + relative, PageBytes(page));
}

// Fills everything but %BODY% in a copy of the template. The title and the two heads are plain
// text and are converted here, while level, prev, index and next go in unchanged as parts of
// links. The caller adds the body afterwards, so text in a body that looks like one of these
// placeholders is left alone.
QString THTMLDoc::ProcessTemplate(const QString& level, const QString& title, const QString& head1,
                                  const QString& head2, const QString& prev, const QString& index,
                                  const QString& next) const {
    QString page = m_template;
    const std::pair<const char*, QString> values[] = {
        {"%LEVEL_DEPTH%", level},  {"%TITLE%", HTextLine(title)}, {"%HEAD1%", HTextLine(head1)},
        {"%HEAD2%", HTextLine(head2)}, {"%PREVTOPIC%", prev},    {"%INDEXTOPIC%", index},
        {"%NEXTTOPIC%", next}};
    for (const auto& [name, value] : values)
        page.replace(QLatin1String(name), value);
    return page;
}

// An empty result means that the kind has no nodes, and ProcessKind then writes no list page. On a
// list page both "previous" and "index" lead to the start page, and "next" leads to the first node
// of the kind.
QString THTMLDoc::KindTemplate(TNodeType type) const {
    const TContentNodesList& list = m_holder->GetItems(type);
    if (list.Count() == 0) return QString();
    const QString caption = m_catalog.GetCaption();
    return ProcessTemplate(QStringLiteral("../"), caption + QStringLiteral(" - ") + cNodeDesc[size_t(type)], caption,
                           cNodeDesc[size_t(type)], QStringLiteral("../Index.html"), QStringLiteral("../Index.html"),
                           list.GetFileNames(0));
}

// The page for one node with only %BODY% left to fill. The upper heading is the path of the node's
// parents followed by the kind's description, the lower one is the node's own text, and the holder
// supplies the neighbours.
QString THTMLDoc::NodeTemplate(const TCustomQzContentNode* node) const {
    const TNodeType type = NodeTypeByClass(node);
    return ProcessTemplate(LevelDepthByNode(node), m_catalog.GetCaption() + QStringLiteral(" - ") + node->GetText(),
                           GetNodePath(node, true) + QStringLiteral(", ") + cNodeDesc[size_t(type)], node->GetText(),
                           m_holder->PrevTopic(node), m_holder->IndexTopic(node), m_holder->NextTopic(node));
}

// Joins the captions from the catalog down to the node's parent; the node's own text is not
// included. With a catalog A and a folder B the result is "A\B\", or "A\B" with dropTrailing.
// Callers that append the node's text themselves need the trailing separator. A null node gives
// the catalog's caption alone.
QString THTMLDoc::GetNodePath(const TCustomQzContentNode* node, bool dropTrailing) const {
    QStringList captions;
    // Parents that are not content nodes have no caption to show and are skipped, but the walk
    // goes on through them.
    for (const TCustomQzNode* up = node ? node->GetParent() : nullptr; up; up = up->GetParent())
        if (const auto* content = dynamic_cast<const TCustomQzContentNode*>(up)) captions.prepend(content->GetText());
    captions.prepend(m_catalog.GetCaption());
    const QString path = captions.join(u'\\') + u'\\';
    return dropTrailing ? path.chopped(1) : path;
}

// The file name follows the numbering Prepare() used when it wrote the pictures: type index 2 with
// an offset of 6 gives NodeType8.bmp. The node must not be null.
QString THTMLDoc::GetNodeImgFile(const TCustomQzDocumentNode* node) const {
    return QStringLiteral("NodeType%1.bmp").arg(node->GetDocTypeIndex() + m_imageOffset);
}

// depth is the number of folders between the page and the output folder: 1 gives
// "../Images/YES.gif", 2 gives "../../Images/YES.gif". A wrong depth breaks the picture without
// any error during the run.
QString THTMLDoc::YesNoImage(bool flag, int depth) const {
    return QStringLiteral("<img src=\"%1Images/%2.gif\" border=\"0\">")
        .arg(QStringLiteral("../").repeated(depth), flag ? QStringLiteral("YES") : QStringLiteral("NO"));
}

// The depth must fit the page the row ends up on. In this file procedures, modules and reports use
// 1, while tables, views, scenarios and the pages beside them use 2.
QString THTMLDoc::FormatBoolRow(const QString& name, bool flag, int depth) const {
    return QStringLiteral("<tr>") + Cell(HTextLine(name)) + Cell(YesNoImage(flag, depth), QStringLiteral("align=\"center\"")) +
           QStringLiteral("</tr>\r\n");
}

QString THTMLDoc::ProcessBoolean(const QString& text, bool flag, int depth) const {
    return QStringLiteral("<p class=\"Base\">") + YesNoImage(flag, depth) + QStringLiteral("&nbsp;") + HTextLine(text) +
           QStringLiteral("</p>\r\n");
}

QString THTMLDoc::ProcessBoolean2(bool flag, int depth) const {
    return QStringLiteral("<p class=\"Base2\">") + YesNoImage(flag, depth) + QStringLiteral("</p>");
}

// The heading is written even when the script is empty, as there is no default text here like the
// one in GetHeadedText. What FormatScript returns is inserted as HTML.
QString THTMLDoc::ProcessScript(const QString& caption, const QString& text, int language) const {
    return GetHeader(caption) + EmptyBase() +
           QStringLiteral("<p class=\"Base\"><code><pre><basefont size=\"1\"><font face=\"Courier New\" size=\"+2\">") +
           FormatScript(text, TScriptLanguage(language)) + QStringLiteral("</font></pre></code></p>\r\n") + EmptyBase();
}

// Looks an ID up in lines of the form "id=name". The first "=" divides the line, so a name may
// contain one itself: "5=A=B" with ID 5 gives "A=B". The comparison is exact. An ID that is
// unknown, or whose name is empty, is shown as it is, and an empty ID has a fixed text of its own.
QString THTMLDoc::GetDictText(const QString& id) const {
    if (id.isEmpty()) return QStringLiteral("Ввод");
    for (const QString& line : m_dictionaries) {
        const qsizetype equals = line.indexOf(u'=');
        if (equals >= 0 && line.left(equals) == id && equals + 1 < line.size()) return line.mid(equals + 1);
    }
    return id;
}

// Returns markup, so the result must not be passed through HText.
QString THTMLDoc::NotFound(bool parenthesized) const {
    return parenthesized ? QStringLiteral("<font color=\"#FF0000\">(не&nbsp;найден)</font>")
                         : QStringLiteral("<font color=\"#FF0000\">не&nbsp;найден</font>");
}

// The link climbs two folders, so it suits only pages that lie in a node's own folder, such as the
// column and step pages that use it. The target must not be null; callers test for that and show
// NotFound instead.
QString THTMLDoc::NodeReference(const TCustomQzContentNode* target) const {
    const TNodeType type = NodeTypeByClass(target);
    const QString file = m_holder->GetItems(type).FileNameByNode(target);
    // A node without a page of its own is named, not linked: no link leads to a page not written.
    if (!HasPages(type) || file.isEmpty()) return HTextLine(target->GetText());
    return QStringLiteral("<a href=\"../../%1s/%2\">%3</a>")
        .arg(cNodeFileNames[size_t(type)], file, HTextLine(target->GetText()));
}

// --- The run ---

void THTMLDoc::Execute() {
    try {
        Run();
    } catch (const EWriteError&) {
        // Nothing of a run that failed stays: the folder is as it was (but for pages an earlier
        // run wrote, which the new ones replaced whole).
        Undo();
        throw EWriteError(QStringLiteral("Не удается записать HTML-документацию в папку «%1». Проверьте, что "
                                         "папка доступна для записи и на диске есть место.")
                              .arg(FolderName()));
    } catch (...) {
        // Covers exceptions of other types, including one thrown by an OnProgress handler. The
        // files are removed as above, but the exception goes on unchanged, so its own message
        // reaches the caller.
        Undo();
        throw;
    }
}

// Used for the error message only. A root folder has no last name, so its whole path is shown in
// the platform's notation.
QString THTMLDoc::FolderName() const {
    const QString name = QDir(m_folder).dirName();
    return name.isEmpty() ? QDir::toNativeSeparators(m_folder) : name;
}

// Returns plain text that callers still have to convert. ModuleKindName is optional: with a kind
// "K" a module "M" reads "K: M", and without one just "M". A name of blanks counts as not defined.
QString THTMLDoc::ModuleText(const QString& moduleName) const {
    const QString name = moduleName.trimmed();
    if (name.isEmpty()) return NotDefined;
    const QString kind = ModuleKindName ? ModuleKindName(name) : QString();
    // A window of the console is named by what it is, never by its class.
    if (name.endsWith(QStringLiteral(".class"), Qt::CaseInsensitive))
        return kind.isEmpty() ? QStringLiteral("Окно консоли") : kind;
    return kind.isEmpty() ? name : kind + QStringLiteral(": ") + name;
}

void THTMLDoc::Run() {
    Prepare();
    const QString caption = m_catalog.GetCaption();
    // The start page lies at the top, so its level prefix is empty. It has no neighbours, and all
    // three navigation links lead back to it.
    QString index = ProcessTemplate(QString(), caption, caption, m_catalog.GetHint(), HTMLDocIndexFile,
                                    HTMLDocIndexFile, HTMLDocIndexFile);
    QString body;
    for (const TNodeType type : {ntTables, ntViews, ntProcs, ntModules, ntMacross, ntReports}) {
        const int count = m_holder->GetItems(type).Count();
        const QString text = cNodeDesc[size_t(type)] + QStringLiteral("&nbsp;(%1)").arg(count);
        // Only a kind with nodes gets a link, since ProcessKind writes no list page for an empty
        // one. The count test here and the empty result of KindTemplate must go on agreeing.
        body += count > 0 ? QStringLiteral("<p class=\"Base\"><a href=\"%1s/Index.html\">%2</a></p>\r\n")
                                .arg(cNodeFileNames[size_t(type)], text)
                          : QStringLiteral("<p class=\"Base\">%1</p>\r\n").arg(text);
    }
    // Must name the same kinds as the loop above: a kind listed there but not here would get a
    // link to a list page that is never written.
    const std::pair<TNodeType, const char*> steps[] = {
        {ntTables, "Обработка Форм..."},     {ntViews, "Обработка Запросов..."},
        {ntProcs, "Обработка Процедур..."},  {ntModules, "Обработка Модулей..."},
        {ntMacross, "Обработка Сценариев..."}, {ntReports, "Обработка Отчетов..."}};
    int step = 0;
    for (const auto& [type, text] : steps) {
        // Called before the kind is processed, with numbers from 1 to 6. Kinds without nodes are
        // reported too, so the count does not depend on the catalog.
        if (OnProgress) OnProgress(++step, QString::fromUtf8(text));
        ProcessKind(type);
    }
    index.replace(QStringLiteral("%BODY%"), body);
    // The start page comes last, when all the pages it links to have been written.
    WritePage(HTMLDocIndexFile, index);
}

// One pass over the kind's nodes does both jobs: it adds a row to the list page and writes the
// node's own page. The list page itself is written after the last node.
void THTMLDoc::ProcessKind(TNodeType type) {
    QString page = KindTemplate(type);
    if (page.isEmpty()) return;
    // Captions and widths for each kind. The number of captions must match the cells KindRow
    // produces: four for tables, views and modules, three for procedures, scenarios and reports.
    static const std::map<TNodeType, std::pair<QStringList, QStringList>> headers{
        {ntTables, {{QStringLiteral("Наименование"), QStringLiteral("Скрытая"), QStringLiteral("Имя провайдера"),
                     QStringLiteral("Заголовок")},
                    {QStringLiteral("20%"), QStringLiteral("1%"), QStringLiteral("1%"), QStringLiteral("20%")}}},
        {ntViews, {{QStringLiteral("Наименование"), QStringLiteral("Скрытый"), QStringLiteral("Имя провайдера"),
                    QStringLiteral("Описание")},
                   {QStringLiteral("30%"), QStringLiteral("1%"), QStringLiteral("20%"), QString()}}},
        {ntProcs, {{QStringLiteral("Процедура"), QStringLiteral("Скрытая"), QStringLiteral("Описание")},
                   {QStringLiteral("30%"), QStringLiteral("1%"), QString()}}},
        {ntModules, {{QStringLiteral("Наименование"), QStringLiteral("Скрытый"), QStringLiteral("Запуск"),
                      QStringLiteral("Описание")},
                     {QStringLiteral("30%"), QStringLiteral("1%"), QStringLiteral("20%"), QString()}}},
        {ntMacross, {{QStringLiteral("Наименование"), QStringLiteral("Скрытый"), QStringLiteral("Описание")},
                     {QStringLiteral("30%"), QStringLiteral("1%"), QString()}}},
        {ntReports, {{QStringLiteral("Наименование"), QStringLiteral("Скрытый"), QStringLiteral("Описание")},
                     {QStringLiteral("20%"), QStringLiteral("1%"), QStringLiteral("20%")}}}};
    // at() throws for a kind without an entry. A kind newly added to Run() therefore needs headers
    // here as soon as it has nodes.
    const auto& [captions, widths] = headers.at(type);
    QString body = TableStart(captions, widths);
    const TContentNodesList& list = m_holder->GetItems(type);
    for (int i = 0; i < list.Count(); ++i) {
        TCustomQzContentNode* node = list.GetItems(i);
        body += KindRow(type, node, list.GetFileNames(i));
        ProcessNode(node);
    }
    body += TableEnd();
    page.replace(QStringLiteral("%BODY%"), body);
    WritePage(cNodeFileNames[size_t(type)] + QStringLiteral("s/Index.html"), page);
}

// Builds a row for a page lying directly in the kind's folder, hence the depth of 1 and the single
// "../" before Images. The link comes from the holder and is relative to that same folder.
QString THTMLDoc::KindRow(TNodeType type, TCustomQzContentNode* node, const QString& link) const {
    const QString caption = HTextLine(node->GetText());
    // The column asks whether the node is hidden, so the visible flag is turned round.
    const QString hidden = Cell(YesNoImage(!node->Visible(), 1), QStringLiteral("align=\"center\""));
    const QString hint = Cell(HText(node->Hint()));
    // Both casts may give null for kinds that are not of that class. The provider and module cells
    // test for it; the report branch does not have to, because a report node is a document node.
    auto* document = dynamic_cast<TCustomQzDocumentNode*>(node);
    auto* source = dynamic_cast<TMDSimpleProviderNode*>(node);
    // Takes ready HTML, so that a report's picture can stand inside the link together with the
    // caption.
    const auto anchor = [&link](const QString& content) {
        return QStringLiteral("<a href=\"%1\">%2</a>").arg(link, content);
    };
    QString row = QStringLiteral("<tr>");
    switch (type) {
    case ntTables:
    case ntViews:
        row += Cell(anchor(caption)) + hidden + Cell(HTextLine(source ? source->GetValidProviderName() : QString())) + hint;
        break;
    case ntModules:
        row += Cell(anchor(caption)) + hidden +
               Cell(HTextLine(ModuleText(document ? document->GetModuleName() : QString()))) + hint;
        break;
    case ntReports:
        row += Cell(anchor(QStringLiteral("<img src=\"../Images/%1\" border=\"0\"> ").arg(GetNodeImgFile(document)) +
                           caption)) +
               hidden + hint;
        break;
    default:
        row += Cell(anchor(caption)) + hidden + hint;
        break;
    }
    return row + QStringLiteral("</tr>\r\n");
}

// --- Node pages ---

void THTMLDoc::ProcessNode(TCustomQzContentNode* node) {
    // The casts below are unchecked and rest on NodeTypeByClass deriving the type from the node's
    // class. If that mapping changes, these branches have to change with it. Other types get no
    // page.
    switch (NodeTypeByClass(node)) {
    case ntTables:
        ProcessTableNode(static_cast<TMDTableNode*>(node));
        break;
    case ntViews:
        ProcessViewNode(node);
        break;
    case ntProcs:
        ProcessProcNode(node);
        break;
    case ntModules:
        ProcessModuleNode(node);
        break;
    case ntMacross:
        ProcessMacrosNode(static_cast<TQzExecActionsNode*>(node));
        break;
    case ntReports:
        ProcessReportNode(node);
        break;
    default:
        break;
    }
}

namespace {

// Where a node's page is written, relative to the output folder.
QString PagePath(const TNodesHolder& holder, const TCustomQzContentNode* node) {
    const TNodeType type = NodeTypeByClass(node);
    return cNodeFileNames[size_t(type)] + QStringLiteral("s/") + holder.GetItems(type).FileNameByNode(node);
}

// The folder of a folder kind's page, relative to the output folder.
QString PageFolder(const TNodesHolder& holder, const TCustomQzContentNode* node) {
    // Cuts the file name off, so "Kind/X/Index.html" gives "Kind/X/". It makes sense only for
    // kinds whose nodes have a folder each; here it serves the column pages of tables and the step
    // pages of scenarios.
    return QFileInfo(PagePath(holder, node)).path() + u'/';
}

// The last replacement made on a page. The page is taken by value, so the result of a template
// method can be passed in directly.
QString Finished(QString page, const QString& body) {
    return page.replace(QStringLiteral("%BODY%"), body);
}

// Many field types share a caption, for example five integer types read as one. The captions
// contain no markup characters, so callers put them into cells without converting them.
QString DataTypeCaption(TFieldType type) {
    switch (type) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftWideString:
        return QStringLiteral("Строка");
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftAutoInc:
    case TFieldType::ftLargeint:
        return QStringLiteral("Целое");
    case TFieldType::ftDate:
    case TFieldType::ftDateTime:
    case TFieldType::ftTimeStamp:
        return QStringLiteral("Дата");
    case TFieldType::ftTime:
        return QStringLiteral("Время");
    case TFieldType::ftGuid:
        return QStringLiteral("GUID");
    case TFieldType::ftBoolean:
        return QStringLiteral("Логическое");
    case TFieldType::ftFloat:
    case TFieldType::ftBCD:
    case TFieldType::ftFMTBcd:
        return QStringLiteral("Вещественное");
    case TFieldType::ftCurrency:
        return QStringLiteral("Денежное");
    case TFieldType::ftMemo:
    case TFieldType::ftFmtMemo:
    case TFieldType::ftOraClob:
        return QStringLiteral("Текст");
    case TFieldType::ftGraphic:
        return QStringLiteral("Рисунок");
    case TFieldType::ftBytes:
    case TFieldType::ftVarBytes:
    case TFieldType::ftBlob:
    case TFieldType::ftTypedBinary:
    case TFieldType::ftOraBlob:
        return QStringLiteral("Двоичные данные");
    case TFieldType::ftVariant:
        return QStringLiteral("Любой");
    default:
        return NotDefined;
    }
}

// An index outside the list gives an empty text, so an unexpected stored value leaves a blank cell
// and does not end the run.
QString Caption(const QStringList& captions, int index) {
    return index >= 0 && index < captions.size() ? captions.at(index) : QString();
}

// The separator is HTML and follows every line, the last one too: lines a and b with "<br>" give
// "a<br>b<br>". A null list gives an empty text, which callers use to decide whether to show a
// blank.
QString Lines(const TStrings* lines, const QString& separator) {
    QString text;
    for (int i = 0; lines && i < lines->Count(); ++i)
        text += HTextLine(lines->Get(i)) + separator;
    return text;
}

// Looked up by the form style of a run step, so position matters. The same text stands at 0 and at
// 4, and neither may be dropped as a duplicate.
const QStringList RunModuleFormStyles{QStringLiteral("по умолчанию"), QStringLiteral("MDI"),
                                      QStringLiteral("Модальный диалог"), QStringLiteral("Поверх всех окон"),
                                      QStringLiteral("по умолчанию")};

} // namespace

// The heading is written in any case. A node that is not a document, or has no parameters, gets
// the "not defined" text below it.
QString THTMLDoc::ProcessParams(const TCustomQzContentNode* node, int depth) const {
    QString html = GetHeader(QStringLiteral("Параметры"));
    const auto* document = dynamic_cast<const TCustomQzDocumentNode*>(node);
    const TQzParams* params = document ? document->Params() : nullptr;
    if (!params || params->Count() == 0)
        return html + QStringLiteral("<p class=\"Base\">") + NotDefined + QStringLiteral("</p>\r\n") + EmptyBase();
    html += TableStart({QStringLiteral("Наименование"), QStringLiteral("Тип данных"), QStringLiteral("Значение"),
                        QStringLiteral("По умолчанию"), QStringLiteral("Скрытый"), QStringLiteral("Описание")},
                       {QStringLiteral("10%"), QStringLiteral("10%"), QStringLiteral("10%"), QStringLiteral("12%"),
                        QStringLiteral("1%"), QString()});
    for (int i = 0; i < params->Count(); ++i) {
        const TQzParam* param = params->Items(i);
        QString value;
        // Turning a value into text can throw. The exception is caught for each parameter, so that
        // one odd value does not undo the whole run.
        try {
            value = param->Value().IsEmptyOrNull() ? QString() : param->Value().ToString();
        } catch (const std::exception&) {
            value = QStringLiteral("?"); // a value that cannot be shown as text
        }
        // Six cells in the order of the headers above. The third shows the name of the parameter's
        // dictionary, or the fixed input text when it has none; the stored value itself goes into
        // the fourth.
        html += QStringLiteral("<tr>") + Cell(HText(param->Name())) + Cell(DataTypeCaption(param->DataType())) +
                Cell(HTextLine(GetDictText(param->DictID()))) + Cell(HText(value)) +
                Cell(YesNoImage(param->Options() & poHidden, depth), QStringLiteral("align=\"center\"")) +
                Cell(HText(param->DisplayName())) + QStringLiteral("</tr>\r\n");
    }
    return html + TableEnd() + EmptyBase();
}

// Serves tables and views and returns nothing for other nodes. For a table it also writes a page
// for each column through ProcessTableColumn, so calling it twice would write those pages twice.
QString THTMLDoc::ProcessColumns(TCustomQzContentNode* node) {
    auto* table = dynamic_cast<TMDTableNode*>(node);
    auto* view = dynamic_cast<TMDViewNode*>(node);
    if (!table && !view) return QString();
    QString html = GetHeader(QStringLiteral("Поля"));
    const int count = table ? table->Columns()->Count() : view->Columns()->Count();
    // The two kinds differ when there are no columns: a table goes on to describe its query's
    // fields, while a view is simply marked as not defined.
    if (count == 0 && table) return html + QueryFieldsSection(table);
    if (count == 0)
        return html + QStringLiteral("<p class=\"Base\">") + NotDefined + QStringLiteral("</p>\r\n") + EmptyBase();
    if (table) {
        html += TableStart({QStringLiteral("Заголовок"), QStringLiteral("Выражение"), QStringLiteral("Имя"),
                            QStringLiteral("Скрытое"), QStringLiteral("Тип поля"), QStringLiteral("Описание")},
                           {QStringLiteral("15%"), QStringLiteral("1%"), QStringLiteral("1%"), QStringLiteral("1%"),
                            QStringLiteral("10%"), QString()});
        for (int k = 0; k < count; ++k)
            html += ProcessTableColumn(table, table->Columns()->Item(k), k);
    } else {
        // Written out by hand because the totals header spans two subheaders, which TableStart
        // cannot express. Together the two header rows make seven columns, matching the seven
        // cells of each row below.
        html += QStringLiteral(
            "<table class=\"dtArg\" cellspacing=\"0\"><tr>"
            "<th rowspan=\"2\" width=\"20%\"><p class=\"Base2\"><b>Заголовок</b></p></th>"
            "<th rowspan=\"2\" width=\"1%\"><p class=\"Base2\"><b>Поле&nbsp;данных</b></p></th>"
            "<th rowspan=\"2\" width=\"1%\" align=\"center\"><p class=\"Base2\"><b>Скрытое</b></p></th>"
            "<th rowspan=\"2\" width=\"1%\" align=\"center\"><p class=\"Base2\"><b>Формат&nbsp;отображения</b></p></th>"
            "<th colspan=\"2\" width=\"12%\" align=\"center\"><p class=\"Base2\"><b>Итоги</b></p></th>"
            "<th rowspan=\"2\"><p class=\"Base2\"><b>Описание</b></p></th></tr>\r\n"
            "<tr><th><p class=\"Base2\"><b>Тип</b></p></th>"
            "<th><p class=\"Base2\"><b>Формат&nbsp;отображения</b></p></th></tr>\r\n");
        for (int k = 0; k < count; ++k) {
            const TMDViewColumnItem* column = view->Columns()->Item(k);
            html += QStringLiteral("<tr>") + Cell(HTextLine(column->Caption())) + Cell(HTextLine(column->Name())) +
                    Cell(YesNoImage(column->Hidden(), 2), QStringLiteral("align=\"center\"")) +
                    Cell(HText(column->DisplayFormat())) + Cell(HTextLine(Caption(cSummaryTypeDesc, column->SummaryType()))) +
                    Cell(HText(column->SummaryFormat())) + Cell(HText(column->Hint())) + QStringLiteral("</tr>\r\n");
        }
    }
    return html + TableEnd() + EmptyBase();
}

QString THTMLDoc::QueryFieldsSection(const TMDTableNode* table) const {
    // A form without columns of its own shows every field its query gives.
    const QString sql = table->CommandText().trimmed();
    const QString dbTable = table->GetStrProp(0).trimmed();
    const auto paragraph = [](const QString& html) -> QString {
        return QStringLiteral("<p class=\"Base\">") + html + QStringLiteral("</p>\r\n");
    };
    // Without a query the form is described by its database table, and without that either it is
    // marked as not defined. The table name is converted here because paragraph() takes HTML.
    if (sql.isEmpty())
        return paragraph(dbTable.isEmpty() ? NotDefined
                                           : QStringLiteral("Форма показывает все поля таблицы «%1».")
                                                 .arg(HTextLine(dbTable))) +
               EmptyBase();
    const QStringList names = SelectListNames(sql);
    // When no field names could be taken from the query, the text refers the reader to the query
    // section that ProcessTableNode puts on the same page.
    if (names.isEmpty())
        return paragraph(QStringLiteral("Форма показывает все поля своего запроса (раздел «Запрос»).")) +
               EmptyBase();
    QString html = paragraph(QStringLiteral("Форма показывает все поля своего запроса:")) +
                   TableStart({QStringLiteral("Имя")});
    for (const QString& name : names)
        html += QStringLiteral("<tr>") + Cell(HTextLine(name)) + QStringLiteral("</tr>\r\n");
    return html + TableEnd() + EmptyBase();
}

// Writes the page of column k next to the table's own page and returns the row that links to it.
// The page names depend on k alone, so the caller has to pass consecutive numbers from 0.
QString THTMLDoc::ProcessTableColumn(TMDTableNode* table, TMDColumnItem* column, int k) {
    const QString folder = PageFolder(*m_holder, table);
    const QString file = QStringLiteral("Field%1.html").arg(k);
    const int count = table->Columns()->Count();
    // The column pages form a chain. With three columns, Field0 goes back to Index.html, Field1
    // lies between Field0 and Field2, and Field2 goes on to the topic after the table. That last
    // link works unchanged because the column pages share the table page's folder.
    QString page = ProcessTemplate(
        QStringLiteral("../../"), column->Name(),
        GetNodePath(table, false) + table->GetText() + QStringLiteral(", Поля"), column->Caption(),
        k == 0 ? QStringLiteral("Index.html") : QStringLiteral("Field%1.html").arg(k - 1), QStringLiteral("Index.html"),
        k + 1 < count ? QStringLiteral("Field%1.html").arg(k + 1) : m_holder->NextTopic(table));
    const QString columnType = Caption(cColumnTypeDesc, column->ColumnType());
    QString body = GetHeadedText(QStringLiteral("Описание"), column->Hint(), NotDefined);
    body += GetHeader(QStringLiteral("Общие")) +
            TableStart({QStringLiteral("Подпись"), QStringLiteral("Тип&nbsp;поля"), QStringLiteral("Выражение"),
                        QStringLiteral("Имя")}) +
            QStringLiteral("<tr>") + Cell(HText(column->Caption())) + Cell(HTextLine(columnType)) +
            Cell(HTextLine(column->GetStrProp(10))) + Cell(HTextLine(column->Name())) + QStringLiteral("</tr>\r\n") +
            TableEnd() + EmptyBase();
    body += GetHeader(QStringLiteral("Представление")) +
            TableStart({QStringLiteral("Заголовок"), QStringLiteral("Значение")}) +
            FormatBoolRow(QStringLiteral("Скрытое"), column->Hidden(), 2) +
            FormatBoolRow(QStringLiteral("Показать в Обзор"), column->GridOutput(), 2) +
            FormatBoolRow(QStringLiteral("Показать в справочнике"), column->DictionaryOutput(), 2) +
            FormatSimpleRow(QStringLiteral("Закладка"), HText(column->GetStrProp(8))) +
            FormatSimpleRow(QStringLiteral("Група"), HText(column->GetStrProp(0))) +
            FormatSimpleRow(QStringLiteral("Итоги"), HText(Caption(cSummaryTypeDesc, column->SummaryType()))) +
            FormatSimpleRow(QStringLiteral("Формат отображения итогов"), HText(column->SummaryFormat())) +
            FormatBoolRow(QStringLiteral("Автофильтр"), column->AllowAutoFilter(), 2) +
            FormatSimpleRow(QStringLiteral("Формат отображения"), HText(column->DisplayFormat())) + TableEnd() +
            EmptyBase();
    // Left open on purpose, since a module row may still follow. The table is closed where it is
    // added to the body.
    QString editor = TableStart({QStringLiteral("Наименование"), QStringLiteral("Значение")}) +
                     FormatBoolRow(QStringLiteral("Редактирование"), column->AllowEdit(), 2) +
                     FormatSimpleRow(QStringLiteral("Элемент управления"),
                                     HText(Caption(cEditControlTypeDesc, column->EditControl()))) +
                     FormatSimpleRow(QStringLiteral("Ширина"),
                                     column->Width() ? QString::number(column->Width()) : QStringLiteral("&nbsp;"));
    // Only this control has a module row. A column without a custom editor, or with one whose
    // module no longer resolves, shows the red "not found" text in place of a link.
    if (column->EditControl() == 7) {
        const TCustomQzDocumentNode* module = column->CustomEditor() ? column->CustomEditor()->GetLinkNode() : nullptr;
        editor += FormatSimpleRow(QStringLiteral("Модуль"), module ? NodeReference(module) : NotFound(false));
    }
    body += GetHeader(QStringLiteral("Редактор")) + editor + TableEnd() + EmptyBase();

    // The blank stands for "no source chosen" and is compared again below, so both places must use
    // the same text. An ID that is set but leads to no node gives "not found" instead, which
    // counts as content.
    QString source = QStringLiteral("&nbsp;");
    if (column->LookupNodeID() != GUID_NULL) {
        const TMDTableNode* lookup = column->GetLookupNode();
        source = lookup ? NodeReference(lookup) : NotFound(false);
    }
    // Joined only to see whether all of them are blank. A property added to the table below
    // belongs in this sum too, otherwise a column that uses nothing else would be shown as not
    // defined.
    const QString lookupTexts = column->GetStrProp(5) + column->GetStrProp(7) + column->GetStrProp(3) +
                                column->GetStrProp(4) + column->GetStrProp(9) + column->GetStrProp(2) +
                                column->GetStrProp(1);
    if (source == u"&nbsp;" && lookupTexts.trimmed().isEmpty()) {
        body += GetHeadedText(QStringLiteral("Представление"), QString(), NotDefined);
    } else {
        // The source goes in as HTML and the other values are converted. Property 9 is the same
        // text in both cases; only its caption depends on the edit control.
        body += GetHeader(QStringLiteral("Представление")) +
                TableStart({QStringLiteral("Наименование"), QStringLiteral("Значение")}) +
                FormatSimpleRow(QStringLiteral("Источник строк"), source) +
                FormatSimpleRow(QStringLiteral("Ключевое поле"), HText(column->GetStrProp(5))) +
                FormatSimpleRow(QStringLiteral("Отображаемое поле"), HText(column->GetStrProp(7))) +
                FormatSimpleRow(QStringLiteral("Фильтр"), HText(column->GetStrProp(3))) +
                FormatSimpleRow(QStringLiteral("Группировка"), HText(column->GetStrProp(4))) +
                FormatSimpleRow(column->EditControl() == 3 ? QStringLiteral("Назначения") : QStringLiteral("Список значений"),
                                HText(column->GetStrProp(9))) +
                FormatSimpleRow(QStringLiteral("Формула"), HText(column->GetStrProp(2))) +
                FormatSimpleRow(QStringLiteral("Значение по умолчанию"), HText(column->GetStrProp(1))) + TableEnd() +
                EmptyBase();
    }
    body += GetHeadedText(QStringLiteral("Сортировка"), Caption(cOrderTypeDesc, column->OrderType()), NotDefined);
    WritePage(folder + file, Finished(page, body));

    // The row for the table's page, with six cells in the order ProcessColumns gives its headers.
    // The link is a bare file name because both pages share a folder. Blanks in the type are made
    // non-breaking after the conversion to HTML; done earlier, the "&" would be converted as well.
    return QStringLiteral("<tr>") +
           Cell(QStringLiteral("<a href=\"%1\">%2</a>").arg(file, HTextLine(column->Caption()))) +
           Cell(HTextLine(column->GetStrProp(10))) + Cell(HTextLine(column->Name())) +
           Cell(YesNoImage(column->Hidden(), 2), QStringLiteral("align=\"center\"")) +
           Cell(HTextLine(columnType).replace(u' ', QStringLiteral("&nbsp;"))) + Cell(HText(column->Hint())) +
           QStringLiteral("</tr>\r\n");
}

// Lists the nodes linked to a provider node. Any other node, and a provider without links, gets
// the heading with the "not defined" text.
QString THTMLDoc::ProcessLinkedItems(const TCustomQzContentNode* node) const {
    QString html = GetHeader(QStringLiteral("Сервис"));
    const auto* provider = dynamic_cast<const TMDProviderNode*>(node);
    const TMDLinkedItems* items = provider ? provider->LinkedItems() : nullptr;
    if (!items || items->Count() == 0)
        return html + QStringLiteral("<p class=\"Base\">") + NotDefined + QStringLiteral("</p>\r\n") + EmptyBase();
    html += TableStart({QStringLiteral("Модуль"), QStringLiteral("Заголовок"), QStringLiteral("Опции"),
                        QStringLiteral("Параметры")},
                       {QStringLiteral("1%"), QStringLiteral("15%"), QStringLiteral("20%"), QStringLiteral("1%")});
    for (int i = 0; i < items->Count(); ++i) {
        const TMDLinkedItem* item = items->Item(i);
        const TCustomQzContentNode* target = node->FindNode(item->ID());
        const auto* document = dynamic_cast<const TCustomQzDocumentNode*>(target);
        // True both when the ID leads to no node and when the node found is not a document. The
        // row is kept with its caption and two empty cells, so a broken link stays visible in the
        // documentation.
        if (!document) {
            html += QStringLiteral("<tr>") + Cell(NotFound(true)) + Cell(HText(item->Caption())) + Cell(QString()) +
                    Cell(QString()) + QStringLiteral("</tr>\r\n");
            continue;
        }
        const TNodeType type = NodeTypeByClass(document);
        const QString file = m_holder->GetItems(type).FileNameByNode(document);
        const QString name = HTextLine(document->GetText());
        // Built here and not by NodeReference, because the way up is taken from the page's own
        // node and not fixed at two folders. A target without a page is only named.
        const QString link = HasPages(type) && !file.isEmpty()
                                 ? QStringLiteral("<a href=\"%1%2s/%3\">%4</a>")
                                       .arg(LevelDepthByNode(node), cNodeFileNames[size_t(type)], file, name)
                                 : name;
        QString options;
        // Every option is printed with a yes or no picture, whether it is set or not, so all rows
        // can be compared line by line.
        const std::pair<bool, const char*> flags[] = {{item->ShowOnForm(), " Разместить на форме"},
                                                      {item->TopLevelPage(), " Закладки формы"},
                                                      {item->ReadOnly(), " Только чтение "},
                                                      {item->AutoRefresh(), " Обновить после запуска"},
                                                      {item->AutoSave(), " Сохранить перед запуском"},
                                                      {item->FormStyle() == mfsModal, " Запуск в модальном режиме"}};
        for (const auto& [flag, text] : flags)
            options += QStringLiteral("<p class=\"Base2\">") + YesNoImage(flag, 2) + HTextLine(QString::fromUtf8(text)) +
                       QStringLiteral("</p>");
        if (const auto* table = dynamic_cast<const TMDTableNode*>(document))
            options += QStringLiteral("<hr><p class=\"Base2\"><b>Стиль отображения: ") +
                       HTextLine(Caption(cMDTableNodeViewStyleDesc, table->ViewStyle())) + QStringLiteral("</b></p>");
        const QString params = Lines(item->BindMap(), QStringLiteral("<BR>"));
        // The options are already paragraphs, so their cell is written by hand: Cell() would put
        // them inside another paragraph.
        html += QStringLiteral("<tr>") + Cell(link, QStringLiteral("width=\"20%\"")) + Cell(HText(item->Caption())) +
                QStringLiteral("<td>") + options + QStringLiteral("</td>") +
                Cell(params.isEmpty() ? QStringLiteral("&nbsp;") : params) + QStringLiteral("</tr>\r\n");
    }
    return html + TableEnd() + EmptyBase();
}

QString THTMLDoc::ProcessLinkedProcs(const TMDTableNode* node) const {
    QString html = GetHeader(QStringLiteral("Процедуры"));
    const TLinkedProcItems* links = node->LinkedProcs();
    if (!links || links->Count() == 0)
        return html + QStringLiteral("<p class=\"Base\">") + NotDefined + QStringLiteral("</p>\r\n") + EmptyBase();
    html += TableStart({QStringLiteral("Тип процедуры"), QStringLiteral("Заголовок")}, {QStringLiteral("25%"), QString()});
    // The list is gone through twice, so that all rows of the first mode come before those of the
    // second; within a mode the list's own order is kept. A link with another mode is not shown.
    for (const auto& [mode, caption] : {std::pair{imPost, QStringLiteral("Учет")}, std::pair{imUnpost, QStringLiteral("Отмена учета")}}) {
        for (int i = 0; i < links->Count(); ++i) {
            const TLinkedProcItem* link = links->Item(i);
            if (link->Mode() != mode) continue;
            const auto* procedure = dynamic_cast<const TCustomQzDocumentNode*>(node->FindNode(link->ID()));
            // A link whose procedure cannot be found is left out silently, unlike in
            // ProcessLinkedItems. If none can be found, the table has only its header.
            if (!procedure) continue;
            const QString file = m_holder->GetItems(ntProcs).FileNameByNode(procedure);
            const QString name = HTextLine(procedure->GetText());
            // The fixed way up of two folders fits the table's page, the only place this section
            // is used.
            html += QStringLiteral("<tr>") + Cell(caption) +
                    Cell(file.isEmpty() ? name : QStringLiteral("<a href=\"../../Procs/%1\">%2</a>").arg(file, name)) +
                    QStringLiteral("</tr>\r\n");
        }
    }
    return html + TableEnd() + EmptyBase();
}

// Builds the page of a table. The column pages are written on the way, inside ProcessColumns, and
// the table's own page comes at the end.
void THTMLDoc::ProcessTableNode(TMDTableNode* node) {
    QString body = GetHeadedText(QStringLiteral("Описание"), node->Hint(), NotDefined) +
                   GetHeadedText(QStringLiteral("Имя провайдера"), node->GetValidProviderName(), NotDefined) +
                   GetHeadedText(QStringLiteral("База данных"), node->GetDbConnection(), NotDefined) +
                   GetHeadedText(QStringLiteral("Таблица БД"), node->GetStrProp(0), NotDefined) +
                   GetHeadedText(QStringLiteral("Раздел"), node->GetStrProp(1), NotDefined) +
                   GetHeadedText(QStringLiteral("Ключевое поле"), node->GetStrProp(2), NotDefined) + EmptyBase();
    body += ProcessColumns(node) + ProcessParams(node, 2) + ProcessLinkedProcs(node);
    body += GetHeader(QStringLiteral("Опции")) +
            TableStart({QStringLiteral("Наименование"), QStringLiteral("Значение")}) +
            FormatSimpleRow(QStringLiteral("Стиль отображения"),
                            HText(Caption(cMDTableNodeViewStyleDesc, node->ViewStyle()))) +
            FormatBoolRow(QStringLiteral("Запуск в модальном режиме"), node->GetRunMode() == drmModal, 2) +
            FormatBoolRow(QStringLiteral("Только чтение"), node->TableOptions() & tnoReadOnly, 2) +
            FormatBoolRow(QStringLiteral("Применять Разрешения"), node->UseOptions() & usePermissions, 2) +
            FormatBoolRow(QStringLiteral("Разрешить Журналы"), node->UseOptions() & usePostings, 2) + TableEnd() +
            EmptyBase();
    body += ProcessLinkedItems(node);
    // The query and the three change scripts always appear, even when empty. QueryFieldsSection
    // refers readers to the first of them by its heading, so the two texts must stay the same.
    body += ProcessScript(QStringLiteral("Запрос"), node->CommandText(), slSQL) +
            ProcessScript(QStringLiteral("Вставка"), node->GetStrProp(4), slSQL) +
            ProcessScript(QStringLiteral("Обновление"), node->GetStrProp(5), slSQL) +
            ProcessScript(QStringLiteral("Удаление"), node->GetStrProp(6), slSQL);
    WritePage(PagePath(*m_holder, node), Finished(NodeTemplate(node), body));
}

// The node must be a view, as the cast is unchecked; ProcessNode ensures it. The base pointer is
// still passed on to the shared sections, which find out the class themselves.
void THTMLDoc::ProcessViewNode(TCustomQzContentNode* node) {
    auto* view = static_cast<TMDViewNode*>(node);
    QString body = GetHeadedText(QStringLiteral("Описание"), node->Hint(), NotDefined) +
                   GetHeadedText(QStringLiteral("Имя провайдера"), view->GetValidProviderName(), NotDefined) +
                   GetHeader(QStringLiteral("Опции")) +
                   ProcessBoolean(QStringLiteral("Использовать как источник данных"), view->GetUseAsSource(), 2);
    body += ProcessColumns(node) + ProcessParams(node, 2) + ProcessLinkedItems(node) +
            ProcessScript(QStringLiteral("Скрипт"), view->CommandText(), slSQL);
    WritePage(PagePath(*m_holder, node), Finished(NodeTemplate(node), body));
}

// Procedure pages lie directly in the kind's folder, so the parameters' pictures are one folder
// up, not two.
void THTMLDoc::ProcessProcNode(TCustomQzContentNode* node) {
    auto* procedure = static_cast<TMDInsertNode*>(node);
    const QString body = GetHeadedText(QStringLiteral("Описание"), node->Hint(), NotDefined) +
                         ProcessScript(QStringLiteral("Скрипт"), procedure->CommandText(), slSQL) +
                         ProcessParams(node, 1);
    WritePage(PagePath(*m_holder, node), Finished(NodeTemplate(node), body));
}

// An empty description leaves an empty paragraph here, not the "not defined" text that other node
// pages show. ModuleText returns plain text, so it is converted before it goes into the page.
void THTMLDoc::ProcessModuleNode(TCustomQzContentNode* node) {
    auto* module = static_cast<TQzModuleNode*>(node);
    const QString body =
        GetHeader(QStringLiteral("Описание")) + QStringLiteral("<p class=\"Base\">") + HText(node->Hint()) +
        QStringLiteral("</p>\r\n") + EmptyBase() + GetHeader(QStringLiteral("Модуль")) +
        QStringLiteral("<p class=\"Base\">") + HText(ModuleText(module->GetModuleName())) +
        QStringLiteral("</p>\r\n") + EmptyBase() +
        GetHeader(QStringLiteral("Опции")) + TableStart({QStringLiteral("Наименование"), QStringLiteral("Значение")}) +
        FormatBoolRow(QStringLiteral("Модальный диалог"), module->GetRunMode() == drmModal, 1) +
        FormatBoolRow(QStringLiteral("Запуск после подключения к Серверу"), module->GetOptions() & cdoAutoRun, 1) +
        TableEnd() + EmptyBase() + ProcessParams(node, 1);
    WritePage(PagePath(*m_holder, node), Finished(NodeTemplate(node), body));
}

void THTMLDoc::ProcessReportNode(TCustomQzContentNode* node) {
    auto* report = static_cast<TQzReportNode*>(node);
    // Each provider name ends with a line break, and GetHeadedText converts the whole text at
    // once. With no providers it stays empty and, as the default passed below is empty too, the
    // section has an empty paragraph. The heading turns plural from two providers on.
    QString providers;
    const TCustomProviders* list = report->Providers();
    for (int i = 0; list && i < list->Count(); ++i)
        providers += static_cast<const TCustomProviderItem*>(list->Items(i))->ProviderName() + QStringLiteral("\r\n");
    const QString body =
        GetHeadedText(QStringLiteral("Описание"), node->Hint(), NotDefined) + GetHeader(QStringLiteral("Тип представления")) +
        QStringLiteral("<p class=\"Base\"><img src=\"../Images/%1\" border=\"0\">&nbsp;%2</p>\r\n")
            .arg(GetNodeImgFile(report), HTextLine(Caption(cReportKindDesc, report->GetReportKind()))) +
        GetHeadedText(list && list->Count() > 1 ? QStringLiteral("Провайдеры") : QStringLiteral("Имя провайдера"),
                      providers, QString()) +
        ProcessParams(node, 1);
    WritePage(PagePath(*m_holder, node), Finished(NodeTemplate(node), body));
}

// --- Scenarios ---

namespace {

// Comments and steps that can hold others get a row but no page. This has to agree with the
// branches in ProcessActionNode, or the links between step pages would lead to files that are
// never written.
bool HasStepPage(const TCustomQzActionNode* step) {
    return !dynamic_cast<const TQzCommentActionNode*>(step) && !step->GetCanContainChild();
}

} // namespace

// Writes the scenario's page with a row for each step. The header is a table of its own, since
// every step is also a separate table with its own indent; the fixed widths are what keep the
// columns in line.
void THTMLDoc::ProcessMacrosNode(TQzExecActionsNode* node) {
    QString body = GetHeadedText(QStringLiteral("Описание"), node->Hint(), NotDefined) +
                   GetHeader(QStringLiteral("Общие")) +
                   ProcessBoolean(QStringLiteral("Запуск после подключения к серверу"), node->GetOptions() & cdoAutoRun, 2) +
                   ProcessBoolean(QStringLiteral("Разрешить выбор Действий"), node->ChooseActions(), 2) +
                   GetHeader(QStringLiteral("Сценарий")) +
                   QStringLiteral("<table class=\"dtArg\" cellspacing=\"0\" cellpadding=\"2\"><tr>"
                                  "<th width=\"404\" align=\"left\"><p class=\"Base2\"><b>Команда</b></p></th>"
                                  "<th width=\"80\"><p class=\"Base2\"><b>Выполнять</b></p></th>"
                                  "<th width=\"95\"><p class=\"Base2\"><b>Игнорировать ошибки</b></p></th>"
                                  "</tr></table>\r\n");
    TQzActionTree* steps = node->Actions();
    // ProcessActionNode handles one step and does not go into groups, so nested steps appear only
    // because GetNext reaches them. A scenario without an action tree gets the header alone.
    for (TCustomQzActionNode* step = steps ? steps->GetFirst() : nullptr; step;
         step = static_cast<TCustomQzActionNode*>(steps->GetNext(step)))
        body += ProcessActionNode(node, step);
    body += ProcessParams(node, 2);
    WritePage(PagePath(*m_holder, node), Finished(NodeTemplate(node), body));
}

// Returns the step's row for the scenario page and, for a step that has a page, writes that page
// as well.
QString THTMLDoc::ProcessActionNode(TQzExecActionsNode* scenario, TCustomQzActionNode* step) {
    TQzActionTree* steps = scenario->Actions();
    // One is added so that a top step at level 0 still has a picture cell 16 wide.
    const int level = steps->GetNodeLevel(step) + 1;
    const int imageIndex = ActionImageIndex ? ActionImageIndex(*step) : -1;
    const QString image = imageIndex >= 0
                              ? QStringLiteral("<img src=\"../../Images/ActionType%1.bmp\" border=\"0\">").arg(imageIndex)
                              : QString();
    // A step that is not a TQzActionNode has neither flag, and both columns then show "no".
    const auto* action = dynamic_cast<const TQzActionNode*>(step);
    const bool enabled = action && action->Enabled();
    const bool ignoreFailure = action && action->IgnoreFailure();
    const QString name = HTextLine(step->Name());
    QString picture = image, text;
    if (dynamic_cast<const TQzCommentActionNode*>(step)) {
        text = QStringLiteral("<font color=\"#007F00\">") + name + QStringLiteral("</font>");
    } else if (step->GetCanContainChild()) {
        text = QStringLiteral("<b>") + name + QStringLiteral("</b>");
    } else {
        // The same name is built for the neighbours below from their own index. All three places
        // must use one pattern, or the links between steps break.
        const QString file = QStringLiteral("Action%1.html").arg(steps->AbsoluteIndex(step));
        if (!image.isEmpty()) picture = QStringLiteral("<a href=\"%1\">%2</a>").arg(file, image);
        text = QStringLiteral("<a href=\"%1\">%2</a>").arg(file, name);

        // The pages before and after: the nearest steps that have pages, else the scenario's.
        QString prev = QStringLiteral("Index.html"), next = m_holder->NextTopic(scenario);
        // Looks past steps without pages: in the order A, comment, group, B, the page of B leads
        // back to A. If no earlier step has a page, the link stays at the scenario's Index.html.
        for (TCustomQzNode* before = steps->GetPrev(step); before; before = steps->GetPrev(before))
            if (HasStepPage(static_cast<TCustomQzActionNode*>(before))) {
                prev = QStringLiteral("Action%1.html").arg(steps->AbsoluteIndex(before));
                break;
            }
        for (TCustomQzNode* after = steps->GetNext(step); after; after = steps->GetNext(after))
            if (HasStepPage(static_cast<TCustomQzActionNode*>(after))) {
                next = QStringLiteral("Action%1.html").arg(steps->AbsoluteIndex(after));
                break;
            }
        const QString head = GetNodePath(scenario, false) + scenario->GetText() + QStringLiteral(", Действия");
        QString page = ProcessTemplate(QStringLiteral("../../"), step->Name(), head, step->Name(), prev,
                                       QStringLiteral("Index.html"), next);
        // The part common to all steps: the description and the action's type with its picture.
        // ActionStepSection adds what belongs to the step's own class and may add nothing.
        const QString body = GetHeadedText(QStringLiteral("Описание"), step->Comments(), NotDefined) +
                             GetHeader(QStringLiteral("Тип")) + QStringLiteral("<p class=\"Base\"> ") + image +
                             QStringLiteral("&nbsp;") + HTextLine(step->GetActionName()) + QStringLiteral("</p>\r\n") +
                             ActionStepSection(step);
        WritePage(PageFolder(*m_holder, scenario) + file, Finished(page, body));
    }
    // The indent is taken from the text cell, so the two always add up to 400: at level 2 they are
    // 32 and 368 wide. The number is filled in before the text, since in chained arg() calls a
    // "%1" in a step's name would otherwise be taken for a placeholder.
    return QStringLiteral("<table class=\"dtArg2\" border=\"0\" cellspacing=\"0\" cellpadding=\"2\"><tr>") +
           QStringLiteral("<td width=\"%1\" align=\"right\" valign=\"middle\">%2</td>").arg(16 * level).arg(picture) +
           QStringLiteral("<td width=\"%1\" align=\"left\" style=\"border-bottom: 1px solid #999999\">%2</td>")
               .arg(400 - 16 * level)
               .arg(text) +
           QStringLiteral("<td width=\"80\" align=\"center\">") + ProcessBoolean2(enabled, 2) + QStringLiteral("</td>") +
           QStringLiteral("<td width=\"95\" align=\"center\">") + ProcessBoolean2(ignoreFailure, 2) +
           QStringLiteral("</td></tr></table>\r\n");
}

// Picks the section by the step's class and returns an empty text for a class it does not know, so
// such a page shows only the description and type.
QString THTMLDoc::ActionStepSection(const TCustomQzActionNode* step) const {
    // The caption asks for "OK" and "Cancel", while the property tells of "Yes" and "No", hence
    // the negation.
    if (const auto* question = dynamic_cast<const TQzAskQuestionNode*>(step))
        return GetHeadedText(QStringLiteral("Вопрос"), question->Question(), QString()) +
               GetHeader(QStringLiteral("Опции")) + TableStart({QStringLiteral("Наименование"), QStringLiteral("Значение")}) +
               FormatBoolRow(QStringLiteral("Использовать \"OK\" и \"Отмена\" вместо \"Да\" и \"Нет\""),
                             !question->UseYesNo(), 2) +
               FormatSimpleRow(QStringLiteral("Прервать если нажато:"),
                               HTextLine(question->FailMode() == afmNoOrCancel ? QStringLiteral("\"Отмена\" или \"Нет\"")
                                                                               : QStringLiteral("\"OK\" или \"Да\""))) +
               TableEnd() + EmptyBase();
    if (const auto* message = dynamic_cast<const TQzActMessageNode*>(step))
        return GetHeadedText(QStringLiteral("Текст"), message->Msg(), QString());
    if (const auto* script = dynamic_cast<const TQzRunScriptNode*>(step))
        return ProcessScript(QStringLiteral("Скрипт"), script->Script(), slDelphiScript);
    if (const auto* run = dynamic_cast<const TQzRunConsoleAppNode*>(step)) {
        const TQzRunConsoleAppLinkItem* item = run->LinkedItem();
        QString module = NotDefined;
        // An empty ID means that no module was chosen and reads "not defined". An ID that is set
        // but has no documented target reads "not found".
        if (item && item->ID() != GUID_NULL) {
            const TCustomQzDocumentNode* target = item->GetLinkNode();
            const TNodeType type = NodeTypeByClass(target);
            // Being in the catalog is not enough: the target must also be in the holder's list for
            // its type, otherwise it is shown as not found.
            module = target && m_holder->GetItems(type).IndexOf(target) >= 0 ? NodeReference(target) : NotFound(false);
        }
        // The linked item may be null. Each value taken from it is tested separately, so the
        // headings still appear with empty paragraphs below them.
        return GetHeader(QStringLiteral("Модуль")) + QStringLiteral("<p class=\"Base\">") + module +
               QStringLiteral("</p>\r\n") +
               GetHeadedText(QStringLiteral("Заголовок"), item ? item->Caption() : QString(), QString()) +
               GetHeadedText(QStringLiteral("Стиль отображения"),
                             item ? Caption(RunModuleFormStyles, item->FormStyle()) : QString(), QString()) +
               GetHeader(QStringLiteral("Параметры")) + QStringLiteral("<p class=\"Base\">") +
               (item ? Lines(item->BindMap(), QStringLiteral("<br>")) : QString()) + QStringLiteral("</p>\r\n");
    }
    if (const auto* command = dynamic_cast<const TQzConsoleActionNode*>(step)) {
        // Shows the caption of the first entry with the same action. A command that is not in the
        // list gets no section at all, not even a heading.
        for (const ActionRec& action : cMacrosAvailActions)
            if (action.Action == command->ConsoleAction())
                return GetHeadedText(QStringLiteral("Команда"), action.Caption, QString());
        return QString();
    }
    return QString();
}
