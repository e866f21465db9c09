#pragma once
// The one parser of connection strings (`Key=Value;...`): reads the parts with the place of each value as
// written, and rewrites single values while keeping the rest of the text byte for byte. Keys compare
// without regard to case; a value may be enclosed in double or single quotes (the quote doubled inside) or
// in braces (`}}` inside), and then may hold `;`, `=` and quotes.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <initializer_list>
#include <stdexcept>

namespace tp::sys {

// A malformed connection string; the message names the faulty part.
class ConnectionStringError : public std::runtime_error {
public:
    explicit ConnectionStringError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// One part as written.
struct ConnectionStringPart {
    QString key;         // trimmed
    QString inner;       // the value without its quotes or braces, escapes undone
    QChar wrapper;       // '"', '\'' or '{'; null for a plain value
    qsizetype begin = 0; // the value as written, quotes or braces included: [begin, end)
    qsizetype end = 0;
    // The value as the database layer takes it: unquoted, a braced value with its braces.
    QString value() const { return wrapper == u'{' ? u'{' + inner + u'}' : inner; }
};

class ConnectionString {
public:
    ConnectionString() = default;
    // Parses the text; throws ConnectionStringError naming the faulty part when it is malformed.
    static ConnectionString parse(const QString& text);
    // Parses without failing: an unclosed quote or brace runs to the end, text after a closing quote
    // makes the part a plain value up to the next ";", a part without "=" is skipped.
    static ConnectionString parseLenient(const QString& text);

    bool contains(const QString& key) const;
    // The value of the key (the last part of that key), or an empty text.
    QString value(const QString& key) const;
    // The first key of the list that is present, its value; or an empty text.
    QString firstOf(std::initializer_list<const char*> keys) const;
    const QList<ConnectionStringPart>& parts() const { return m_parts; }
    // The parts again as `Key=Value;...`, without the given keys, values quoted with braces where needed.
    QString toString(const QStringList& withoutKeys = {}) const;

    // The text with the values of the keys that match changed: change gets the key and the value without
    // its quotes or braces and gives the new value, which is written in the same quotes or braces (quoted
    // when a plain value needs it). Everything else is kept as written. Parsed leniently.
    static QString
    RewriteValues(const QString& text, const std::function<bool(const QString& key)>& which,
                  const std::function<QString(const QString& key, const QString& inner)>& change);
    // The text without the parts of the key (and their ";").
    static QString RemoveKey(const QString& text, const QString& key);
    // The text with the key's value set: the last part of the key changed, else a part appended.
    static QString SetValue(const QString& text, const QString& key, const QString& value);
    // A value as it is written: as it is when plain text reads back the same, else in double quotes.
    static QString QuoteValue(const QString& value);
    // The text to show or log: the value of every password key (Password, PWD, Jet OLEDB:Database Password,
    // any key naming a password), also inside values that are connection strings themselves (Extended
    // Properties), written as "***". Parsed leniently, so a malformed text is masked too.
    static QString masked(const QString& text);

private:
    static ConnectionString parseText(const QString& text, bool strict);
    QList<ConnectionStringPart> m_parts;
};

} // namespace tp::sys
