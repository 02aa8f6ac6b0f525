#pragma once
// Where a password the user asked the login dialog to remember is kept: the desktop's secret
// store (the Secret Service or KWallet over the session bus), never a file or registry value of
// ours. Where the desktop has no such store (no session bus, a headless machine), the password
// is not remembered and the dialog says why.
//
// The store of the process is replaceable, so that a program (or a test) can put its own in place.

#include <QString>
#include <memory>
#include <optional>

class ISecretStore {
public:
    virtual ~ISecretStore() = default;

    // Empty while the store can be used; otherwise the reason, in words for the user.
    virtual QString UnavailableReason() = 0;
    // The secret kept under `key`; nullopt when there is none or the store cannot be read.
    virtual std::optional<QString> Read(const QString& key) = 0;
    // False when the store refused (the reason is logged, never the secret).
    virtual bool Write(const QString& key, const QString& secret) = 0;
    // True also when there was nothing to remove.
    virtual bool Remove(const QString& key) = 0;
};

// Why a password cannot be remembered on a desktop without a secret store.
inline const QString SNoSecretStore =
    QStringLiteral("Пароль нельзя запомнить: хранилище паролей рабочего стола недоступно");

// The store of the process: the desktop's unless another was put in place.
ISecretStore& SecretStore();
// Puts `store` in place; nullptr puts the desktop's back.
void SetSecretStore(std::shared_ptr<ISecretStore> store);
