// Secure key-value storage (the system keyring). Never falls back to plain files.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace kasro {

struct SecureResult {
    bool ok = false;               // the keyring answered
    std::optional<QString> value;  // read: the stored value, nothing when the key is not there
    QString error;                 // when !ok: why the keyring could not be used
};

class SecureStorage {
public:
    virtual ~SecureStorage() = default;
    virtual QCoro::Task<SecureResult> read(QString key) = 0;
    virtual QCoro::Task<SecureResult> write(QString key, QString value) = 0;
    // Removing a key that is not there succeeds.
    virtual QCoro::Task<SecureResult> remove(QString key) = 0;
};

}  // namespace kasro
