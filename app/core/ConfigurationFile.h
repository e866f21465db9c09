#pragma once
// Whether a file reads as a configuration (a settings file of sections and key=value lines), so that only
// a file loaded as one is ever written back.

#include <QString>

namespace tp::app {

// Configurations are small; a larger file is no configuration and is not read at all.
inline constexpr qint64 kMaxConfigurationSize = 16 * 1024 * 1024;

// Empty when the file does not exist (a new configuration) or reads as a configuration; otherwise the
// reason it does not, naming the file.
QString ConfigurationFileProblem(const QString& path);

} // namespace tp::app
