#pragma once
// The error every operation of the database layer throws: the provider's or the layer's message.

#include <QString>
#include <stdexcept>

namespace tp::db {

class DbError : public std::runtime_error {
public:
    explicit DbError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// An error that is not about the values written: the connection is lost or the database takes no further
// writes (disk full, read-only database, damaged file). Every later write would fail the same way, so a
// pass over many records stops at it.
class DbConnectionError : public DbError {
public:
    using DbError::DbError;
};

} // namespace tp::db
