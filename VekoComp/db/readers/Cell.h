#pragma once
// One value as a file holds it, before its column's type is known: a literal text, a text still to be
// read as a number, date or truth value (delimited text, dBase), or a value the file already typed.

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
    };
    Kind kind = Kind::Empty;
    double number = 0;
    qint64 msecs = 0;
    QString text;

    static Cell string(QString s) { return {Kind::String, 0, 0, std::move(s)}; }
    static Cell token(QString s) { return {Kind::Token, 0, 0, std::move(s)}; }
    static Cell numeric(double d) { return {Kind::Number, d, 0, {}}; }
    static Cell boolean(bool b) { return {Kind::Boolean, b ? 1.0 : 0.0, 0, {}}; }
    static Cell dateTime(qint64 ms) { return {Kind::DateTime, 0, ms, {}}; }
    bool isEmpty() const {
        return kind == Kind::Empty || ((kind == Kind::String || kind == Kind::Token) && text.isEmpty());
    }
};

} // namespace tp::db::readers
