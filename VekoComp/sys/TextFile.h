#pragma once
// Reading and writing whole text files: encoding detected on read and kept on write, and atomic
// replacement, so that a failed write leaves the old file whole.

#include "TextCodec.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>
#include <optional>

namespace tp::sys {

// Reads a text file and detects its encoding; nullopt when the file does not exist or cannot be read
// (error, when given, receives the reason).
std::optional<DecodedText> ReadTextFile(const QString& path, QString* error = nullptr);

// Replaces the file with the bytes through a temporary file in the same directory; the old file stays
// as it was when anything fails. Returns false and sets error on failure.
bool WriteFileAtomic(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// Takes the next bytes of a file being written; false when they could not be written.
using ByteSink = std::function<bool(const QByteArray&)>;
// The same for bytes made while they are written: fill puts them into the sink and answers false when one
// could not be written.
bool WriteFileAtomic(const QString& path, const std::function<bool(const ByteSink&)>& fill,
                     QString* error = nullptr);
// Puts lines into the sink in UTF-8, each ended by CR LF, a megabyte at a time, so that a log of millions
// of lines is never held twice: the lines of a text (ended by CR LF, LF or CR; a last line without an end is
// one too), or the lines of a list as they are.
bool PutLinesCrLf(QStringView text, const ByteSink& put);
bool PutLinesCrLf(const QStringList& lines, const ByteSink& put);
// Writes the lines of the list atomically that way.
bool WriteLinesAtomic(const QString& path, const QStringList& lines, QString* error = nullptr);

// Whether what the device holds from where it stands to its end is UTF-8, read a megabyte at a time (a file
// of any size); nullopt when it cannot be read.
std::optional<bool> ReadsAsUtf8(QIODevice& device);

// Encodes the text and writes it atomically.
bool WriteTextFile(const QString& path, const QString& text, TextEncoding encoding, QString* error = nullptr);

} // namespace tp::sys
