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

} // namespace tp::db
