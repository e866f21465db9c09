#pragma once
// Reading and writing whole text files: encoding detected on read and kept on write, and atomic
// replacement, so that a failed write leaves the old file whole.

#include "TextCodec.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tp::sys {

// Reads a text file and detects its encoding; nullopt when the file does not exist or cannot be read
// (error, when given, receives the reason).
std::optional<DecodedText> ReadTextFile(const QString& path, QString* error = nullptr);

// Replaces the file with the bytes through a temporary file in the same directory; the old file stays
// as it was when anything fails. Returns false and sets error on failure.
bool WriteFileAtomic(const QString& path, const QByteArray& bytes, QString* error = nullptr);
// The same for bytes given in pieces, written one after another.
bool WriteFileAtomic(const QString& path, const QList<QByteArray>& pieces, QString* error = nullptr);

// Writes the lines atomically in UTF-8, each ended by CR LF, encoding them a piece at a time (a log of
// millions of lines is never held twice).
bool WriteLinesAtomic(const QString& path, const QStringList& lines, QString* error = nullptr);

// Encodes the text and writes it atomically.
bool WriteTextFile(const QString& path, const QString& text, TextEncoding encoding, QString* error = nullptr);

} // namespace tp::sys
