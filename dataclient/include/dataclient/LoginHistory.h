#pragma once
// The login history of the current user: the names last typed into the login dialog, most
// recent first, kept in the user's registry hive under the client's base followed by "\login":
//
//   UserName      string   the name of the last login click
//   ItemsCount    integer  how many names follow
//   Item1..ItemN  string   the names, most recent first (N = ItemsCount, at most 5)
//   SavePassword  Boolean  whether the user asked to remember the password
//
// The record holds no password: a remembered password lives in the desktop's secret store
// (SecretStore.h) under the key RememberedPasswordKey of its user's name, at most one at a time.

#include <QString>
#include <QStringList>

inline constexpr int LoginHistoryLength = 5;

struct TLoginHistory {
    QString UserName;
    QStringList Items;
    bool SavePassword = false;

    // The key of the record in the current user's hive (without a leading "\").
    static QString KeyPath();
    // The record as stored; an absent key reads as an empty history. Item values that are missing
    // are skipped.
    static TLoginHistory Read();
    // Deletes the key and writes it anew.
    void Write() const;

    // Moves `name` to the top (names are compared ignoring case; the new spelling stays) and keeps
    // the five most recent. The names that fell out.
    QStringList Push(const QString& name);
    // The position of `name` in the history, -1 when it is not listed.
    int IndexOf(const QString& name) const;
};

// The key of a user's remembered password in the secret store.
QString RememberedPasswordKey(const QString& userName);
