/*
 * Exercises schemes, which hold property values under class names and apply them to the widgets of
 * a form. Entries come from a model widget through AddFromStrings or from a hand-written property
 * stream through AddEntry; they are then applied by Execute, by SetComponentScheme or by showing
 * the form, and the tests read the widgets back. Further tests cover the user's scheme file and
 * the previews kept with entries. PropertyLog catches the warnings of the property readers, and
 * its list is shared by all instances.
 */
#include "clientkit/PropertyRecords.h"
#include "clientkit/QzGroupBox.h"
#include "clientkit/QzScheme.h"

#include "support/InstallRootSettings.h"

#include <corelib/CodePages.h>
#include <corelib/ConsoleSettings.h>
#include <coreui/QzDialogAnswers.h>
#include <coreui/QzDialogs.h>
#include <coreui/QzPanel.h>

#include <QBuffer>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A short string of the stream: one length byte, then the text, so Name("Hint") is 4 followed by
// four letters. The single byte limits the text to 255 bytes.
QByteArray Name(const QByteArray& text) {
    return char(text.size()) + text;
}
// Code page 1251 takes one byte per character, so the length byte equals the character count: 8
// for "из файла".
QByteArray Str(const QString& text) {
    return char(vaString) + Name(StrToCp1251(text));
}

// The warnings of the property readers while it lives.
class PropertyLog {
public:
    PropertyLog() {
        Lines().clear();
        // A Qt message handler is a plain function pointer, so the lambda can capture nothing and
        // has to reach the list through the static Lines(). Messages of other categories are
        // dropped while it is installed.
        m_previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& text) {
                if (QLatin1String(context.category) == QLatin1String("vorna.properties")) Lines() << text;
            });
    }
    ~PropertyLog() { qInstallMessageHandler(m_previous); }
    static QStringList& Lines() {
        static QStringList lines;
        return lines;
    }

private:
    QtMessageHandler m_previous;
};

// An entry for a class made from a property stream written by hand.
void AddEntry(TQzScheme& scheme, const QString& key, const QByteArray& records) {
    // The properties follow the signature directly, with no class or object name between them; the
    // closing zero is an empty property name and ends the list.
    QByteArray props = QByteArray("TPF0") + records + '\x00';
    QBuffer stream(&props);
    stream.open(QIODevice::ReadOnly);
    QObject keyHolder;
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_GE(scheme.AddFromStream(&stream, &keyHolder, key, nullptr), 0);
}

QLineEdit* NamedEdit(QWidget* parent, const QString& name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    return edit;
}

TEST(SchemeApply, EntryOfAClassStylesEveryWidgetOfThatClass) {
    QWidget form;
    auto* box = new TQzGroupBox(&form);
    box->setObjectName("gbMain");
    auto* edit = NamedEdit(box, "edName");
    auto* panel = new TQzPanel(&form);
    panel->setObjectName("paTop");

    TQzGroupBox model;
    model.SetCaptionColor(clRed);
    model.CaptionFont().SetStyle(1u << fsItalic);
    model.CaptionFont().SetSize(14);
    model.HighlightOptions().SetCaptionColor(clBlue);
    auto* scheme = new TQzScheme(&form);
    scheme->setObjectName(SCHEME_COMPONENT_NAME);
    const QStringList names{"CaptionColor", "CaptionFont", "HighlightOptions"};
    // The result is the index of the new entry, 0 for the first one. Only the listed properties
    // are taken from the model, and the entry is filed under the model's class.
    ASSERT_EQ(scheme->AddFromStrings(&names, &model, {}, nullptr), 0);
    EXPECT_EQ(scheme->GetClassNames(0), "TQzGroupBox");
    // A set is written as its tag, the member names and an empty name to end it. Ctl3D stands
    // before Hint on purpose: Hint can be read only if the value of the unknown property is
    // skipped correctly.
    AddEntry(*scheme, "QLineEdit",
             Name("Font.Style") + char(vaSet) + Name("fsBold") + '\x00' + Name("Font.Color") + char(vaIdent) +
                 Name("clRed") + Name("Ctl3D") + char(vaFalse) + Name("Hint") + Str("Name"));
    // The explicit length of 5 keeps the zero bytes, which would otherwise cut the literal short.
    // After the type byte comes 0x00008000, low byte first; red is the lowest byte of such a
    // colour, so 0x80 lands in green.
    AddEntry(*scheme, "TQzPanel",
             Name("BevelOuter") + char(vaIdent) + Name("bvNone") + Name("Color") +
                 QByteArray("\x04\x00\x80\x00\x00", 5));

    // Installed after the entries are added, so only warnings from applying them are counted.
    PropertyLog log;
    SetComponentScheme(&form);

    EXPECT_EQ(box->CaptionColor(), clRed);
    EXPECT_TRUE(box->CaptionFont().HasStyle(fsItalic));
    EXPECT_EQ(box->CaptionFont().Size(), 14);
    EXPECT_EQ(box->CaptionFont().Color(), clWhite);
    EXPECT_EQ(box->HighlightOptions().CaptionColor(), clBlue);
    EXPECT_TRUE(edit->font().bold());
    EXPECT_EQ(edit->palette().color(edit->foregroundRole()), QColor(Qt::red));
    EXPECT_EQ(edit->toolTip(), "Name"); // read on after the unknown property
    EXPECT_EQ(panel->BevelOuter(), bvNone);
    EXPECT_EQ(panel->Color(), QColor(0, 0x80, 0));
    ASSERT_EQ(PropertyLog::Lines().size(), 1);
    EXPECT_TRUE(PropertyLog::Lines()[0].contains("Ctl3D")) << PropertyLog::Lines()[0].toStdString();
}

TEST(SchemeApply, OwnedComponentsOrEveryPartWithRecursiveExecute) {
    QWidget form;
    auto* named = NamedEdit(&form, "edName");
    auto* unnamed = new QLineEdit(&form);
    auto* spin = new QSpinBox(&form);
    spin->setObjectName("seCount");
    auto* inner = spin->findChild<QLineEdit*>();
    ASSERT_NE(inner, nullptr);
    // A child of the form but a window of its own, so its edit stays unstyled in both runs.
    auto* dialog = new QDialog(&form);
    auto* inDialog = NamedEdit(dialog, "edOther");
    auto* keyOnly = NamedEdit(&form, "edKey");

    TQzScheme scheme(&form);
    AddEntry(scheme, "QLineEdit", Name("Hint") + Str("styled"));
    AddEntry(scheme, "Special", Name("Hint") + Str("never"));
    // Without the recursive setting, the unnamed edit and the one the spin box built for itself
    // are passed over.
    scheme.Execute();
    EXPECT_EQ(named->toolTip(), "styled");
    EXPECT_EQ(keyOnly->toolTip(), "styled");
    EXPECT_EQ(unnamed->toolTip(), QString());
    EXPECT_EQ(inner->toolTip(), QString());
    EXPECT_EQ(inDialog->toolTip(), QString());
    EXPECT_EQ(form.toolTip(), QString()); // the form itself is not styled

    scheme.SetRecursiveExecute(true);
    scheme.Execute();
    EXPECT_EQ(unnamed->toolTip(), "styled");
    EXPECT_EQ(inner->toolTip(), "styled");
    EXPECT_EQ(inDialog->toolTip(), QString());
}

TEST(SchemeApply, ShowingTheFormAppliesAnActiveSchemeAndReportsErrors) {
    QWidget form;
    auto* edit = NamedEdit(&form, "edName");
    auto* scheme = new TQzScheme(&form);
    AddEntry(*scheme, "QLineEdit", Name("Hint") + Str("shown"));
    QStringList calls;
    GlobalOnSchemeExecute = [&calls](QObject* sender) { calls << "global " + sender->objectName(); };
    scheme->setObjectName(SCHEME_COMPONENT_NAME);
    scheme->OnExecute = [&calls](QObject*) { calls << "own"; };
    // The scheme is built by hand instead of being read from a form stream, so the test makes this
    // call itself.
    scheme->Loaded();

    scheme->SetActive(false);
    form.show();
    EXPECT_EQ(edit->toolTip(), QString());
    // A visible form gets no new show event, so it is hidden before each further attempt.
    form.hide();
    scheme->SetActive(true);
    form.show();
    EXPECT_EQ(edit->toolTip(), "shown");
    // The global handler runs before the scheme's own, and the single pair shows that the inactive
    // scheme called neither.
    EXPECT_EQ(calls, QStringList({"global " + SCHEME_COMPONENT_NAME, "own"}));
    form.hide();

    scheme->Clear();
    AddEntry(*scheme, "QLineEdit", Name("Color") + char(vaIdent) + Name("clNoSuch"));
    // Has to be in place before the show: the unknown colour name raises an error dialog, which
    // this answers by pressing button 0.
    TQzDialogAnswerScope answers({TQzDialogAnswer::Press(0)});
    form.show();
    EXPECT_TRUE(form.isVisible());
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_EQ(answers.Requests()[0].Caption, RSError);
    // The handler holds a reference to calls, which ends with this test.
    GlobalOnSchemeExecute = nullptr;
}

using UserScheme = InstallRootSettings;

TEST_F(UserScheme, FormsWithoutASchemeUseTheUsersSchemeFile) {
    QWidget form;
    auto* first = NamedEdit(&form, "edFirst");
    auto* second = NamedEdit(&form, "edSecond");
    SetComponentScheme(&form); // no file yet: nothing happens
    EXPECT_EQ(first->toolTip(), QString());

    // Has no owner, so the form can get at its entries only through the saved file.
    TQzScheme saved;
    AddEntry(saved, "QLineEdit", Name("Hint") + Str("из файла"));
    const QString file = DeskClientSettings().GetCommonFullPath(10);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
    saved.SaveToFile(file);

    SetComponentScheme(first); // a control alone
    EXPECT_EQ(first->toolTip(), "из файла");
    EXPECT_EQ(second->toolTip(), QString());
    SetComponentScheme(&form);
    EXPECT_EQ(second->toolTip(), "из файла");
    EXPECT_TRUE(form.findChildren<TQzScheme*>().isEmpty()); // the scheme of the call is gone
    SetComponentScheme(nullptr);
}

TEST(SchemePreviews, StoredAsJpegAndReadBackAsImages) {
    QImage picture(24, 16, QImage::Format_RGB32);
    picture.fill(QColor(200, 30, 30));
    QLineEdit edit;
    TQzScheme scheme;
    const QStringList names{"Hint"};
    ASSERT_EQ(scheme.AddFromStrings(&names, &edit, "Красная", &picture), 0);
    const QByteArray jpeg = scheme.GetPreviewData(0);
    // FF D8 is the marker that opens every JPEG.
    EXPECT_TRUE(jpeg.startsWith("\xFF\xD8"));
    const QImage preview = scheme.GetPreviews(0);
    ASSERT_EQ(preview.size(), picture.size());
    // JPEG is lossy, so red may be off by up to 8; the sample is taken at the middle of the 24 by
    // 16 picture.
    EXPECT_NEAR(QColor(preview.pixel(12, 8)).red(), 200, 8);
    scheme.SetDescriptions(0, "Красный стиль");

    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    scheme.SaveToStream(stream);
    // Saving leaves the position at the end, where loading would find nothing.
    stream.seek(0);
    TQzScheme loaded;
    loaded.SetLoadPreviews(true);
    loaded.LoadFromStream(stream);
    EXPECT_EQ(loaded.GetDescriptions(0), "Красный стиль");
    // Equal bytes show that the stored JPEG is carried over as it is, not encoded a second time.
    EXPECT_EQ(loaded.GetPreviewData(0), jpeg);

    loaded.SetPreviews(0, QImage());
    EXPECT_TRUE(loaded.GetPreviews(0).isNull());
}

} // namespace
