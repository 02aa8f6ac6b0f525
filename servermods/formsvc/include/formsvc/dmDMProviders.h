#pragma once
// Unit dmDMProviders: the container the server gets from the library under the name
// "DynamicBusinessModules" (case-sensitive). It lists "MDBROWSER" and "MD_SYSTEM" for every user
// and makes them per session on request (names compared after upper-casing); the server keeps
// the container for its whole life and gives it the catalog key with SetCryptFileSystem before
// any session asks.
//
// Whether a session is an administrator's is decided here, from the server's security store,
// while the server creates the module (it serialises its stores then), and never from what a
// client sends.

#include <srvcore/QzDataModules.h>

#include <memory>

class TMDLibrary;

inline const QString MDBrowserModule = QStringLiteral("MDBROWSER");
inline const QString MDSystemModule = QStringLiteral("MD_SYSTEM");
inline const char MDContainerName[] = "DynamicBusinessModules";

class TdmdMDProviders : public TQzDataModule {
    VORNA_PERSISTENT(TdmdMDProviders)

    TdmdMDProviders();
    ~TdmdMDProviders() override;

    // Keeps the key, reads SimpleLogin and makes the library's catalog store.
    void SetCryptFileSystem(const TGUID& key) override;

private:
    std::shared_ptr<TMDLibrary> m_library;
};

// The class the library's export answers for `name`: the container for "DynamicBusinessModules",
// nullptr for every other name.
const TBusinessModuleClass* MDBusinessModuleClass(const char* name);
