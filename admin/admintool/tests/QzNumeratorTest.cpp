// The counters store of the administration manager on real files of a temporary site.

#include "QzNumerator.h"

#include "support/ServerSite.h"

#include <dataset/ClientDataSet.h>
#include <dataset/Fields.h>
#include <srvcore/SecurityDefs.h>

#include <QDir>
#include <QFileInfo>

namespace CF = CounterFields;
using enum TFieldType;

namespace {

// Checks the counters store through its file: what one TQzNumerator writes, a second one opened on
// the same file must read. The fixture adds a file of an older layout and a list of the backups
// made from it. The tests cover generated codes, system entries, migration, a damaged file,
// expressions that call the store again, and resets.
class QzNumeratorTest : public ServerSite {
protected:
    // A counters file of an older structure: no ResetCondition, a field since dropped.
    void WriteOldCountersFile() {
        TClientDataSet old;
        old.FieldDefs().Add(CF::Code, ftString, 22);
        old.FieldDefs().Add(CF::Type, ftSmallint, 0);
        old.FieldDefs().Add(CF::Name, ftString, 32);
        old.FieldDefs().Add(CF::InitialValue, ftString, 32);
        old.FieldDefs().Add(CF::Increment, ftInteger, 0);
        old.FieldDefs().Add(CF::CurrentValue, ftString, 32);
        old.FieldDefs().Add(QStringLiteral("Obsolete"), ftString, 10);
        old.CreateDataSet();
        // Values go in the order of the field definitions above. ORDER stands at 41 with step 1,
        // so its next value must be 42.
        old.AppendRecord({Variant(QStringLiteral("ORDER")), Variant(0), Variant(QStringLiteral("Заказы")),
                          Variant(QStringLiteral("1")), Variant(1), Variant(QStringLiteral("41")),
                          Variant(QStringLiteral("x"))});
        // A counter of letters with step 2: after C comes E, which shows that type and increment
        // survive the migration.
        old.AppendRecord({Variant(QStringLiteral("LETTER")), Variant(1), Variant(QStringLiteral("Буквы")),
                          Variant(QStringLiteral("A")), Variant(2), Variant(QStringLiteral("C")),
                          Variant(QStringLiteral("y"))});
        SaveStoreFile(old, SecurityFilePath(CountersFileName));
    }

    // Looks beside the counters file for names that begin with its name and end in .bak, so the
    // tests can count how often a backup was made.
    static QStringList Backups() {
        return QDir(QFileInfo(SecurityFilePath(CountersFileName)).absolutePath())
            .entryList({CountersFileName + QStringLiteral(".*.bak")}, QDir::Files);
    }
};

TEST_F(QzNumeratorTest, NewEntriesWithoutCodeGetGeneratedCodesAndNames) {
    TQzNumerator store;
    QString code;
    // The empty code is passed by reference and comes back filled; the empty name then takes the
    // same text.
    ASSERT_TRUE(store.SetCounter(code, QString(), QStringLiteral("0"), QStringLiteral("0"), QString(), ctNumeric, 1,
                                 false));
    EXPECT_EQ(code.size(), CounterCodeSize);
    ASSERT_TRUE(store.Counters()->Locate(CF::Code, Variant(code)));
    EXPECT_EQ(store.Counters()->FieldByName(CF::Name)->AsString(), code);

    // Editing under another code leaves two counters.
    QString renamed = QStringLiteral("OTHER");
    ASSERT_TRUE(store.SetCounter(renamed, QStringLiteral("Другой"), QStringLiteral("0"), QStringLiteral("5"),
                                 QString(), ctNumeric, 1, false));
    EXPECT_EQ(store.Counters()->RecordCount(), 2);

    // What was written is what a new store reads from the file.
    TQzNumerator again;
    // GetCounter only reads and NextCounter steps: 5, then 6, then still 6.
    EXPECT_EQ(again.GetCounter(renamed), QStringLiteral("5"));
    EXPECT_EQ(again.NextCounter(renamed), QStringLiteral("6"));
    EXPECT_EQ(again.GetCounter(renamed), QStringLiteral("6"));
}

TEST_F(QzNumeratorTest, SystemCounterCanBeDeletedSystemSeriesCannot) {
    TQzNumerator store;
    QString counter = QStringLiteral("SYS");
    ASSERT_TRUE(store.SetCounter(counter, QString(), QStringLiteral("0"), QStringLiteral("0"), QString(), ctNumeric,
                                 1, true));
    QString series = QStringLiteral("SYSNO");
    // The format is an expression. Here it is a quoted constant, so the number is N and no counter
    // is involved.
    ASSERT_TRUE(store.SetNumerator(series, QString(), QStringLiteral("'N'"), true));
    // System entries are listed and found, and edited only as the system's.
    EXPECT_EQ(store.NextNumber(series), QStringLiteral("N"));
    // The entry was written with the system flag; a write without that flag is refused.
    EXPECT_FALSE(store.SetCounter(counter, QStringLiteral("x"), QStringLiteral("0"), QStringLiteral("0"), QString(),
                                  ctNumeric, 1, false));

    EXPECT_TRUE(store.DeleteCounter(counter));
    EXPECT_FALSE(store.Counters()->Locate(CF::Code, Variant(counter)));
    // The refusal shows in the result, and the series is still in the table afterwards.
    EXPECT_FALSE(store.DeleteNumerator(series, false));
    EXPECT_TRUE(store.Numerators()->Locate(CF::Code, Variant(series)));
}

TEST_F(QzNumeratorTest, OldFileIsMigratedAndBackedUpNotEmptied) {
    WriteOldCountersFile();
    {
        // The migration runs in the constructor, so its warning is there before the first
        // operation. The block ends this store's life before the second one opens the file.
        TQzNumerator store;
        ASSERT_EQ(store.Warnings().size(), 1);
        const QStringList backups = Backups();
        ASSERT_EQ(backups.size(), 1);
        // The warning has to name both the backup and the dropped field, so that the user can find
        // the data left out.
        EXPECT_TRUE(store.Warnings().first().contains(backups.first()));
        EXPECT_TRUE(store.Warnings().first().contains(QStringLiteral("Obsolete")));
        EXPECT_EQ(store.Counters()->RecordCount(), 2);
        EXPECT_EQ(store.GetCounter(QStringLiteral("ORDER")), QStringLiteral("41"));
        EXPECT_EQ(store.NextCounter(QStringLiteral("ORDER")), QStringLiteral("42"));
        EXPECT_EQ(store.NextCounter(QStringLiteral("LETTER")), QStringLiteral("E"));
    }
    // The file now has the current structure: no second migration, values kept.
    TQzNumerator again;
    EXPECT_TRUE(again.Warnings().isEmpty());
    EXPECT_EQ(Backups().size(), 1);
    // 42 was issued by the first store, so reading it here shows that the step reached the
    // migrated file.
    EXPECT_EQ(again.GetCounter(QStringLiteral("ORDER")), QStringLiteral("42"));
}

TEST_F(QzNumeratorTest, UnreadableFileIsToldAndLeftAsItIs) {
    QFile file(SecurityFilePath(CountersFileName));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a data packet");
    file.close();
    // A damaged file does not stop the constructor, which only leaves a warning; the first
    // operation throws.
    TQzNumerator store;
    ASSERT_EQ(store.Warnings().size(), 1);
    EXPECT_TRUE(store.Warnings().first().startsWith(QStringLiteral("Файл счетчиков поврежден")))
        << store.Warnings().first().toStdString();
    EXPECT_THROW(store.NextCounter(QStringLiteral("ORDER")), ECounterStoreError);
    // The bytes are compared after the failed operation, to show that neither opening nor stepping
    // replaced the file.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("not a data packet"));
    EXPECT_TRUE(Backups().isEmpty());
}

TEST_F(QzNumeratorTest, ExpressionsCallTheStoreAgain) {
    TQzNumerator store;
    // Made over the store before the first condition that calls NextCounter.
    TQzNumeratorScripts scripts(store);
    QString inner = QStringLiteral("INNER");
    ASSERT_TRUE(store.SetCounter(inner, QString(), QStringLiteral("0"), QStringLiteral("0"), QString(), ctNumeric, 1,
                                 false));
    // The reset condition steps another counter of the store, and holds once that one reached 2.
    QString outer = QStringLiteral("OUTER");
    // The condition is evaluated once per issued value and steps INNER as it goes, so the checks
    // below depend on their order.
    ASSERT_TRUE(store.SetCounter(outer, QString(), QStringLiteral("100"), QStringLiteral("100"),
                                 QStringLiteral("NextCounter('INNER') = '2'"), ctNumeric, 1, false));
    EXPECT_EQ(store.NextCounter(outer), QStringLiteral("101")); // INNER 1: kept
    EXPECT_EQ(store.NextCounter(outer), QStringLiteral("102")); // INNER 2: reset after issuing
    EXPECT_EQ(store.GetCounter(outer), QString());
    EXPECT_EQ(store.NextCounter(outer), QStringLiteral("100")); // the start value again; INNER 3
    EXPECT_EQ(store.GetCounter(inner), QStringLiteral("3"));

    QString series = QStringLiteral("ORDERNO");
    ASSERT_TRUE(store.SetNumerator(series, QString(), QStringLiteral("'З-' + NextCounter('INNER')"), false));
    // INNER stood at 3, so the format steps it to 4 and joins that to the prefix.
    EXPECT_EQ(store.NextNumber(series), QStringLiteral("З-4"));

    // A counter whose condition steps itself ends at the nesting bound instead of the stack's.
    QString self = QStringLiteral("SELF");
    ASSERT_TRUE(store.SetCounter(self, QString(), QStringLiteral("0"), QStringLiteral("0"),
                                 QStringLiteral("NextCounter('SELF') = ''"), ctNumeric, 1, false));
    // Only the return with some value is checked, not which value the nested steps arrive at.
    EXPECT_FALSE(store.NextCounter(self).isEmpty());
}

TEST_F(QzNumeratorTest, ResetIsWrittenAtOnceAndTheStartValueComesNext) {
    TQzNumerator store;
    QString code = QStringLiteral("C");
    // The initial value 7 and the current value 10 differ on purpose: after the reset 7 must come,
    // while a counter merely stepped on would give 11.
    ASSERT_TRUE(store.SetCounter(code, QString(), QStringLiteral("7"), QStringLiteral("10"), QString(), ctNumeric, 1,
                                 false));
    ASSERT_TRUE(store.ResetCounter(code));
    // A second store sees the empty value, which shows that the reset is in the file and not just
    // in the first one's memory.
    TQzNumerator reader;
    EXPECT_EQ(reader.GetCounter(code), QString());
    EXPECT_EQ(reader.NextCounter(code), QStringLiteral("7"));
    // The grid's copy of the other program shows what was issued once it reads again.
    store.Refresh();
    // The first store learns of the 7 issued by the other one through Refresh, as the page does
    // when it is shown.
    ASSERT_TRUE(store.Counters()->Locate(CF::Code, Variant(code)));
    EXPECT_EQ(store.Counters()->FieldByName(CF::CurrentValue)->AsString(), QStringLiteral("7"));
}

} // namespace
