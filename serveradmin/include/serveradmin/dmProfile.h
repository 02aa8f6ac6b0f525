#pragma once
// Unit dmProfile: the security tables that the users and profiles windows share, one instance per
// process made on first use, so that an edit of the users in one window is seen by the other.
// The package frees it when it unloads.

#include <memory>

class TQzClientDataSet;
class Variant;

class TProfileData {
public:
    TProfileData();
    ~TProfileData();
    TProfileData(const TProfileData&) = delete;
    TProfileData& operator=(const TProfileData&) = delete;

    TQzClientDataSet* cdsUsers() const noexcept { return m_users.get(); }
    TQzClientDataSet* cdsUserRoles() const noexcept { return m_userRoles.get(); }
    TQzClientDataSet* cdsEnterprises() const noexcept { return m_enterprises.get(); }
    TQzClientDataSet* cdsRoles() const noexcept { return m_roles.get(); }
    TQzClientDataSet* cdsContents() const noexcept { return m_contents.get(); }

private:
    std::unique_ptr<TQzClientDataSet> m_users;
    std::unique_ptr<TQzClientDataSet> m_userRoles;
    std::unique_ptr<TQzClientDataSet> m_enterprises;
    std::unique_ptr<TQzClientDataSet> m_roles;
    std::unique_ptr<TQzClientDataSet> m_contents;
};

TProfileData& ProfileData();
void FreeProfileData();

// The server's security tables (GetSecurityData, SetSecurityData of the process's session):
// kind and subtype as the server numbers them. Errors of the server raise.
Variant LoadSecurityTable(int kind, int subType);
void SendSecurityTable(int kind, int subType, const Variant& data);

// "Эта операция требует подключения к серверу." shown when the process's session is not
// connected; false then.
bool CheckConnected();
