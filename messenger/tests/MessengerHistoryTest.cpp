// The stored history of a peer: its file under the own user's folder, the fields and index of
// the file, the numbering that goes on from the file's last MsgId, the order of reading back,
// whole texts and data, and a file that cannot be read set aside once.

#include "support/MessengerFixture.h"

#include "messenger/MessengerHistory.h"

#include <coreui/QzDialogAnswers.h>
#include <dataset/Fields.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const TGUID OwnID = TGUID::Parse("{AAAAAAAA-0000-0000-0000-00000000000A}");
const TGUID PeerID = TGUID::Parse("{BBBBBBBB-0000-0000-0000-00000000000B}");

class MessengerHistory : public MessengerTest {
protected:
    // broker belongs to the base fixture, so its SetUp() runs before broker is filled in; the own
    // ID and name are in place before SetOwnUser().
    void SetUp() override {
        MessengerTest::SetUp();
        broker->ownID = OwnID;
        broker->ownName = Q("ivanova");
        SetOwnUser();
        peer = std::make_shared<TUserData>(PeerID, Q("petrov"), Q("Петров"));
    }

    QString FileName() const { return LogFolder() + GUIDToString(PeerID) + Q(".xml"); }

    // The texts and MsgIds of the history as read back.
    QStringList ReadBack() {
        QStringList texts;
        // A history still held by the test comes back as the same live object; otherwise a new one
        // is made from the file. The cast opens GetRecordSet(), whose current record moves with
        // the iterator, so MsgId and text belong to one message.
        const auto history = std::dynamic_pointer_cast<TRecordsetUserHistory>(Manager().GetUserHistory(peer));
        IMsgIteratorPtr it = history->CreateIterator();
        for (it->First(); !it->IsDone(); it->Next()) {
            const IMessageDataPtr msg = it->GetCurrentItem();
            texts << QString::number(history->GetRecordSet().FieldByName(Q("MsgId"))->AsInteger()) + u' ' +
                         msg->GetMsgText();
        }
        return texts;
    }

    // A file written as another program run left it: records with these MsgIds, in this order.
    void WriteFile(const std::vector<int>& ids) {
        auto dataSet = TMessengerHelper::CreateHistoryDataSet();
        // One id sets stamp, text and MsgId alike: 41 gives the stamp 45041 and the text
        // "сообщение 41".
        for (int id : ids)
            TMessengerHelper::AddMessageToDataSet(
                *dataSet, TMessageData(45000 + id, Q("сообщение %1").arg(id), Variant::Null(), 0, mtInBound), id);
        // QFile creates a file but no folders, so the path has to exist before open().
        QDir().mkpath(LogFolder());
        QFile file(FileName());
        // A failed ASSERT_TRUE leaves only this helper; the test that called it goes on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file is closed as the helper returns, which flushes the bytes before a history reads
        // them.
        file.write(dataSet->DataPacket().ToXml());
    }

    std::shared_ptr<TUserData> peer;
};

TEST_F(MessengerHistory, TheFirstMessageMakesTheOwnersFoldersAndRecordOne) {
    Manager().GetUserHistory(peer)->Add(Message(Q("первое"), mtOutBound));
    ASSERT_TRUE(QFileInfo::exists(FileName()));
    // An empty mask result means that neither the group nor others may read or write the file.
    EXPECT_EQ(QFileInfo(FileName()).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup |
                                                     QFile::WriteOther),
              QFileDevice::Permissions());
    for (const QString& folder : {LogFolder(), Manager().GetSettingsFolder()})
        EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther),
                  QFileDevice::Permissions())
            << folder.toStdString();

    // The file holds the six fields and the index, whatever its bytes.
    TClientDataSet stored;
    stored.LoadFromFile(FileName());
    QStringList fields;
    for (int i = 0; i < stored.FieldCount(); ++i)
        fields << stored.Fields(i)->FieldName() + u':' + FieldTypeName(stored.Fields(i)->DataType());
    EXPECT_EQ(fields, (QStringList{Q("MsgId:ftAutoInc"), Q("Stamp:ftDateTime"), Q("MsgType:ftSmallint"),
                                   Q("MsgText:ftMemo"), Q("MsgData:ftBlob"), Q("Flags:ftInteger")}));
    ASSERT_EQ(stored.IndexDefs().Count(), 1);
    EXPECT_EQ(stored.IndexDefs()[0].Name, Q("MsgId_PK"));
    EXPECT_EQ(stored.IndexDefs()[0].Fields, Q("MsgId"));
    EXPECT_EQ(stored.IndexDefs()[0].Options, TIndexOptions(ixPrimary | ixUnique));
    EXPECT_EQ(ReadBack(), QStringList{Q("1 первое")});
}

TEST_F(MessengerHistory, NumberingGoesOnFromTheLastMsgIdAndReadsBackInItsOrder) {
    // The highest id stands first and 17 last: the new message gets 41 + 1 = 42, not 18, and
    // reading back sorts by MsgId instead of keeping the file's order.
    WriteFile({41, 3, 17});
    Manager().GetUserHistory(peer)->Add(Message(Q("новое"), mtOutBound));
    EXPECT_EQ(ReadBack(), (QStringList{Q("3 сообщение 3"), Q("17 сообщение 17"), Q("41 сообщение 41"),
                                       Q("42 новое")}));
    // Each new history object reads the file again: the next one goes on from 42.
    Manager().GetUserHistory(peer)->Add(Message(Q("ещё"), mtInBound));
    EXPECT_EQ(ReadBack().last(), Q("43 ещё"));
}

TEST_F(MessengerHistory, KeepsWholeTextsDataFlagsAndTypes) {
    // The ending after 300 letters would be lost if the text were cut to a shorter length; the
    // whole is 306 characters.
    const QString longText = QString(300, u'ж') + Q(" конец");
    const Variant data = Variant::ArrayOf({Variant(Q("вложение")), Variant(7)});
    auto history = Manager().GetUserHistory(peer);
    history->Add(std::make_shared<TMessageData>(45123.25, longText, data, 5, mtOutBound));
    // Letting go of the history makes the next GetUserHistory() build a new object from the file;
    // while this one lived, it would be returned and the stored file would stay unchecked.
    history.reset();

    IMsgIteratorPtr it = Manager().GetUserHistory(peer)->CreateIterator();
    it->First();
    ASSERT_FALSE(it->IsDone());
    const IMessageDataPtr msg = it->GetCurrentItem();
    EXPECT_EQ(msg->GetMsgText(), longText);
    EXPECT_DOUBLE_EQ(msg->GetStamp(), 45123.25);
    EXPECT_EQ(msg->GetFlags(), 5);
    EXPECT_EQ(msg->GetMsgType(), mtOutBound);
    ASSERT_TRUE(msg->GetData().IsArray());
    EXPECT_EQ(msg->GetData().GetElement(0).ToString(), Q("вложение"));
    EXPECT_EQ(msg->GetData().GetElement(1).ToInt(), 7);
    it->Next();
    EXPECT_TRUE(it->IsDone());
    EXPECT_THROW(it->GetCurrentItem(), EIteratorOutOfBounds);
}

TEST_F(MessengerHistory, AnUnreadableFileIsSetAsideOnceAndANewHistoryStarts) {
    QDir().mkpath(LogFolder());
    QFile file(FileName());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<не история>");
    file.close();
    // The prepared Enter answers the one dialog expected, so that the test doesn't wait for a
    // user.
    TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
    Manager().GetUserHistory(peer)->Add(Message(Q("после сбоя"), mtInBound));
    ASSERT_EQ(answers.Requests().size(), 1u);
    // The file by its name, its folder only in the log.
    const QString told = answers.Requests()[0].Text;
    EXPECT_TRUE(told.contains(QFileInfo(FileName()).fileName())) << told.toStdString();
    EXPECT_FALSE(told.contains(QFileInfo(FileName()).absolutePath())) << told.toStdString();
    EXPECT_TRUE(QFileInfo::exists(FileName() + Q(".bad")));
    // Nothing was taken from the unreadable file, so numbering starts at 1.
    EXPECT_EQ(ReadBack(), QStringList{Q("1 после сбоя")});
    EXPECT_EQ(answers.Requests().size(), 1u); // the new file reads
}

TEST_F(MessengerHistory, ClearEmptiesTheFileAndKeepsTheNumbering) {
    auto history = std::dynamic_pointer_cast<TRecordsetUserHistory>(Manager().GetUserHistory(peer));
    history->Add(Message(Q("а"), mtInBound));
    history->Add(Message(Q("б"), mtInBound));
    history->Clear();
    EXPECT_EQ(history->CreateIterator()->GetCount(), 0);
    // "а" and "б" took 1 and 2; after Clear() the next number is still 3, though no record is left
    // to read it from.
    history->Add(Message(Q("в"), mtInBound));
    EXPECT_EQ(ReadBack(), QStringList{Q("3 в")});
    // history is still held, so ReadBack() saw the live object. Loading the file separately shows
    // that the cleared records have left it too.
    TClientDataSet stored;
    stored.LoadFromFile(FileName());
    EXPECT_EQ(stored.RecordCount(), 1);
}

TEST_F(MessengerHistory, OneLiveHistoryPerPeerAndNoneWithoutCurrentUser) {
    const IUserHistoryPtr first = Manager().GetUserHistory(peer);
    EXPECT_EQ(Manager().GetUserHistory(peer), first);
    try {
        // This goes past the manager, which would hand back the live object; the direct creation
        // raises as long as first holds the peer's history.
        CreateHistory<TRecordsetUserHistory>(*peer);
        ADD_FAILURE() << "a second history of the peer";
    } catch (const EMessengerError& e) {
        EXPECT_EQ(e.Message(), SHistoryAlreadyCreated.arg(Q("petrov")));
    }
    Manager().SetCurrentUser(nullptr);
    // A new ID has no live history that could be handed back, so the call has to create one and
    // meets the missing current user.
    const auto other = std::make_shared<TUserData>(NewGUID(), Q("sidorov"), QString());
    try {
        Manager().GetUserHistory(other);
        ADD_FAILURE() << "a history without a current user";
    } catch (const EMessengerError& e) {
        EXPECT_EQ(e.Message(), SHistoryNoCurrentUser);
    }
}

} // namespace
