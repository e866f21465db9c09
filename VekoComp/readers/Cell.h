#pragma once
// One value as a file holds it, before its column's type is known: a literal text, a text still to be
// read as a number, date or truth value (delimited text, dBase), or a value the file already typed.

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

namespace tp::db::readers {

struct Cell {
    enum class Kind : quint8 {
        Empty,
        String,   // text that stays text (a spreadsheet's text cell, a text field of a database)
        Token,    // text whose type is read from it (delimited text, numeric fields of dBase files)
        Number,   // a number; `text` may hold the way the file wrote it
        Boolean,  // number is 0 or 1
        DateTime, // msecs since 1970-01-01T00:00 of a zone-less date and time
        Utf8,     // a Token held as UTF-8 bytes in `utf8`, valid only during the row callback
    };
    Kind kind = Kind::Empty;
    double number = 0;
    qint64 msecs = 0;
    QString text;
    QByteArrayView utf8;

    static Cell string(QString s) { return {Kind::String, 0, 0, std::move(s), {}}; }
    static Cell token(QString s) { return {Kind::Token, 0, 0, std::move(s), {}}; }
    static Cell numeric(double d) { return {Kind::Number, d, 0, {}, {}}; }
    static Cell boolean(bool b) { return {Kind::Boolean, b ? 1.0 : 0.0, 0, {}, {}}; }
    static Cell dateTime(qint64 ms) { return {Kind::DateTime, 0, ms, {}, {}}; }
    bool isEmpty() const {
        return kind == Kind::Empty || ((kind == Kind::String || kind == Kind::Token) && text.isEmpty()) ||
               (kind == Kind::Utf8 && utf8.isEmpty());
    }
    // The cell with its text owned: a Utf8 cell becomes a Token.
    Cell owned() const {
        if (kind != Kind::Utf8)
            return *this;
        return token(QString::fromUtf8(utf8));
    }
    // The length of the text in UTF-16 units, as QString::size() would give it.
    qsizetype textLength() const {
        if (kind != Kind::Utf8)
            return text.size();
        qsizetype n = 0;
        for (char c : utf8) {
            const uchar u = uchar(c);
            n += (u & 0xC0) != 0x80;
            n += u >= 0xF0; // a character outside the BMP takes two units
        }
        return n;
    }
};

} // namespace tp::db::readers
