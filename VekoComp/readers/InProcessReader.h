#pragma once
// The file readers run in the calling process: only the reader process and the fuzzers create them. Every
// other program reads files through ReaderProcessClient, so a hostile file can end only the reader process.

#include "Reader.h"
#include "ReaderRegistry.h"

#include <memory>

namespace tp::db::readers {

std::unique_ptr<Reader> CreateInProcessReader(ReaderKind kind);

} // namespace tp::db::readers
