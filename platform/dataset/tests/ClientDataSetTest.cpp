// Cursors, order, filters, search, links and events of the client dataset.

#include "dataset/ClientDataSet.h"
#include "dataset/DBErrors.h"
#include "dataset/DataSource.h"
#include "support/DataSetFixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Builds four records with IDs 1 to 4, accepted and with the cursor on the first. Tests below rely
// on these IDs, on the stored order and on a change count of zero.
std::unique_ptr<TClientDataSet> People() {
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs().Add(QStringLiteral("ID"), TFieldType::ftInteger);
    ds->FieldDefs().Add(QStringLiteral("NAME"), TFieldType::ftString, 30);
    ds->FieldDefs().Add(QStringLiteral("CITY"), TFieldType::ftString, 30);
    ds->CreateDataSet();
    // Names that differ only in case ("Анна", "анна") tell case-sensitive comparison from
    // insensitive, and two cities with two people each serve the filters.
    const char* rows[][2] = {{"борис", "Тверь"}, {"Анна", "Москва"}, {"анна", "Тверь"}, {"Вера", "Москва"}};
    int id = 1;
    for (auto& r : rows) {
        AddRow(*ds, id++, QString::fromUtf8(r[0]));
        // AddRow fills ID and NAME only, so the city takes an edit of its own.
        ds->Edit();
        ds->FieldByName(QStringLiteral("CITY"))->SetAsString(QString::fromUtf8(r[1]));
        ds->Post();
    }
    // Accepts the inserts and edits above; otherwise each test would start with pending changes in
    // its log.
    ds->MergeChangeLog();
    ds->First();
    return ds;
}

TEST(ClientDataSet, FieldsKeepTypeSizeAndDataSize) {
    auto ds = MakeTable();
    TField* name = ds->FieldByName(QStringLiteral("NAME"));
    EXPECT_EQ(name->Size(), 20);
    // The data size of a string field is one more than its size: 20 + 1 = 21.
    EXPECT_EQ(name->DataSize(), 21);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("UID"))->DataSize(), 39);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("WIDE"))->DataSize(), 22);
    EXPECT_TRUE(ds->FieldByName(QStringLiteral("ID"))->Required());
    EXPECT_TRUE(ds->FieldByName(QStringLiteral("ID"))->IsKey());
    // The type is compared by number, so reordering the enumerators of TFieldType breaks this
    // check.
    EXPECT_EQ(int(ds->FieldByName(QStringLiteral("AMOUNT"))->DataType()), 8);
    // Text longer than the field is cut to its size; bad values are refused.
    ds->Edit();
    name->SetAsString(QString(25, QLatin1Char('x')));
    EXPECT_EQ(name->AsString().size(), 20);
    // 40000 fits an int, so the refusal has to come from the field's own narrower range.
    EXPECT_THROW(ds->FieldByName(QStringLiteral("QTY"))->SetAsInteger(40000), EDatabaseError);
    EXPECT_THROW(ds->FieldByName(QStringLiteral("UID"))->SetAsString(QStringLiteral("not a guid")),
                 EDatabaseError);
    EXPECT_THROW(ds->FieldByName(QStringLiteral("PRICE"))->SetAsString(QStringLiteral("abc")), Exception);
    ds->FieldByName(QStringLiteral("PRICE"))->SetAsString(QStringLiteral("1.5"));
    EXPECT_DOUBLE_EQ(ds->FieldByName(QStringLiteral("PRICE"))->AsFloat(), 1.5);
    // Leaves the edit state, which makes the assignment below fail whatever its text.
    ds->Cancel();
    EXPECT_THROW(name->SetAsString(QStringLiteral("x")), EDatabaseError); // not editing
}

TEST(ClientDataSet, OrderByIndexesAndKeepsItOnInsert) {
    auto ds = People();
    ds->SetIndexFieldNames(QStringLiteral("NAME"));
    // Without a case option the comparison puts capitals before small letters, so "Вера" comes
    // ahead of "анна".
    EXPECT_EQ(Names(*ds), (QStringList{QStringLiteral("Анна"), QStringLiteral("Вера"), QStringLiteral("анна"),
                                       QStringLiteral("борис")}));
    // CITY is named again as the descending field, so "Тверь" comes before "Москва"; names still
    // ascend within a city.
    ds->AddIndex(QStringLiteral("byCityName"), QStringLiteral("CITY;NAME"), 0, QStringLiteral("CITY"),
                 QStringLiteral("NAME"));
    ds->SetIndexName(QStringLiteral("byCityName"));
    EXPECT_EQ(Names(*ds), (QStringList{QStringLiteral("анна"), QStringLiteral("борис"),
                                       QStringLiteral("Анна"), QStringLiteral("Вера")}));
    AddRow(*ds, 9, QStringLiteral("Яков")); // CITY Null sorts first, descending puts it last
    EXPECT_EQ(ds->RecNo(), 5);
    ds->SetIndexName(QString());
    // An empty index name returns to the stored order, where the appended record is last.
    EXPECT_EQ(Names(*ds).last(), QStringLiteral("Яков"));
    EXPECT_THROW(ds->SetIndexName(QStringLiteral("none")), EDatabaseError);
    EXPECT_THROW(ds->SetIndexFieldNames(QStringLiteral("NOPE")), EDatabaseError);
    // The two refused settings must leave a working view with all 5 records.
    EXPECT_EQ(Names(*ds).size(), 5);
}

TEST(ClientDataSet, InsertGoesBeforeTheCurrentRecord) {
    auto ds = People();
    ds->First();
    ds->Next();
    // The cursor is on record 2, so the new record takes number 2 and the old one becomes number
    // 3.
    ds->Insert();
    ds->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("Новая"));
    ds->Post();
    EXPECT_EQ(ds->RecNo(), 2);
    EXPECT_EQ(Names(*ds)[1], QStringLiteral("Новая"));
    // and stays there after a save and reload.
    TClientDataSet copy;
    copy.SetData(ds->Data());
    EXPECT_EQ(Names(copy)[1], QStringLiteral("Новая"));
}

TEST(ClientDataSet, UniqueIndexRaisesKeyViolation) {
    auto ds = People();
    // The index is never selected as the order, yet Post checks new keys against it.
    ds->AddIndex(QStringLiteral("pk"), QStringLiteral("ID"), ixPrimary);
    ds->Append();
    ds->FieldByName(QStringLiteral("ID"))->SetAsInteger(2);
    // Caught by hand, and not with EXPECT_THROW, so that the error code can be checked too.
    try {
        ds->Post();
        FAIL();
    } catch (const EDBClient& e) {
        EXPECT_EQ(e.ErrorCode(), DBERR_KEYVIOL);
    }
    // A failed post keeps the dataset in dsInsert with the entered values, so correcting the ID
    // and posting again is enough.
    EXPECT_EQ(ds->State(), TDataSetState::dsInsert);
    ds->FieldByName(QStringLiteral("ID"))->SetAsInteger(20);
    ds->Post();
    EXPECT_EQ(ds->RecordCount(), 5);
}

TEST(ClientDataSet, RequiredFieldsAndConstraints) {
    auto ds = MakeTable();
    ds->Append();
    EXPECT_THROW(ds->Post(), EDatabaseError); // ID is required
    ds->Cancel();
    TField* qty = ds->FieldByName(QStringLiteral("QTY"));
    qty->SetCustomConstraint(QStringLiteral("QTY > 0 and QTY < 100"));
    qty->SetConstraintErrorMessage(QStringLiteral("Количество от 1 до 99"));
    // The cancelled append leaves the dataset on an existing record, whose ID is filled, so only
    // the constraint can stop this post.
    ds->Edit();
    qty->SetAsInteger(0);
    try {
        ds->Post();
        FAIL();
    } catch (const EDBClient& e) {
        // The field's own message replaces a general one, and the text before it tells which
        // dataset raised it.
        EXPECT_EQ(e.Message(), QStringLiteral("cdsTable: Количество от 1 до 99"));
    }
    qty->Clear(); // Null passes a constraint
    ds->Post();
    // A malformed constraint is accepted when it is set and fails only when a post evaluates it,
    // as EFilterError and not as a constraint violation.
    qty->SetCustomConstraint(QStringLiteral("QTY >"));
    ds->Edit();
    qty->SetAsInteger(5);
    EXPECT_THROW(ds->Post(), EFilterError);
}

TEST(ClientDataSet, FilterTextAndEventCombine) {
    auto ds = People();
    ds->SetFilter(QStringLiteral("CITY = 'Тверь'"));
    // The filter text alone changes nothing; it takes effect with SetFiltered.
    EXPECT_EQ(ds->RecordCount(), 4); // not filtered yet
    ds->SetFiltered(true);
    EXPECT_EQ(Names(*ds), (QStringList{QStringLiteral("борис"), QStringLiteral("анна")}));
    ds->OnFilterRecord = [](TDataSet& d, bool& accept) {
        accept = d.FieldByName(QStringLiteral("ID"))->AsInteger() > 1;
    };
    // Set again after the handler is assigned, so the view checked next is built with both tests:
    // "борис" passes the city but has ID 1, and only "анна" with ID 3 passes both.
    ds->SetFilter(QStringLiteral("CITY = 'Тверь'"));
    EXPECT_EQ(Names(*ds), (QStringList{QStringLiteral("анна")}));
    // A posted record that no longer passes leaves the view.
    ds->Edit();
    ds->FieldByName(QStringLiteral("CITY"))->SetAsString(QStringLiteral("Москва"));
    ds->Post();
    EXPECT_TRUE(ds->IsEmpty());
    ds->SetFilterOptions(foCaseInsensitive);
    ds->SetFilter(QStringLiteral("NAME = 'АННА'"));
    // Ignoring case, the text matches IDs 2 and 3, and the handler, still in place, accepts both.
    EXPECT_EQ(ds->RecordCount(), 2);
    EXPECT_THROW(ds->SetFilter(QStringLiteral("NAME = ")), EFilterError);
    // A text that does not parse is refused before it replaces the old one, so the earlier filter
    // stays.
    EXPECT_EQ(ds->Filter(), QStringLiteral("NAME = 'АННА'"));
    EXPECT_THROW(ds->SetFilter(QStringLiteral("MISSING = 1")), EFilterError);
}

TEST(ClientDataSet, LocateAndLookup) {
    auto ds = People();
    EXPECT_TRUE(ds->Locate(QStringLiteral("NAME"), Variant(QStringLiteral("анна"))));
    // An exact search passes over "Анна" at 2 and stops at 3; ignoring case, the next search stops
    // at 2.
    EXPECT_EQ(ds->RecNo(), 3);
    EXPECT_TRUE(ds->Locate(QStringLiteral("NAME"), Variant(QStringLiteral("АННА")), loCaseInsensitive));
    EXPECT_EQ(ds->RecNo(), 2);
    // A partial key needs only the beginning, so "Ве" finds "Вера". The field name is matched
    // without regard to case.
    EXPECT_TRUE(ds->Locate(QStringLiteral("name"), Variant(QStringLiteral("Ве")), loPartialKey));
    EXPECT_EQ(ds->RecNo(), 4);
    // Several key fields take an array with one value for each, in the order of the names.
    EXPECT_TRUE(ds->Locate(QStringLiteral("CITY;NAME"), Variant::ArrayOf({Variant(QStringLiteral("Тверь")),
                                                                          Variant(QStringLiteral("анна"))})));
    EXPECT_EQ(ds->RecNo(), 3);
    // The text "1" is compared with an integer field by value and not by type.
    EXPECT_TRUE(ds->Locate(QStringLiteral("ID"), Variant(QStringLiteral("1"))));
    EXPECT_EQ(ds->RecNo(), 1);
    EXPECT_FALSE(ds->Locate(QStringLiteral("NAME"), Variant(QStringLiteral("Зоя"))));
    // A search that finds nothing leaves the cursor where it was.
    EXPECT_EQ(ds->RecNo(), 1);
    EXPECT_THROW(ds->Locate(QStringLiteral("NOPE"), Variant(1)), EDatabaseError);

    EXPECT_EQ(ds->Lookup(QStringLiteral("ID"), Variant(4), QStringLiteral("NAME")).ToString(),
              QStringLiteral("Вера"));
    // One result field gives a plain value, several give an array in the order asked, so element 1
    // is the city.
    const Variant two = ds->Lookup(QStringLiteral("ID"), Variant(2), QStringLiteral("NAME;CITY"));
    EXPECT_EQ(two.GetElement(1).ToString(), QStringLiteral("Москва"));
    // No match gives Null, not an error.
    EXPECT_TRUE(ds->Lookup(QStringLiteral("ID"), Variant(99), QStringLiteral("NAME")).IsNull());
    EXPECT_EQ(ds->RecNo(), 1); // Lookup does not move the cursor
}

TEST(ClientDataSet, NavigationAndBookmarks) {
    auto ds = People();
    EXPECT_TRUE(ds->Bof());
    ds->Prior();
    EXPECT_EQ(ds->RecNo(), 1);
    // MoveBy returns the steps really made: from record 1 of 4 only 3 are possible, and running
    // past the end sets Eof.
    EXPECT_EQ(ds->MoveBy(10), 3);
    EXPECT_TRUE(ds->Eof());
    const TBookmark last = ds->Bookmark();
    ds->First();
    const TBookmark first = ds->Bookmark();
    EXPECT_EQ(ds->CompareBookmarks(first, last), -1);
    // An empty bookmark sorts before a bookmark of any record here.
    EXPECT_EQ(ds->CompareBookmarks(TBookmark(), first), -1);
    ds->SetIndexFieldNames(QStringLiteral("NAME")); // bookmarks survive a change of order
    ds->GotoBookmark(last);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Вера"));
    ds->Delete();
    // The bookmark stands for the record, not a position, so it is not valid once the record is
    // deleted, though three others remain.
    EXPECT_FALSE(ds->BookmarkValid(last));
    EXPECT_THROW(ds->GotoBookmark(last), EDatabaseError);
    ds->SetRecNo(99);
    // A number past the end is cut to the last record, 3 of the 3 left.
    EXPECT_EQ(ds->RecNo(), 3);
}

TEST(ClientDataSet, CalculatedAndLookupFields) {
    // The lookup field below keeps working on this dataset, so it is declared first and thus
    // destroyed after the one that uses it.
    auto cities = std::make_unique<TClientDataSet>();
    cities->FieldDefs().Add(QStringLiteral("CITY"), TFieldType::ftString, 30);
    cities->FieldDefs().Add(QStringLiteral("REGION"), TFieldType::ftString, 30);
    cities->CreateDataSet();
    cities->AppendRecord({Variant(QStringLiteral("Тверь")), Variant(QStringLiteral("Тверская"))});

    TClientDataSet ds;
    ds.FieldDefs().Add(QStringLiteral("ID"), TFieldType::ftInteger);
    ds.FieldDefs().Add(QStringLiteral("NAME"), TFieldType::ftString, 30);
    ds.FieldDefs().Add(QStringLiteral("CITY"), TFieldType::ftString, 30);
    TField* label =
        ds.CreateField(QStringLiteral("LABEL"), TFieldType::ftString, 60, TFieldKind::fkCalculated);
    // For each record, its CITY is searched among the CITY values of the other dataset, and the
    // REGION found there is shown.
    TField* region = ds.CreateField(QStringLiteral("REGION"), TFieldType::ftString, 30, TFieldKind::fkLookup);
    region->SetLookupDataSet(cities.get());
    region->SetKeyFields(QStringLiteral("CITY"));
    region->SetLookupKeyFields(QStringLiteral("CITY"));
    region->SetLookupResultField(QStringLiteral("REGION"));
    int calcs = 0;
    ds.OnCalcFields = [&](TDataSet& d) {
        ++calcs;
        d.FieldByName(QStringLiteral("LABEL"))
            ->SetAsString(d.FieldByName(QStringLiteral("NAME"))->AsString() + QStringLiteral("!"));
    };
    ds.CreateDataSet();
    EXPECT_EQ(ds.FieldCount(), 5);
    // Three fields come from the definitions and two were created by hand. The defined ones go
    // first although the others already existed.
    EXPECT_EQ(ds.Fields(0)->FieldName(), QStringLiteral("ID"));
    ds.AppendRecord({Variant(1), Variant(QStringLiteral("А")), Variant(QStringLiteral("Тверь"))});
    ds.AppendRecord({Variant(2), Variant(QStringLiteral("Б")), Variant(QStringLiteral("Москва"))});
    // Row 0 is read while the cursor stands on the second record, so calculated and lookup values
    // must belong to the row asked for.
    EXPECT_EQ(ds.FieldValueAt(0, label).ToString(), QStringLiteral("А!"));
    EXPECT_EQ(ds.FieldValueAt(0, region).ToString(), QStringLiteral("Тверская"));
    // "Москва" is not in the lookup dataset, which gives Null.
    EXPECT_TRUE(ds.FieldValueAt(1, region).IsNull());
    ds.Edit();
    ds.FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("В"));
    EXPECT_EQ(label->AsString(), QStringLiteral("В!")); // recalculated on field change
    ds.Cancel();
    EXPECT_GT(calcs, 0);
    // A calculated field takes values only while OnCalcFields runs.
    EXPECT_THROW(label->SetAsString(QStringLiteral("x")), EDatabaseError);
    ds.SetFilter(QStringLiteral("LABEL = 'Б!'"));
    ds.SetFiltered(true);
    // The filter sees calculated values. The cancelled edit left "Б", so its label "Б!" matches
    // one record.
    EXPECT_EQ(ds.RecordCount(), 1);
}

TEST(ClientDataSet, AnInternalCalcFieldShowsWhatOnCalcFieldsGaveItsRecord) {
    TClientDataSet ds;
    TField* id = ds.CreateField(QStringLiteral("ID"), TFieldType::ftInteger);
    TField* twice =
        ds.CreateField(QStringLiteral("TWICE"), TFieldType::ftInteger, -1, TFieldKind::fkInternalCalc);
    TField* label =
        ds.CreateField(QStringLiteral("LABEL"), TFieldType::ftString, 20, TFieldKind::fkCalculated);
    // The handler writes through the captured fields; both must show values of the record being
    // calculated, not of the one shown before.
    ds.OnCalcFields = [&](TDataSet&) {
        twice->SetAsInteger(id->AsInteger() * 2);
        label->SetAsString(id->AsString());
    };
    ds.CreateDataSet();
    for (int i = 1; i <= 3; ++i)
        ds.AppendRecord({Variant(i)});
    // Browsed records are read where they are kept, except the values their calculation gave.
    for (const bool forth : {true, false}) {
        // Walking both ways shows a value left over from a neighbour, as that would be one too
        // small going forth and one too large going back.
        forth ? ds.First() : ds.Last();
        for (int seen = 0; seen < 3; ++seen, forth ? ds.Next() : ds.Prior()) {
            // Back from the end, seen 0, 1, 2 expects IDs 3, 2, 1.
            const int expected = forth ? seen + 1 : 3 - seen;
            EXPECT_EQ(label->AsString(), QString::number(expected));
            EXPECT_EQ(twice->AsInteger(), expected * 2);
            EXPECT_EQ(id->AsInteger(), expected);
        }
    }
}

TEST(ClientDataSet, MasterDetailFollowsTheMaster) {
    auto master = People();
    TDataSource source(master.get());
    TClientDataSet detail;
    detail.FieldDefs().Add(QStringLiteral("PERSON"), TFieldType::ftInteger);
    detail.FieldDefs().Add(QStringLiteral("NAME"), TFieldType::ftString, 30);
    detail.CreateDataSet();
    detail.AppendRecord({Variant(1), Variant(QStringLiteral("d1"))});
    detail.AppendRecord({Variant(2), Variant(QStringLiteral("d2"))});
    detail.AppendRecord({Variant(1), Variant(QStringLiteral("d3"))});
    // The index field PERSON is what the master's ID is matched with; the two lists pair up by
    // position.
    detail.SetIndexFieldNames(QStringLiteral("PERSON"));
    detail.SetMasterFields(QStringLiteral("ID"));
    detail.SetMasterSource(&source);
    master->First();
    EXPECT_EQ(Names(detail), (QStringList{QStringLiteral("d1"), QStringLiteral("d3")}));
    master->Next();
    // Moving the master is enough to change the range; the detail is not touched here.
    EXPECT_EQ(Names(detail), (QStringList{QStringLiteral("d2")}));
    // A new detail record takes the master's key.
    detail.Append();
    detail.FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("d4"));
    detail.Post();
    // PERSON was never assigned: it comes from the master's current ID, 2. Without it the new
    // record would fall out of its own range.
    EXPECT_EQ(detail.FieldByName(QStringLiteral("PERSON"))->AsInteger(), 2);
    EXPECT_EQ(detail.RecordCount(), 2);
    master->Close();
    // A closed master limits nothing, so all records show: the three first ones and "d4".
    EXPECT_EQ(detail.RecordCount(), 4);
    // A master link back to itself is refused.
    TDataSource own(&detail);
    // A dataset that is its own master would follow itself without end.
    EXPECT_THROW(detail.SetMasterSource(&own), EDatabaseError);
}

TEST(ClientDataSet, ClonesShareRecordsButNotCursors) {
    auto ds = People();
    TClientDataSet clone;
    // With false the clone takes over the settings of its source; the two datasets at the end
    // compare this with true.
    clone.CloneCursor(ds.get(), false);
    clone.SetFilter(QStringLiteral("CITY = 'Москва'"));
    clone.SetFiltered(true);
    EXPECT_EQ(clone.RecordCount(), 2);
    EXPECT_EQ(ds->RecordCount(), 4);
    clone.Last();
    // The clone moved to its last record and the source stayed on its first.
    EXPECT_EQ(ds->RecNo(), 1);
    // A change in one is seen by the other and logged once for both.
    clone.Edit();
    clone.FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("Вера Н."));
    clone.Post();
    ds->Last();
    EXPECT_EQ(ds->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Вера Н."));
    // The edit was made in the clone, but the log belongs to the shared records, so the source
    // counts it.
    EXPECT_EQ(ds->ChangeCount(), 1);
    AddRow(*ds, 7, QStringLiteral("Глеб"));
    ds->Edit();
    ds->FieldByName(QStringLiteral("CITY"))->SetAsString(QStringLiteral("Москва"));
    ds->Post();
    // The new record had no city and was not in the clone's view; the edit to "Москва" brings it
    // in, 2 to 3.
    EXPECT_EQ(clone.RecordCount(), 3);
    ds->Delete();
    EXPECT_EQ(clone.RecordCount(), 2);
    // One edit in the clone, then an insert, an edit and a delete in the source: 4 steps in one
    // log.
    EXPECT_EQ(clone.ChangeCount(), 4);
    ds->CancelUpdates();
    EXPECT_EQ(clone.RecordCount(), 2);
    clone.Locate(QStringLiteral("ID"), Variant(4));
    // Cancelling in the source also undoes the edit that was made through the clone.
    EXPECT_EQ(clone.FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Вера"));

    TClientDataSet settings;
    settings.CloneCursor(&clone, false);
    // The filter came along with the clone's settings; the reset clone below has none and sees all
    // 4 records.
    EXPECT_TRUE(settings.Filtered());
    TClientDataSet reset;
    reset.CloneCursor(&clone, true);
    EXPECT_FALSE(reset.Filtered());
    EXPECT_EQ(reset.RecordCount(), 4);
    // The source closing leaves the clone with the records.
    ds.reset();
    EXPECT_EQ(reset.RecordCount(), 4);
}

TEST(ClientDataSet, NestedDataSetsFollowTheParent) {
    TClientDataSet orders;
    orders.FieldDefs().Add(QStringLiteral("ID"), TFieldType::ftInteger);
    TFieldDef& lines = orders.FieldDefs().Add(QStringLiteral("LINES"), TFieldType::ftDataSet);
    lines.ChildDefs().Add(QStringLiteral("NAME"), TFieldType::ftString, 20);
    lines.ChildDefs().Add(QStringLiteral("QTY"), TFieldType::ftInteger);
    orders.CreateDataSet();
    auto* field = dynamic_cast<TDataSetField*>(orders.FieldByName(QStringLiteral("LINES")));
    ASSERT_NE(field, nullptr);
    TDataSet* nested = field->NestedDataSet();
    ASSERT_TRUE(nested->Active());
    // The nested dataset is open as soon as its parent is, and shows no records while the parent
    // has none.
    EXPECT_TRUE(nested->IsEmpty());
    EXPECT_THROW(nested->Append(), EDatabaseError); // no parent record yet

    orders.Append();
    orders.FieldByName(QStringLiteral("ID"))->SetAsInteger(1);
    // Lines may be added while the parent record itself is not posted yet; they are kept with it
    // when it is.
    nested->AppendRecord({Variant(QStringLiteral("гвозди")), Variant(100)});
    nested->AppendRecord({Variant(QStringLiteral("шурупы")), Variant(50)});
    orders.Post();
    orders.Append();
    orders.FieldByName(QStringLiteral("ID"))->SetAsInteger(2);
    orders.Post();
    // This time the parent is already posted and only browsed, and the line goes to its current
    // record, order 2.
    nested->AppendRecord({Variant(QStringLiteral("клей")), Variant(1)});
    EXPECT_EQ(Names(*nested), (QStringList{QStringLiteral("клей")}));
    orders.First();
    EXPECT_EQ(Names(*nested), (QStringList{QStringLiteral("гвозди"), QStringLiteral("шурупы")}));
    orders.MergeChangeLog();
    // Merging the parent also accepts the changes of the lines under every order.
    EXPECT_EQ(orders.ChangeCount(), 0);

    nested->Last();
    nested->Delete();
    // The deletion was made in the nested dataset but counts as a change of the parent.
    EXPECT_EQ(orders.ChangeCount(), 1);
    const TDataPacket delta = orders.DeltaPacket();
    ASSERT_EQ(delta.Data.Rows.size(), 1u);
    // No field of the order changed. Its row is in the delta only to carry the changed line, and
    // its state says so.
    EXPECT_EQ(delta.Data.Rows[0].State, rsDetailUpdated);
    ASSERT_EQ(delta.Data.Rows[0].Nested[0]->Rows.size(), 1u);
    EXPECT_EQ(delta.Data.Rows[0].Nested[0]->Rows[0].Kind(), TUpdateKind::ukDelete);

    // Nested rows and their pending changes survive a save and reload.
    TClientDataSet copy;
    copy.SetXMLData(orders.XMLData());
    EXPECT_EQ(copy.ChangeCount(), 1);
    TDataSet* copyLines =
        dynamic_cast<TDataSetField*>(copy.FieldByName(QStringLiteral("LINES")))->NestedDataSet();
    // "шурупы" stays hidden after the reload, so its deletion was saved as a pending change.
    EXPECT_EQ(Names(*copyLines), (QStringList{QStringLiteral("гвозди")}));
    copy.Next();
    EXPECT_EQ(Names(*copyLines), (QStringList{QStringLiteral("клей")}));
}

TEST(ClientDataSet, AReopenedDataSetStartsAtItsFirstRecord) {
    // The record the dataset was on when it closed is not looked for among the reopened ones: a
    // nested dataset reopens on the same rows, and a reloaded one may have rows where the old
    // ones were.
    TClientDataSet orders;
    orders.FieldDefs().Add(QStringLiteral("ID"), TFieldType::ftInteger);
    orders.FieldDefs()
        .Add(QStringLiteral("LINES"), TFieldType::ftDataSet)
        .ChildDefs()
        .Add(QStringLiteral("NAME"), TFieldType::ftString, 20);
    orders.CreateDataSet();
    TDataSet* lines =
        dynamic_cast<TDataSetField*>(orders.FieldByName(QStringLiteral("LINES")))->NestedDataSet();
    orders.Append();
    orders.FieldByName(QStringLiteral("ID"))->SetAsInteger(1);
    for (const char* name : {"гвозди", "шурупы", "клей"})
        lines->AppendRecord({Variant(QString::fromUtf8(name))});
    orders.Post();
    auto people = People();
    // Taken before the loop moves or closes anything, so that the reload brings back the same
    // records.
    const Variant data = people->Data();
    // The cast gives both list elements one type, which the braced list needs.
    for (TDataSet* ds : {lines, static_cast<TDataSet*>(people.get())}) {
        ds->Last();
        ds->Close();
        // The nested dataset is only reopened, while this one also gets its records anew: the two
        // cases named above.
        if (ds == people.get()) people->SetData(data);
        ds->Open();
        EXPECT_EQ(ds->RecNo(), 1) << ds->FieldByName(QStringLiteral("NAME"))->AsString().toStdString();
        EXPECT_TRUE(ds->Bof());
    }
}

TEST(ClientDataSet, EventsAndErrorHandlers) {
    auto ds = People();
    QStringList log;
    ds->BeforeInsert = [&](TDataSet&) { log << QStringLiteral("BeforeInsert"); };
    ds->OnNewRecord = [&](TDataSet& d) {
        log << QStringLiteral("OnNewRecord");
        d.FieldByName(QStringLiteral("CITY"))->SetAsString(QStringLiteral("Казань"));
    };
    ds->AfterInsert = [&](TDataSet&) { log << QStringLiteral("AfterInsert"); };
    ds->BeforePost = [&](TDataSet&) { log << QStringLiteral("BeforePost"); };
    ds->AfterPost = [&](TDataSet&) { log << QStringLiteral("AfterPost"); };
    ds->BeforeScroll = [&](TDataSet&) { log << QStringLiteral("BeforeScroll"); };
    ds->AfterScroll = [&](TDataSet&) { log << QStringLiteral("AfterScroll"); };
    ds->Append();
    EXPECT_FALSE(ds->Modified()); // defaults of OnNewRecord do not count as a change
    ds->Cancel();
    // The defaults are set before AfterInsert, and Cancel adds nothing to this log.
    EXPECT_EQ(log, (QStringList{QStringLiteral("BeforeInsert"), QStringLiteral("BeforeScroll"),
                                QStringLiteral("OnNewRecord"), QStringLiteral("AfterInsert"),
                                QStringLiteral("AfterScroll")}));
    log.clear();
    ds->Edit();
    ds->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("Б"));
    // Moving away from an edited record saves it first, so the post events come before the scroll
    // events.
    ds->Next(); // posts first
    EXPECT_EQ(log, (QStringList{QStringLiteral("BeforePost"), QStringLiteral("AfterPost"),
                                QStringLiteral("BeforeScroll"), QStringLiteral("AfterScroll")}));

    int attempts = 0;
    ds->BeforePost = nullptr;
    // Gives the record a free ID and asks for another try. The counter limits the tries, or a post
    // that kept failing would repeat forever.
    ds->OnPostError = [&](TDataSet& d, EDatabaseError&, TDataAction& action) {
        ++attempts;
        d.FieldByName(QStringLiteral("ID"))->SetAsInteger(50);
        action = attempts < 2 ? TDataAction::daRetry : TDataAction::daAbort;
    };
    // From here two records may not share an ID, though the index is not selected. The cursor is
    // past the first record, so ID 1 is a duplicate.
    ds->AddIndex(QStringLiteral("pk"), QStringLiteral("ID"), ixUnique);
    ds->Edit();
    ds->FieldByName(QStringLiteral("ID"))->SetAsInteger(1);
    ds->Post(); // the retry succeeds with ID 50
    EXPECT_EQ(attempts, 1);
    ds->Edit();
    ds->FieldByName(QStringLiteral("ID"))->SetAsInteger(1);
    ds->OnPostError = [&](TDataSet&, EDatabaseError&, TDataAction& action) { action = TDataAction::daAbort; };
    // With daAbort the caller gets EAbort in place of the key error. The edit stays open, hence
    // the Cancel that follows.
    EXPECT_THROW(ds->Post(), EAbort);
    ds->Cancel();
    ds->Edit();
    TField* name = ds->FieldByName(QStringLiteral("NAME"));
    name->OnValidate = [](TField& f) {
        if (f.AsString().isEmpty()) throw EDatabaseError(QStringLiteral("Имя не может быть пустым"));
    };
    EXPECT_THROW(name->SetAsString(QString()), EDatabaseError);
    // The handler throws while the value is being set, and the field keeps its old one.
    EXPECT_FALSE(name->AsString().isEmpty());
    int changes = 0;
    name->OnChange = [&](TField&) { ++changes; };
    name->SetAsString(QStringLiteral("Г"));
    EXPECT_EQ(changes, 1);
}

TEST(ClientDataSet, DataSourcesHearOfChanges) {
    auto ds = People();
    TDataSource source(ds.get());
    int dataChanges = 0, stateChanges = 0;
    source.OnDataChange = [&](TDataSource&, TField*) { ++dataChanges; };
    source.OnStateChange = [&](TDataSource&) { ++stateChanges; };
    // Counts the calls a data-aware control would get.
    struct Link : TDataLink {
        int scrolled = 0, active = 0, editing = 0;
        void DataSetScrolled(int) override { ++scrolled; }
        void ActiveChanged() override { ++active; }
        void EditingChanged() override { ++editing; }
    } link;
    link.SetDataSource(&source);
    EXPECT_TRUE(link.Active());
    ds->Next();
    EXPECT_EQ(link.scrolled, 1);
    ds->Edit();
    EXPECT_TRUE(link.Editing());
    ds->Cancel();
    // One call on entering the edit and one on leaving it; the source counts the same two changes
    // of state.
    EXPECT_EQ(link.editing, 2);
    EXPECT_EQ(stateChanges, 2);
    ds->DisableControls();
    const int before = dataChanges;
    ds->Next();
    ds->Next();
    // While controls are disabled the moves are not reported at all.
    EXPECT_EQ(dataChanges, before);
    ds->EnableControls();
    // Two moves were held back, yet enabling reports once, since a listener needs only the final
    // state.
    EXPECT_EQ(dataChanges, before + 1);
    ds->Close();
    EXPECT_FALSE(link.Active());
}

TEST(ClientDataSet, FileNameLoadsOnOpenAndSavesOnClose) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("people.cds"));
    {
        // The saving dataset is gone before the file is opened by another one, so what is read can
        // come only from the file.
        auto ds = People();
        ds->SaveToFile(file);
    }
    TClientDataSet ds;
    ds.SetFileName(file);
    ds.Open();
    EXPECT_EQ(ds.RecordCount(), 4);
    ds.First();
    ds.Delete();
    // Close writes the records back to the file because FileName is set.
    ds.Close();
    EXPECT_FALSE(ds.Active());
    ds.Open();
    EXPECT_EQ(ds.RecordCount(), 3);
    // The deletion comes back as a pending change, so the log is saved along with the records.
    EXPECT_EQ(ds.ChangeCount(), 1);
    EXPECT_EQ(ds.XMLData().left(5), QStringLiteral("<?xml"));
    // A file that is not there is an error unless field definitions describe a new table.
    TClientDataSet none;
    none.SetFileName(dir.filePath(QStringLiteral("none.cds")));
    EXPECT_THROW(none.Open(), EDatabaseError);
    none.FieldDefs().Add(QStringLiteral("A"), TFieldType::ftInteger);
    // With a definition present the missing file means a new, empty table, and Close creates the
    // file.
    none.Open();
    none.AppendRecord({Variant(1)});
    none.Close();
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("none.cds"))));
}

} // namespace

// A number with more digits before the point than its column holds is refused as it is typed,
// naming the field, not by the database at the save; one that fits is taken.
TEST(ClientDataSet, ANumberTooBigForItsColumnIsRefusedInTheCell) {
    for (const TFieldType type : {TFieldType::ftBCD, TFieldType::ftFMTBcd}) {
        TClientDataSet ds;
        // 12 digits in all with 2 after the point leave 10 before it, the limit the message
        // states.
        ds.FieldDefs().Add(QStringLiteral("PRICE"), type, 2).Precision = 12;
        ds.CreateDataSet();
        TField* price = ds.FieldByName(QStringLiteral("PRICE"));
        price->SetDisplayLabel(QStringLiteral("Цена"));
        ds.Append();
        // 10000000000 has 11 digits before the point, one too many; 1e20 has 21, though it is
        // typed in four characters.
        for (const QString& typed : {QStringLiteral("1e20"), QStringLiteral("10000000000")}) {
            // Caught by hand to check the text: it has to name the field by its display label and
            // give the limit.
            try {
                price->SetAsString(typed);
                ADD_FAILURE() << typed.toStdString() << " taken";
            } catch (const EDatabaseError& e) {
                EXPECT_TRUE(e.Message().contains(QStringLiteral("поля «Цена»"))) << e.Message().toStdString();
                EXPECT_TRUE(e.Message().contains(QStringLiteral("не больше 10 цифр до запятой")))
                    << e.Message().toStdString();
            }
        }
        // The limit holds for negative numbers and for values set directly, not only for typed
        // text.
        EXPECT_THROW(price->SetValue(Variant(-1e11)), EDatabaseError);
        // The largest value that fits: 10 digits before the point and 2 after.
        price->SetValue(Variant(9999999999.99));
        EXPECT_DOUBLE_EQ(price->AsFloat(), 9999999999.99);
    }
}
