/*
 * Encrypts and decrypts stored passwords with AES-256-GCM under a 32-byte key read from, or
 * created in, a per-user key file, and rewrites the password values inside connection strings.
 * EncryptSecret loads the key with creation allowed, and DecryptSecret loads it without. A
 * decryption that finds no key file records that path in a mutex-guarded set, and from then on
 * loadKey refuses to create a key at that path. Sealed values are the prefix plus the base64 of
 * nonce, cipher text and tag. Connection-string rewriting leaves the parsing to
 * ConnectionString::RewriteValues and picks keys with IsSecretKey; masking also descends into
 * Extended Properties.
 */
#include "Secrets.h"

#include "ConnectionStringParser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <functional>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <stdexcept>

namespace tp::sys {

namespace {

// Sizes in bytes: a 256-bit key, a 96-bit nonce and a full 128-bit tag; decrypt uses the last two
// to split a sealed value.
constexpr int kKeySize = 32;
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;

// Every error in this file leaves through here as std::runtime_error, the exception the header
// names for callers.
[[noreturn]] void fail(const QString& text) {
    throw std::runtime_error(text.toStdString());
}

// True on Unix when group or others hold any bit, read, write or execute: mode 0640 fails, while
// 0600 and 0400 pass. On other systems no permission check is made and the file always passes.
bool tooOpen(const QString& path) {
#ifdef Q_OS_UNIX
    const QFile::Permissions p = QFileInfo(path).permissions();
    return p & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                QFile::WriteOther | QFile::ExeOther);
#else
    Q_UNUSED(path);
    return false;
#endif
}

// The key files that encrypted values needed while they were missing: no new key takes their place.
QSet<QString>& missingKeysNeeded() {
    static QSet<QString> paths;
    return paths;
}
// Guards each read and insert of the set made by loadKey and isMissingKeyNeeded.
QMutex g_missingKeysMutex;

bool isMissingKeyNeeded(const QString& path) {
    const QMutexLocker lock(&g_missingKeysMutex);
    return missingKeysNeeded().contains(path);
}

// Advice appended to the messages about a missing or mismatched key file.
QString whatToDo() {
    return QStringLiteral("Use the key file of the account that saved the configuration: copy it there "
                          "(mode 0600) or point TALLYPORT_KEY_FILE to it.");
}

// The key of the key file; with create, a missing key file is made with a new key.
QByteArray loadKey(bool create) {
    // Resolved on every call, so a change to the environment variable is seen by the next load.
    const QString path = SecretKeyFile();
    const QFileInfo info(path);
    // isSymLink also catches a dangling link, which exists() reports as missing; such a path then
    // fails isFile and is refused, instead of a new key being written over it.
    if (info.exists() || info.isSymLink()) {
        if (!info.isFile())
            fail(QStringLiteral("The key file \"%1\" is not a file.").arg(path));
        // Checked before reading, so a key that others can see is refused rather than used.
        if (tooOpen(path))
            fail(QStringLiteral(
                     "The key file \"%1\" may be read by other users; allow only its owner (chmod 600).")
                     .arg(path));
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            fail(QStringLiteral("Cannot read the key file \"%1\": %2").arg(path, file.errorString()));
        // The newline that this function writes after the key is trimmed away. Anything that does
        // not decode to exactly 32 bytes, an empty file included, is rejected.
        const QByteArray key = QByteArray::fromBase64(file.readAll().trimmed());
        if (key.size() != kKeySize)
            fail(QStringLiteral("The key file \"%1\" does not hold a key.").arg(path));
        return key;
    }
    // Decrypting without a key file: the path is recorded before the throw, so later encryptions
    // in this process will not create a key there.
    if (!create) {
        {
            const QMutexLocker lock(&g_missingKeysMutex);
            missingKeysNeeded().insert(path);
        }
        fail(QStringLiteral(
                 "An encrypted password cannot be decrypted: the key file \"%1\" does not exist. %2")
                 .arg(path, whatToDo()));
    }
    // Refused while a decryption has needed this missing path, so the old key file can still be
    // copied there without meeting a newer key.
    if (isMissingKeyNeeded(path))
        fail(QStringLiteral(
                 "No new key is made while encrypted passwords need the missing key file \"%1\". %2")
                 .arg(path, whatToDo()));
    QByteArray key(kKeySize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), kKeySize) != 1)
        fail(QStringLiteral("Cannot make a key."));
    // Creates the whole folder chain of the key file, not only its last folder.
    if (!QDir().mkpath(info.absolutePath()))
        fail(QStringLiteral("Cannot write the key file \"%1\": its folder cannot be made.").arg(path));
    // QSaveFile writes to a temporary file and only replaces the path on commit, so a failed write
    // leaves no partial key file. Owner-only permissions are requested before the key is written.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || !out.setPermissions(QFile::ReadOwner | QFile::WriteOwner) ||
        out.write(key.toBase64() + '\n') < 0 || !out.commit())
        fail(QStringLiteral("Cannot write the key file \"%1\": %2").arg(path, out.errorString()));
    return key;
}

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Seals the clear text under a fresh random nonce on each call and returns nonce, cipher text and
// tag. GCM adds no padding, so a 5-byte password gives 12 + 5 + 16 = 33 bytes; the 16 spare bytes
// of out are cut off by truncate.
QByteArray encrypt(const QByteArray& key, const QByteArray& clear) {
    QByteArray nonce(kNonceSize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), kNonceSize) != 1)
        fail(QStringLiteral("Cannot make a nonce."));
    // The unique_ptr frees the context on every path, the throws from fail included.
    CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    QByteArray out(clear.size() + 16, '\0');
    int len = 0, total = 0;
    const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
    const auto* n = reinterpret_cast<const unsigned char*>(nonce.constData());
    // A null context from EVP_CIPHER_CTX_new is also caught here, before any use.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, k, n) != 1 ||
        EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len,
                          reinterpret_cast<const unsigned char*>(clear.constData()), int(clear.size())) != 1)
        fail(QStringLiteral("Cannot encrypt."));
    total = len;
    // Final is still called, because the tag can only be read after it.
    if (EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + total, &len) != 1)
        fail(QStringLiteral("Cannot encrypt."));
    total += len;
    out.truncate(total);
    QByteArray tag(kTagSize, '\0');
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, tag.data()) != 1)
        fail(QStringLiteral("Cannot encrypt."));
    return nonce + out + tag;
}

// Reverses encrypt. Anything shorter than 12 + 16 = 28 bytes cannot be a sealed value, and an
// input of exactly 28 bytes decrypts to an empty result.
QByteArray decrypt(const QByteArray& key, const QByteArray& sealed) {
    if (sealed.size() < kNonceSize + kTagSize)
        fail(QStringLiteral("An encrypted password is damaged."));
    const QByteArray nonce = sealed.left(kNonceSize);
    const QByteArray tag = sealed.right(kTagSize);
    const QByteArray cipher = sealed.mid(kNonceSize, sealed.size() - kNonceSize - kTagSize);
    CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    QByteArray out(cipher.size() + 16, '\0');
    int len = 0, total = 0;
    const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
    const auto* n = reinterpret_cast<const unsigned char*>(nonce.constData());
    // The tag setter takes a non-const pointer, so it is given a mutable copy of the tag.
    QByteArray tagCopy = tag;
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, k, n) != 1 ||
        EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len,
                          reinterpret_cast<const unsigned char*>(cipher.constData()),
                          int(cipher.size())) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tagCopy.data()) != 1)
        fail(QStringLiteral("An encrypted password cannot be decrypted."));
    total = len;
    // Authentication is checked here: a wrong key or altered bytes make Final fail, and that
    // failure is reported as a different key.
    if (EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + total, &len) != 1)
        fail(QStringLiteral("An encrypted password cannot be decrypted with the key of \"%1\"; it was "
                            "encrypted with another key. %2")
                 .arg(SecretKeyFile(), whatToDo()));
    total += len;
    out.truncate(total);
    return out;
}

// Rewrites the values of the password keys of a connection string; quoting of a value is kept.
QString rewriteSecrets(const QString& cs, const std::function<QString(const QString&)>& change) {
    const auto isSecret = [](const QString& key) { return IsSecretKey(key); };
    const auto changeValue = [&change](const QString&, const QString& inner) { return change(inner); };
    return ConnectionString::RewriteValues(cs, isSecret, changeValue);
}

} // namespace

// The key is trimmed and then matched in any case: any key containing "password", such as "Proxy
// Password", counts, and so does exactly PWD. "PWD2" does not count.
bool IsSecretKey(QStringView key) {
    const QStringView k = key.trimmed();
    return k.contains(QLatin1String("password"), Qt::CaseInsensitive) ||
           k.compare(QLatin1String("PWD"), Qt::CaseInsensitive) == 0;
}

// An empty variable counts as unset.
QString SecretKeyFile() {
    const QString env = QString::fromLocal8Bit(qgetenv("TALLYPORT_KEY_FILE"));
    if (!env.isEmpty())
        return env;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/tallyport/secret.key");
}

bool IsEncryptedSecret(const QString& stored) {
    return stored.startsWith(QLatin1String(kSecretPrefix));
}

// Empty and already encrypted values come back unchanged, so a second call returns the same text
// and an empty value needs no key file.
QString EncryptSecret(const QString& clear) {
    if (clear.isEmpty() || IsEncryptedSecret(clear))
        return clear;
    const QByteArray sealed = encrypt(loadKey(true), clear.toUtf8());
    return QLatin1String(kSecretPrefix) + QString::fromLatin1(sealed.toBase64());
}

QString DecryptSecret(const QString& stored) {
    if (!IsEncryptedSecret(stored))
        return stored;
    // The base64 text after the prefix; malformed text gives bytes that decrypt either rejects as
    // too short or fails to authenticate.
    const QByteArray sealed = QByteArray::fromBase64(stored.mid(int(strlen(kSecretPrefix))).toLatin1());
    // The key is loaded without creation, so a missing key file throws and its path is recorded.
    return QString::fromUtf8(decrypt(loadKey(false), sealed));
}

QString EncryptConnectionStringSecrets(const QString& cs) {
    return rewriteSecrets(cs, [](const QString& v) { return EncryptSecret(v); });
}

QString DecryptConnectionStringSecrets(const QString& cs) {
    return rewriteSecrets(cs, [](const QString& v) { return DecryptSecret(v); });
}

// Secret values become *** but empty ones stay empty. An Extended Properties value is masked
// recursively, so an inner "DSN=x;PWD=y" becomes "DSN=x;PWD=***".
QString MaskConnectionStringSecrets(const QString& cs) {
    // Extended Properties holds a connection string of its own (ODBC through MSDASQL): its passwords too.
    const auto nested = [](const QString& key) {
        return key.compare(QLatin1String("Extended Properties"), Qt::CaseInsensitive) == 0;
    };
    const auto secretOrNested = [nested](const QString& key) { return IsSecretKey(key) || nested(key); };
    const auto mask = [](const QString& key, const QString& inner) {
        if (IsSecretKey(key))
            return inner.isEmpty() ? inner : QString::fromLatin1(kSecretMask);
        return MaskConnectionStringSecrets(inner);
    };
    return ConnectionString::RewriteValues(cs, secretOrNested, mask);
}

} // namespace tp::sys
