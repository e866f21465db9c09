#pragma once
// A parsed connection string of `Key=Value;...` parts; keys compare without regard to case.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace tp::db {

class ConnectionString {
public:
    ConnectionString() = default;
    // Parses the text; throws DbError naming the faulty part when it is malformed. A value may be enclosed in
    // double or single quotes (the quote doubled inside) or in braces, and then may hold `;`.
    static ConnectionString parse(const QString& text);

    bool contains(const QString& key) const;
    // The value of the key (unquoted), or an empty text.
    QString value(const QString& key) const;
    // The first key of the list that is present, its value; or an empty text.
    QString firstOf(std::initializer_list<const char*> keys) const;
    const QList<QPair<QString, QString>>& parts() const { return m_parts; }
    // The parts again as `Key=Value;...`, without the given keys, values quoted with braces where needed.
    QString toString(const QStringList& withoutKeys = {}) const;

    // The text to show or log: the value of every password key (Password, PWD, Jet OLEDB:Database Password,
    // any key naming a password), also inside values that are connection strings themselves (Extended
    // Properties), written as "***". A text that does not parse has every such value masked as far as
    // the key's "=" up to the next ";".
    static QString masked(const QString& text);

private:
    QList<QPair<QString, QString>> m_parts;
};

} // namespace tp::db
