#pragma once
// The session object's late-bound members, as the server registers them and the console's broker
// calls them: DISPID, name, argument count and the arguments that come back by reference (the
// wire's, which the client relies on even where the server only reads the value).

#include <variant/MemberContract.h>

namespace QzSession {

using Login = TMemberContract<0x1, "Login", 6, ByRefSlots<3, 4, 5>>;
using Logout = TMemberContract<0x2, "Logout", 0>;
using CreateBusinessModule = TMemberContract<0x3, "CreateBusinessModule", 2>;
using DestroyBusinessModule = TMemberContract<0x4, "DestroyBusinessModule", 1>;
using GetBusinessModuleList = TMemberContract<0x5, "GetBusinessModuleList", 1, ByRefSlots<0>>;
using PrepareProviderData = TMemberContract<0x6, "PrepareProviderData", 4, ByRefSlots<3>>;
using LastError = TPropertyContract<0x7, "LastError">;
using SendData = TMemberContract<0x8, "SendData", 4, ByRefSlots<2, 3>>;
using ReceiveData = TMemberContract<0x9, "ReceiveData", 6, ByRefSlots<0, 1, 2, 3, 4>>;
using GetOnlineUsers = TMemberContract<0xa, "GetOnlineUsers", 1, ByRefSlots<0>>;
using RunUnit = TMemberContract<0xb, "RunUnit", 5, ByRefSlots<3, 4>>;
using GetContents = TMemberContract<0xc, "GetContents", 5, ByRefSlots<1>>;
using GetFile = TMemberContract<0xd, "GetFile", 4, ByRefSlots<2, 3>>;
using GetContentsList = TMemberContract<0xe, "GetContentsList", 3, ByRefSlots<0>>;
using CheckFileInfo = TMemberContract<0xf, "CheckFileInfo", 6, ByRefSlots<2, 3, 4>>;
using SendError = TMemberContract<0x10, "SendError", 5>;
using SelectProfile = TMemberContract<0x11, "SelectProfile", 5, ByRefSlots<4>>;
using ChangePassword = TMemberContract<0x12, "ChangePassword", 2, ByRefSlots<0, 1>>;
using GetSubjects = TMemberContract<0x13, "GetSubjects", 1, ByRefSlots<0>>;
using GetUsers = TMemberContract<0x14, "GetUsers", 1, ByRefSlots<0>>;
using CreateSubject = TMemberContract<0x15, "CreateSubject", 1>;
using DeleteSubject = TMemberContract<0x16, "DeleteSubject", 1>;
using RegisterTextDataModule = TMemberContract<0x17, "RegisterTextDataModule", 4, ByRefSlots<2, 3>>;
using RegisterDataModule = TMemberContract<0x18, "RegisterDataModule", 4, ByRefSlots<3>>;
using RegisterDLLModule = TMemberContract<0x19, "RegisterDLLModule", 3>;
using IsUnitRunning = TMemberContract<0x1b, "IsUnitRunning", 1>;
using GetProfiles = TMemberContract<0x12d, "GetProfiles", 1, ByRefSlots<0>>;
using GetProviderHints = TMemberContract<0x12e, "GetProviderHints", 2, ByRefSlots<0, 1>>;
using SavePublicFile = TMemberContract<0x12f, "SavePublicFile", 2, ByRefSlots<1>>;
using LoadPublicFile = TMemberContract<0x130, "LoadPublicFile", 2, ByRefSlots<1>>;
using EditSecurityObject = TMemberContract<0x131, "EditSecurityObject", 4, ByRefSlots<3>>;
using DeleteSecurityObject = TMemberContract<0x132, "DeleteSecurityObject", 2>;
using ExecProc = TMemberContract<0x133, "ExecProc", 3, ByRefSlots<1, 2>>;
using ConfirmAction = TMemberContract<0x134, "ConfirmAction", 6, ByRefSlots<2, 3, 5>>;
using CheckUserProfiles = TMemberContract<0x135, "CheckUserProfiles", 3, ByRefSlots<2>>;
using GetURLStream = TMemberContract<0x136, "GetURLStream", 2, ByRefSlots<1>>;
using GetProcHints = TMemberContract<0x137, "GetProcHints", 2, ByRefSlots<0, 1>>;
using GetUpdateFileName = TMemberContract<0x138, "GetUpdateFileName", 1>;
using CheckSecurityObject = TMemberContract<0x139, "CheckSecurityObject", 3, ByRefSlots<2>>;
using IsSVRAvailable = TMemberContract<0x13a, "IsSVRAvailable", 2>;
using LockObject = TMemberContract<0x13b, "LockObject", 3, ByRefSlots<2>>;
using GetLockedList = TMemberContract<0x13c, "GetLockedList", 2, ByRefSlots<0>>;
using NextNumerator = TMemberContract<0x13d, "NextNumerator", 1>;
using GetNumeratorList = TMemberContract<0x13e, "GetNumeratorList", 1, ByRefSlots<0>>;
using GetBusinessTree = TMemberContract<0x13f, "GetBusinessTree", 0>;
using PutFile = TMemberContract<0x140, "PutFile", 3, ByRefSlots<2>>;
using GetBusinessObjectParams = TMemberContract<0x141, "GetBusinessObjectParams", 2>;
using GetSecurityData = TMemberContract<0x142, "GetSecurityData", 2>;
using SetSecurityData = TMemberContract<0x143, "SetSecurityData", 3>;
using DelFile = TMemberContract<0x144, "DelFile", 2>;
using GetUsersEx = TMemberContract<0x145, "GetUsersEx", 1, ByRefSlots<0>>;
using GetLockData = TMemberContract<0x146, "GetLockData", 0>;
using GetSQLDialect = TMemberContract<0x147, "GetSQLDialect", 1>;
using LoggedCheck = TMemberContract<0x148, "LoggedCheck", 0>;
// Members added after the published ones: a client calls them by name, so that a server that
// numbers them otherwise still answers.
using GetDBConnectionNames = TMemberContract<0x149, "GetDBConnectionNames", 0>;
using GetSMTPSettings = TMemberContract<0x14a, "GetSMTPSettings", 0>;
using NextCounter = TMemberContract<0x14b, "NextCounter", 1>;
using GetCounter = TMemberContract<0x14c, "GetCounter", 1>;
using GetSQLEngine = TMemberContract<0x14d, "GetSQLEngine", 1>;
using ReleaseLock = TMemberContract<0x14e, "ReleaseLock", 2>;

// The members a client calls by their fixed numbers, without asking the server for them by name.
using Published = TInterfaceContract<
    Login, Logout, CreateBusinessModule, DestroyBusinessModule, GetBusinessModuleList, PrepareProviderData,
    LastError, SendData, ReceiveData, GetOnlineUsers, RunUnit, GetContents, GetFile, GetContentsList,
    CheckFileInfo, SendError, SelectProfile, ChangePassword, GetSubjects, GetUsers, CreateSubject,
    DeleteSubject, RegisterTextDataModule, RegisterDataModule, RegisterDLLModule, IsUnitRunning, GetProfiles,
    GetProviderHints, SavePublicFile, LoadPublicFile, EditSecurityObject, DeleteSecurityObject, ExecProc,
    ConfirmAction, CheckUserProfiles, GetURLStream, GetProcHints, GetUpdateFileName, CheckSecurityObject,
    IsSVRAvailable, LockObject, GetLockedList, NextNumerator, GetNumeratorList, GetBusinessTree, PutFile,
    GetBusinessObjectParams, GetSecurityData, SetSecurityData, DelFile, GetUsersEx, GetLockData,
    GetSQLDialect, LoggedCheck>;
using Additions = TInterfaceContract<GetDBConnectionNames, GetSMTPSettings, NextCounter, GetCounter,
                                     GetSQLEngine, ReleaseLock>;

} // namespace QzSession
