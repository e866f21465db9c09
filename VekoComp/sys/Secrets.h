#pragma once
// Secrets at rest: passwords stored in configurations are encrypted ("enc:" + base64 of nonce, cipher
// text and tag, AES-256-GCM) with a key kept outside the configuration, in a per-user key file of mode
// 0600; a key file with looser permissions is refused. Clear values of older files are still read.

#include <QString>
#include <optional>

namespace tp::sys {

inline constexpr char kSecretPrefix[] = "enc:";
inline constexpr char kSecretMask[] = "***";

// The key file: $TALLYPORT_KEY_FILE when set, else tallyport/secret.key in the user's configuration folder.
QString SecretKeyFile();

// Encrypts a value for storage; an empty value stays empty. Throws std::runtime_error when no key can be
// had (key file unreadable, too open, or not creatable).
QString EncryptSecret(const QString& clear);
// The clear value of a stored one: "enc:" values are decrypted, others are returned as they are.
// Throws std::runtime_error when an encrypted value cannot be decrypted.
QString DecryptSecret(const QString& stored);
bool IsEncryptedSecret(const QString& stored);

// A key of a connection string that holds a password: Password or PWD, in any case.
bool IsSecretKey(QStringView key);

// Connection strings: the values of Password= and PWD= (any case, quoted or not) encrypted, decrypted,
// or shown as "***"; everything else of the string is kept as it is.
QString EncryptConnectionStringSecrets(const QString& connectionString);
QString DecryptConnectionStringSecrets(const QString& connectionString);
QString MaskConnectionStringSecrets(const QString& connectionString);

} // namespace tp::sys
