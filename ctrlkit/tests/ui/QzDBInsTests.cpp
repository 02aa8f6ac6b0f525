// The inspector's disabled rows: the category cascade, read-only rows, focus that skips them by
// keyboard and by the focus setter, presses that are swallowed, and the disabled colour.

#include "ctrlkit/QzDBIns.h"

#include <QApplication>
#include <QComboBox>
#include <QScopeGuard>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Name, Firm (read-only), a category "Address" with City and Street, Phone.
struct Inspector : ::testing::Test {
    TQzDBInspector inspector;
    TQzInspectorRow* name = Add(TQzRowKind::rkText, "Name");
    TQzInspectorRow* firm = Add(TQzRowKind::rkText, "Firm");
    TQzInspectorRow* address = Add(TQzRowKind::rkCategory, "Address");
    TQzInspectorRow* city = Add(TQzRowKind::rkText, "City", address);
    TQzInspectorRow* street = Add(TQzRowKind::rkText, "Street", address);
    TQzInspectorRow* phone = Add(TQzRowKind::rkText, "Phone");

    void SetUp() override {
        firm->SetReadOnly(true);
        inspector.resize(300, 240);
        inspector.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&inspector));
    }

    TQzInspectorRow* Add(TQzRowKind kind, const char* rowName, TQzInspectorRow* parent = nullptr) {
        TQzInspectorRow* row = inspector.Model().AddRow(kind, parent);
        row->SetName(QString::fromLatin1(rowName));
        row->SetCaption(QString::fromLatin1(rowName));
        row->SetText(QStringLiteral("значение"));
        return row;
    }

    QPoint CaptionCentre(TQzInspectorRow* row) const {
        return inspector.visualRect(inspector.Model().IndexOf(row)).center();
    }
};

} // namespace

TEST_F(Inspector, CategoryPassesTheDisablingToItsRowsWithoutBeingRemembered) {
    inspector.DisableRow(address);
    EXPECT_TRUE(inspector.RowEnabled(address));
    EXPECT_FALSE(inspector.RowEnabled(city));
    EXPECT_FALSE(inspector.RowEnabled(street));
    EXPECT_TRUE(city->ReadOnly());
    ASSERT_EQ(inspector.GetDisabledRowCount(), 2);
    EXPECT_EQ(inspector.GetDisabledRow(0), city);
    EXPECT_EQ(inspector.GetDisabledRow(2), nullptr);

    inspector.EnableRow(address); // never remembered: nothing changes
    EXPECT_FALSE(inspector.RowEnabled(city));
    inspector.EnableRow(city);
    inspector.EnableRow(street);
    EXPECT_TRUE(inspector.RowEnabled(city));
    EXPECT_FALSE(city->ReadOnly());
    EXPECT_EQ(inspector.GetDisabledRowCount(), 0);
}

TEST_F(Inspector, ReadOnlyRowBecomesEditableWhenEnabled) {
    const QModelIndex value = inspector.Model().IndexOf(firm, TQzInspectorModel::colValue);
    inspector.DisableRow(firm);
    inspector.DisableRow(firm); // already disabled: remembered once
    EXPECT_EQ(inspector.GetDisabledRowCount(), 1);
    EXPECT_FALSE(inspector.Model().flags(value) & Qt::ItemIsEditable);
    inspector.EnableRow(firm);
    EXPECT_TRUE(inspector.Model().flags(value) & Qt::ItemIsEditable);
}

TEST_F(Inspector, KeyboardAndFocusSetterSkipDisabledRows) {
    inspector.DisableRow(firm);
    inspector.DisableRow(address);
    inspector.SetFocusedRow(name);
    QTest::keyClick(&inspector, Qt::Key_Down); // over Firm to the category
    EXPECT_EQ(inspector.FocusedRow(), address);
    QTest::keyClick(&inspector, Qt::Key_Down); // over City and Street
    EXPECT_EQ(inspector.FocusedRow(), phone);
    QTest::keyClick(&inspector, Qt::Key_Up); // back: the prior enabled row is the category
    EXPECT_EQ(inspector.FocusedRow(), address);
    QTest::keyClick(&inspector, Qt::Key_Up);
    EXPECT_EQ(inspector.FocusedRow(), name);

    inspector.SetFocusedRow(street); // below the focused row: the next enabled one after it
    EXPECT_EQ(inspector.FocusedRow(), address);
    inspector.SetFocusedRow(phone);
    inspector.SetFocusedRow(firm); // above: the prior enabled one before the focused row
    EXPECT_EQ(inspector.FocusedRow(), address);

    EXPECT_EQ(inspector.GetNextEnabledRow(phone), phone); // nothing after the last row
    EXPECT_EQ(inspector.GetPriorEnabledRow(name), name);
}

TEST_F(Inspector, PressOnADisabledRowIsSwallowed) {
    inspector.DisableRow(firm);
    inspector.SetFocusedRow(name);
    QTest::mouseClick(inspector.viewport(), Qt::LeftButton, {}, CaptionCentre(firm));
    EXPECT_EQ(inspector.FocusedRow(), name);
    QTest::mouseClick(inspector.viewport(), Qt::LeftButton, {}, CaptionCentre(phone));
    EXPECT_EQ(inspector.FocusedRow(), phone);
}

TEST_F(Inspector, DisabledRowIsDrawnWithTheDisabledColour) {
    const QColor marker(255, 0, 255);
    inspector.SetDisabledRowColor(QColorToColor(marker));
    inspector.DisableRow(firm);
    inspector.SetFocusedRow(phone);
    const QImage image = inspector.viewport()->grab().toImage();
    const auto hasMarker = [&](TQzInspectorRow* row) {
        const QModelIndex at = inspector.Model().IndexOf(row);
        const QRect rect = inspector.visualRect(at).united(
            inspector.visualRect(at.siblingAtColumn(TQzInspectorModel::colValue)));
        const qreal ratio = image.devicePixelRatio();
        for (int y = int(rect.top() * ratio); y < int(rect.bottom() * ratio); ++y)
            for (int x = int(rect.left() * ratio); x < int(rect.right() * ratio); ++x)
                if (image.pixelColor(x, y) == marker) return true;
        return false;
    };
    EXPECT_TRUE(hasMarker(firm));
    EXPECT_FALSE(hasMarker(name));
}

// A pick list with pictures shows the value's picture beside its description, in the row and in
// its drop-down list; a row of its own height (a memo) is that high while the others keep theirs.
TEST_F(Inspector, ImageRowsShowTheValuesPicturesAndRowsKeepTheirOwnHeight) {
    QImage red(11, 11, QImage::Format_ARGB32);
    red.fill(Qt::red);
    QImage blue(11, 11, QImage::Format_ARGB32);
    blue.fill(Qt::blue);
    TQzInspectorRow* kind = Add(TQzRowKind::rkImage, "Kind");
    kind->SetValues({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
    kind->SetDescriptions({QStringLiteral("Один"), QStringLiteral("Два"), QStringLiteral("Три")});
    kind->SetImages({red, QImage(), blue});
    const QModelIndex value = inspector.Model().IndexOf(kind, TQzInspectorModel::colValue);
    const struct {
        const char* Text;
        QImage Picture;
        const char* Shown;
    } cases[] = {{"1", red, "Один"}, {"2", QImage(), "Два"}, {"3", blue, "Три"}, {"9", QImage(), "9"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        kind->SetText(QString::fromLatin1(c.Text));
        EXPECT_EQ(value.data(Qt::DisplayRole).toString(), QString::fromUtf8(c.Shown));
        EXPECT_EQ(value.data(Qt::DecorationRole).value<QImage>(), c.Picture);
    }
    QWidget holder;
    QWidget* editor = inspector.itemDelegate()->createEditor(&holder, QStyleOptionViewItem(), value);
    const auto closeEditor = qScopeGuard([&] { inspector.itemDelegate()->destroyEditor(editor, value); });
    inspector.itemDelegate()->setEditorData(editor, value);
    auto* list = qobject_cast<QComboBox*>(editor);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 3);
    EXPECT_FALSE(list->itemIcon(0).isNull());
    EXPECT_TRUE(list->itemIcon(1).isNull());
    EXPECT_EQ(list->itemText(2), QStringLiteral("Три"));

    const int usual = inspector.visualRect(inspector.Model().IndexOf(name)).height();
    TQzInspectorRow* memo = Add(TQzRowKind::rkMemo, "Memo");
    memo->SetHeight(51);
    QApplication::processEvents();
    EXPECT_EQ(inspector.visualRect(inspector.Model().IndexOf(memo)).height(), 51);
    EXPECT_EQ(inspector.visualRect(inspector.Model().IndexOf(phone)).height(), usual);
    EXPECT_LT(usual, 51);
}

// The names' column fits the widest caption, a row under a category with its indentation, as rows
// come, as a caption grows and when the least width asked for is wider.
TEST_F(Inspector, TheNamesColumnFitsTheWidestCaption) {
    const auto needed = [this](TQzInspectorRow* row) {
        const QRect cell = inspector.visualRect(inspector.Model().IndexOf(row, TQzInspectorModel::colCaption));
        return cell.x() - inspector.visualRect(inspector.Model().IndexOf(name)).x() +
               inspector.fontMetrics().horizontalAdvance(row->Caption());
    };
    street->SetCaption(QStringLiteral("Присоединенный столбец справочника"));
    EXPECT_GT(inspector.DividerPos(), needed(street));
    TQzInspectorRow* longer = Add(TQzRowKind::rkText, "Name");
    longer->SetCaption(QStringLiteral("Показать итоги в заголовке группы колонок обзора"));
    EXPECT_GT(inspector.DividerPos(), needed(longer));
    EXPECT_GT(inspector.DividerPos(), 100) << "wider than the eight letters of a bare column";
    inspector.SetDividerPos(900);
    EXPECT_EQ(inspector.DividerPos(), 900);
}

// A check row shows a box and no text: the "1" and "0" (or "True" and "False") it stores are not
// the user's words; only exactly the checked value ticks the box, and ticking it stores that.
TEST_F(Inspector, ACheckRowShowsItsBoxWithoutTheStoredText) {
    TQzInspectorRow* perms = Add(TQzRowKind::rkCheck, "Perms");
    perms->SetValueChecked(QStringLiteral("1"));
    perms->SetValueUnchecked(QStringLiteral("0"));
    const QModelIndex value = inspector.Model().IndexOf(perms, TQzInspectorModel::colValue);
    const struct {
        const char* Text;
        Qt::CheckState Shown;
    } cases[] = {{"1", Qt::Checked}, {"0", Qt::Unchecked}, {"", Qt::Unchecked}, {"True", Qt::Unchecked}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        perms->SetText(QString::fromLatin1(c.Text));
        EXPECT_EQ(value.data(Qt::CheckStateRole).value<Qt::CheckState>(), c.Shown);
        EXPECT_EQ(value.data(Qt::DisplayRole).toString(), QString());
    }
    EXPECT_TRUE(inspector.Model().setData(value, Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(perms->Text(), QStringLiteral("1"));
    EXPECT_EQ(inspector.Model().IndexOf(perms, TQzInspectorModel::colCaption).data().toString(),
              QStringLiteral("Perms"));
}
