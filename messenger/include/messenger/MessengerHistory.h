#pragma once
// The stored history of one peer: every message the manager puts, sent or received, kept in a
// file of the current user on the local disk:
//
//   <the manager's settings folder>Log/{OWN}/{PEER}.xml
//
// both GUIDs in their 38-character braced upper-case form (the own one the manager's current
// user's, the peer's the history's), made from GUID values, never from a message's text.
//
// The file is a dataset in the XML form of our data packets (dataset/DataPacket.h) with these
// fields, in this order, and one index "MsgId_PK" on "MsgId", primary and unique:
//
//   field     type                      required  holds
//   MsgId     auto-increment integer    yes       1, 2, ... assigned by the history
//   Stamp     date-time                 yes       the message's stamp
//   MsgType   16-bit integer            no        0 received, 1 sent (TMsgType)
//   MsgText   memo                      no        the whole text (no width limit)
//   MsgData   blob                      no        the message's data in the component filer's
//                                                 variant encoding (corelib/Filer.h); Null: none
//   Flags     32-bit integer            no        the message's flags
//
// The next message gets the last MsgId + 1 (1 in a new file). Every change rewrites the whole
// file: written to a new file beside it and then put in its place, readable by its owner only,
// as are the folders of the log.
//
// A file that cannot be read is reported once, with its name (a warning box), renamed with the
// extension ".bad" (replacing an older one), and a new history starts: the user can always chat.
// Without a current user there is no file: making the history raises.
//
// At most one live history per peer (the history registry of MessengerClasses.h): making a
// second raises "History object for user "%s" already created.".

#include "messenger/MessengerClasses.h"

#include <dataset/ClientDataSet.h>

#include <memory>

class TFieldDefs;

inline const QString SHistoryBadFile = QStringLiteral(
    "Не удается прочитать историю сообщений \"%1\": %2\nФайл сохранен как \"%3\", история начата заново.");
inline const QString SHistoryNoCurrentUser =
    QStringLiteral("История сообщений недоступна: текущий пользователь не задан.");
inline const QString SHistoryWriteError = QStringLiteral("Не удается записать историю сообщений \"%1\": %2");

class TFileBasedUserHistory : public TCustomUserHistory {
public:
    // Makes the folder of the file (CheckOutputFolder).
    explicit TFileBasedUserHistory(const IUserData& user);

    // The parent's Add, then SaveToFile.
    void Add(const IMessageDataPtr& msg) override;
    // The path above with the extension ".dat"; empty when the manager has no current user.
    virtual QString GetFileName() const;
    virtual void SaveToFile() = 0;

protected:
    // Creates the folder of GetFileName with every missing parent, owner-only; raises when there
    // is no file name or the folder cannot be made.
    void CheckOutputFolder() const;
};

class TRecordsetUserHistory : public TFileBasedUserHistory {
public:
    // Reads the file when it exists (Prepare).
    explicit TRecordsetUserHistory(const IUserData& user);
    ~TRecordsetUserHistory() override;

    // GetFileName of the parent with the extension ".xml".
    QString GetFileName() const override;
    // Empties the history and rewrites the file; the next ID stays.
    void Clear() override;
    IMsgIteratorPtr CreateIterator() override;
    // Joins the history registry (raises for a second live history of the peer).
    void Initialize() override;
    // Leaves the history registry.
    void Finalize() override;
    void SaveToFile() override;

    // The dataset holding the messages.
    TClientDataSet& GetRecordSet() { return *m_dataSet; }
    qint32 NextID() const noexcept { return m_nextID; }

protected:
    void DoAdd(const IMessageDataPtr& msg) override;

private:
    void Prepare();
    // The file moved aside and reported; `reason` is what the reading said.
    void SetAsideUnreadableFile(const QString& fileName, const QString& reason);

    std::unique_ptr<TClientDataSet> m_dataSet;
    qint32 m_nextID = 1;
};

// Class methods of the history's dataset.
struct TMessengerHelper {
    // A new empty dataset with the six fields and the index, open.
    static std::unique_ptr<TClientDataSet> CreateHistoryDataSet();
    // Clears the definitions and adds the six fields in order.
    static void GetFieldDefs(TFieldDefs& fieldDefs);
    // Appends the message as record `id`; a failure cancels the append and is raised.
    static void AddMessageToDataSet(TDataSet& dataSet, const IMessageData& msg, qint32 id);
    // The message of the current record.
    static IMessageDataPtr MessageOfRecord(TDataSet& dataSet);
};

// Walks the history's dataset itself: the dataset's cursor is the iterator's position, in the
// order of MsgId. The history's dataset after a Clear is the one walked.
class TRecordsetMsgIterator : public TCustomIterator, public IMsgIterator {
public:
    // `history` is kept alive while the iterator lives.
    explicit TRecordsetMsgIterator(std::shared_ptr<TRecordsetUserHistory> history);

    // To the first record unless the dataset stands at its beginning already.
    void First() override;
    int GetCount() override;
    bool IsDone() override;
    void Next() override;
    IMessageDataPtr GetCurrentItem() override;

private:
    std::shared_ptr<TRecordsetUserHistory> m_history;
};
