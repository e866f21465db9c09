/*
 * Compiles a filter text into a tree of nodes once and then tests rows of a RowStore against it
 * with SQL-like three-valued logic. The Lexer keeps one token of lookahead for a recursive-descent
 * Parser, whose precedence runs OR, then AND, then NOT, then a single comparison, IS NULL or LIKE.
 * The Parser turns field names into column indexes, matching them case-insensitively. It also
 * converts each constant compared with a field to that field's kind of value, so evaluation does
 * no parsing. Fetch, CompareCells and LikeMatch do the work of one row, and matches accepts a row
 * only when the tree evaluates to True.
 */
#include "RecordFilter.h"

#include "DbError.h"

#include <cmath>

namespace tp::db {

namespace {

enum class Tok { End, Name, Text, Number, Date, LParen, RParen, Op, Comma };

// pos is the 0-based offset where the token starts; every syntax error reports the pos of the
// token it is about.
struct Token {
    Tok kind = Tok::End;
    QString text;
    qsizetype pos = 0;
};

// Positions are shown 1-based, so a problem at offset 0 reads "position 1".
[[noreturn]] void SyntaxError(qsizetype pos, const QString& what) {
    throw DbError(QStringLiteral("Error in filter expression at position %1: %2").arg(pos + 1).arg(what));
}

class Lexer {
public:
    // Reading the first token here makes peek() valid before any take().
    explicit Lexer(const QString& text) : m_text(text) { advance(); }
    const Token& peek() const { return m_tok; }
    Token take() {
        Token t = m_tok;
        advance();
        return t;
    }

private:
    // At the end of the text the token stays Tok::End with pos at the text's length, which
    // display() shows as "end of text".
    void advance() {
        const qsizetype n = m_text.size();
        while (m_pos < n && m_text[m_pos].isSpace())
            ++m_pos;
        m_tok = Token{};
        m_tok.pos = m_pos;
        if (m_pos >= n)
            return;
        const QChar c = m_text[m_pos];
        if (c == u'(' || c == u')' || c == u',') {
            m_tok.kind = c == u'(' ? Tok::LParen : c == u')' ? Tok::RParen : Tok::Comma;
            ++m_pos;
        } else if (c == u'\'' || c == u'"' || c == u'#') {
            readQuoted(c);
        } else if (c == u'[') {
            readBracketedName();
        } else if (c == u'<' || c == u'>' || c == u'=' || c == u'!') {
            readOperator(c);
        } else if (startsNumber(c)) {
            readNumber(c == u'-' || c == u'+');
        } else if (c.isLetter() || c == u'_') {
            readName();
        } else {
            SyntaxError(m_pos, QStringLiteral("unexpected character \"%1\"").arg(c));
        }
    }

    // A sign starts a number only when a digit or "." follows it, as in "-5" or "+.5". A lone "-"
    // matches no other branch of advance() and throws "unexpected character".
    bool startsNumber(QChar c) const {
        const qsizetype n = m_text.size();
        const bool nextStarts = m_pos + 1 < n && (m_text[m_pos + 1].isDigit() || m_text[m_pos + 1] == u'.');
        return c.isDigit() || ((c == u'-' || c == u'+') && nextStarts) ||
               (c == u'.' && m_pos + 1 < n && m_text[m_pos + 1].isDigit());
    }

    // The text from m_pos + 1 up to the closing character, a doubled closing character standing for itself
    // (unless doubling is off). *end is set to the place of the closing character.
    QString readUntil(QChar close, bool doubling, const QString& missing, qsizetype* end) const {
        const qsizetype n = m_text.size();
        QString s;
        qsizetype i = m_pos + 1;
        for (;;) {
            // Running out of text throws at m_pos, the place of the opening character, not where
            // the text ended.
            if (i >= n)
                SyntaxError(m_pos, missing);
            if (m_text[i] == close) {
                // With doubling on, 'it''s' yields it's. For #date# doubling is off, so the first
                // "#" ends the date.
                if (doubling && i + 1 < n && m_text[i + 1] == close) {
                    s += close;
                    i += 2;
                    continue;
                }
                break;
            }
            s += m_text[i++];
        }
        *end = i;
        return s;
    }

    // 'text', "text" (the quote doubled inside) or #date#.
    void readQuoted(QChar q) {
        const bool date = q == u'#';
        qsizetype end = 0;
        // The text is kept raw. A date's text is parsed later in parseOperand, where a bad date is
        // reported.
        m_tok.text = readUntil(
            q, !date,
            QStringLiteral("unterminated %1").arg(date ? QStringLiteral("date") : QStringLiteral("text")),
            &end);
        m_tok.kind = date ? Tok::Date : Tok::Text;
        // end is the place of the closing character, so m_pos moves just past it.
        m_pos = end + 1;
    }

    // [name] (a "]" doubled inside); a bracketed name is never a keyword, so it is marked.
    void readBracketedName() {
        qsizetype end = 0;
        m_tok.text = readUntil(u']', true, QStringLiteral("missing \"]\""), &end);
        m_tok.kind = Tok::Name;
        // The \x01 mark makes IsKeyword fail, so [NULL], [AND] or [true] name fields. parseOperand
        // strips the mark, and display() shows the brackets again.
        m_tok.text.prepend(u'\x01');
        m_pos = end + 1;
    }

    // <, >, =, <=, >=, <>, and != for <>.
    void readOperator(QChar c) {
        const qsizetype n = m_text.size();
        QString op(c);
        ++m_pos;
        // A second character is taken only when "=" follows, or ">" follows "<". So "=>" reads as
        // "=" with ">" left for the next token.
        if (m_pos < n && (m_text[m_pos] == u'=' || (c == u'<' && m_text[m_pos] == u'>'))) {
            op += m_text[m_pos];
            ++m_pos;
        }
        if (op == QLatin1String("!"))
            SyntaxError(m_tok.pos, QStringLiteral("unknown operator \"!\""));
        m_tok.kind = Tok::Op;
        // "!=" is stored as "<>", so eval needs to know only one spelling of not-equal.
        m_tok.text = op == QLatin1String("!=") ? QStringLiteral("<>") : op;
    }

    // Digits with a decimal point and an exponent, after an optional sign.
    void readNumber(bool sign) {
        const qsizetype n = m_text.size();
        qsizetype i = m_pos + (sign ? 1 : 0);
        while (i < n && (m_text[i].isDigit() || m_text[i] == u'.'))
            ++i;
        if (i < n && (m_text[i] == u'e' || m_text[i] == u'E')) {
            qsizetype j = i + 1;
            if (j < n && (m_text[j] == u'+' || m_text[j] == u'-'))
                ++j;
            // An exponent is taken only when a digit follows the "e" and its optional sign. So
            // "2e" stops at "2", and "e" is then read as a name.
            if (j < n && m_text[j].isDigit()) {
                i = j;
                while (i < n && m_text[i].isDigit())
                    ++i;
            }
        }
        m_tok.kind = Tok::Number;
        m_tok.text = m_text.mid(m_pos, i - m_pos);
        m_pos = i;
    }

    // A name or keyword: letters, digits, "_" and ".".
    void readName() {
        const qsizetype n = m_text.size();
        qsizetype i = m_pos;
        // Dots belong to names, so "t.col" is one token and must equal a field name whole.
        while (i < n && (m_text[i].isLetterOrNumber() || m_text[i] == u'_' || m_text[i] == u'.'))
            ++i;
        m_tok.kind = Tok::Name;
        m_tok.text = m_text.mid(m_pos, i - m_pos);
        m_pos = i;
    }

    const QString& m_text;
    qsizetype m_pos = 0;
    Token m_tok;
};

// Keywords are plain names compared case-insensitively; a bracketed name carries \x01 and never
// matches one.
bool IsKeyword(const Token& t, const char* word) {
    return t.kind == Tok::Name && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

} // namespace

// An operand: a field (column index) or a constant.
struct Operand {
    // column -1 means a constant. isNullLiteral marks the word NULL, which parsePrimary turns into
    // an IS NULL test.
    int column = -1;
    QVariant constant; // invalid = NULL
    qsizetype pos = 0;
    bool isNullLiteral = false;
};

struct RecordFilter::Node {
    // And and Or use left and right, Not uses only left, Compare uses op with a and b, and IsNull
    // and Like use negate. eval answers a Const node with its constant flag.
    enum Kind { And, Or, Not, Compare, IsNull, Like, Const } kind = Const;
    std::unique_ptr<Node> left, right;
    QString op;
    Operand a, b;
    bool negate = false;
    bool constant = false;

    // Three-valued: a comparison with a null is unknown, as in SQL, and so is NOT of unknown.
    enum Truth { False, True, Unknown };
    Truth eval(const RowStore& store, RowId row, const FilterOptions& o) const;
};

namespace {

class Parser {
public:
    Parser(const QString& text, const QStringList& names, const std::vector<FieldType>& types)
        : m_lex(text), m_names(names), m_types(types) {}

    // The whole text must be one expression: in "A = 1 B" the parse stops before B, and B is
    // reported as unexpected.
    std::unique_ptr<RecordFilter::Node> parse() {
        auto n = parseOr();
        if (m_lex.peek().kind != Tok::End)
            SyntaxError(m_lex.peek().pos, QStringLiteral("unexpected \"%1\"").arg(display(m_lex.peek())));
        return n;
    }

private:
    using NodePtr = std::unique_ptr<RecordFilter::Node>;
    using Node = RecordFilter::Node;

    static QString display(const Token& t) {
        if (t.kind == Tok::End)
            return QStringLiteral("end of text");
        QString s = t.text;
        if (s.startsWith(u'\x01'))
            s = QStringLiteral("[") + s.mid(1) + QStringLiteral("]");
        if (t.kind == Tok::LParen)
            return QStringLiteral("(");
        if (t.kind == Tok::RParen)
            return QStringLiteral(")");
        if (t.kind == Tok::Comma)
            return QStringLiteral(",");
        return s;
    }

    // Both loops build left-leaning trees: "a OR b OR c" becomes Or(Or(a, b), c), and AND binds
    // tighter because each side is a parseAnd.
    NodePtr parseOr() {
        NodePtr left = parseAnd();
        while (IsKeyword(m_lex.peek(), "OR")) {
            m_lex.take();
            auto n = std::make_unique<Node>();
            n->kind = Node::Or;
            n->left = std::move(left);
            n->right = parseAnd();
            left = std::move(n);
        }
        return left;
    }
    NodePtr parseAnd() {
        NodePtr left = parseNot();
        while (IsKeyword(m_lex.peek(), "AND")) {
            m_lex.take();
            auto n = std::make_unique<Node>();
            n->kind = Node::And;
            n->left = std::move(left);
            n->right = parseNot();
            left = std::move(n);
        }
        return left;
    }
    NodePtr parseNot() {
        if (IsKeyword(m_lex.peek(), "NOT")) {
            m_lex.take();
            auto n = std::make_unique<Node>();
            n->kind = Node::Not;
            // Recursing lets NOT stack, as in "NOT NOT x", and binds it tighter than AND.
            n->left = parseNot();
            return n;
        }
        return parsePrimary();
    }
    NodePtr parsePrimary() {
        if (m_lex.peek().kind == Tok::LParen) {
            m_lex.take();
            NodePtr n = parseOr();
            if (m_lex.peek().kind != Tok::RParen)
                SyntaxError(m_lex.peek().pos,
                            QStringLiteral("expected \")\" instead of \"%1\"").arg(display(m_lex.peek())));
            m_lex.take();
            return n;
        }
        Operand a = parseOperand();
        auto n = std::make_unique<Node>();
        const Token t = m_lex.peek();
        // "x IS NULL" and "x IS NOT NULL" work for a field or a constant operand.
        if (IsKeyword(t, "IS")) {
            m_lex.take();
            n->kind = Node::IsNull;
            if (IsKeyword(m_lex.peek(), "NOT")) {
                m_lex.take();
                n->negate = true;
            }
            if (!IsKeyword(m_lex.peek(), "NULL"))
                SyntaxError(m_lex.peek().pos, QStringLiteral("expected NULL after IS"));
            m_lex.take();
            n->a = a;
            return n;
        }
        bool notLike = false;
        // After an operand, NOT is allowed only as the start of NOT LIKE.
        if (IsKeyword(t, "NOT")) {
            m_lex.take();
            notLike = true;
            if (!IsKeyword(m_lex.peek(), "LIKE"))
                SyntaxError(m_lex.peek().pos, QStringLiteral("expected LIKE after NOT"));
        }
        if (IsKeyword(m_lex.peek(), "LIKE")) {
            m_lex.take();
            n->kind = Node::Like;
            n->negate = notLike;
            n->a = a;
            n->b = parseOperand();
            // The pattern must be a quoted text constant. A field, NULL, a number, a date or
            // true/false is refused.
            if (n->b.column >= 0 || n->b.isNullLiteral || n->b.constant.typeId() != QMetaType::QString)
                SyntaxError(n->b.pos, QStringLiteral("LIKE needs a text pattern"));
            return n;
        }
        if (t.kind != Tok::Op)
            SyntaxError(t.pos,
                        QStringLiteral("expected a comparison operator instead of \"%1\"").arg(display(t)));
        m_lex.take();
        Operand b = parseOperand();
        // "= NULL" and "<> NULL" become IS NULL tests, which give True or False instead of
        // Unknown. So "Name = NULL" accepts rows whose Name is null.
        if (a.isNullLiteral || b.isNullLiteral) {
            if (t.text != QLatin1String("=") && t.text != QLatin1String("<>"))
                SyntaxError(t.pos, QStringLiteral("NULL can only be compared with = or <>"));
            n->kind = Node::IsNull;
            n->negate = t.text == QLatin1String("<>");
            n->a = a.isNullLiteral ? b : a;
            return n;
        }
        n->kind = Node::Compare;
        n->op = t.text;
        n->a = a;
        n->b = b;
        // Both calls are made because the constant may stand on either side. Each call does
        // nothing unless its first operand is a constant and the other one is a field.
        resolveConstant(n->a, n->b);
        resolveConstant(n->b, n->a);
        return n;
    }

    // Converts a constant compared with a field to the field's kind of value, once.
    void resolveConstant(Operand& constant, const Operand& field) {
        if (constant.column >= 0 || field.column < 0 || !constant.constant.isValid())
            return;
        const FieldType type = m_types[field.column];
        const QString name = m_names[field.column];
        const QVariant& v = constant.constant;
        // FMTBcd is converted as a float because Fetch reads its stored text as a number.
        switch (type == FieldType::FMTBcd ? Storage::Float : StorageOf(type)) {
        case Storage::Int:
        case Storage::Float: {
            // A Boolean field takes true, 1 or -1 for true, and false or 0 for false,
            // case-insensitively. A number constant goes through its text, so 2 or 'yes' throws.
            if (type == FieldType::Boolean) {
                const QString s = v.toString().trimmed();
                if (v.typeId() == QMetaType::Bool)
                    return;
                if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || s == QLatin1String("1") ||
                    s.compare(QLatin1String("-1"), Qt::CaseInsensitive) == 0)
                    constant.constant = true;
                else if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 ||
                         s == QLatin1String("0"))
                    constant.constant = false;
                else
                    SyntaxError(constant.pos,
                                QStringLiteral("\"%1\" is not a Boolean value for field %2").arg(s, name));
                return;
            }
            bool ok = false;
            // A text constant is trimmed before parsing, so ' 42 ' compared with a numeric field
            // becomes 42.0 and is compared as a number, not as text.
            const double d =
                v.typeId() == QMetaType::QString ? v.toString().trimmed().toDouble(&ok) : v.toDouble(&ok);
            if (!ok)
                SyntaxError(constant.pos,
                            QStringLiteral("\"%1\" is not a number for field %2").arg(v.toString(), name));
            constant.constant = d;
            return;
        }
        case Storage::Date:
        case Storage::DateTime:
        case Storage::Time: {
            if (v.typeId() == QMetaType::QDateTime)
                return;
            // A time is placed on 2000-01-01, the same day Fetch uses for Time cells, so that the
            // two stamps compare.
            if (StorageOf(type) == Storage::Time) {
                const QTime t = ParseTimeText(v.toString());
                if (!t.isValid())
                    SyntaxError(constant.pos,
                                QStringLiteral("\"%1\" is not a time for field %2").arg(v.toString(), name));
                constant.constant = QDateTime(QDate(2000, 1, 1), t);
                return;
            }
            const QDateTime dt = ParseDateTimeText(v.toString());
            if (!dt.isValid())
                SyntaxError(constant.pos,
                            QStringLiteral("\"%1\" is not a date for field %2").arg(v.toString(), name));
            constant.constant = dt;
            return;
        }
        // Any other storage is compared as text: the number 5 against a text field becomes "5".
        default:
            constant.constant = v.toString();
            return;
        }
    }

    Operand parseOperand() {
        // The token is consumed whatever it is, so an error names the token that was taken.
        const Token t = m_lex.take();
        Operand o;
        o.pos = t.pos;
        switch (t.kind) {
        case Tok::Text:
            o.constant = t.text;
            return o;
        case Tok::Date: {
            const QDateTime dt = ParseDateTimeText(t.text);
            if (!dt.isValid())
                SyntaxError(t.pos, QStringLiteral("\"%1\" is not a date").arg(t.text));
            o.constant = dt;
            return o;
        }
        case Tok::Number: {
            bool ok = false;
            const double d = t.text.toDouble(&ok);
            if (!ok)
                SyntaxError(t.pos, QStringLiteral("\"%1\" is not a number").arg(t.text));
            o.constant = d;
            return o;
        }
        case Tok::Name: {
            const bool bracketed = t.text.startsWith(u'\x01');
            const QString name = bracketed ? t.text.mid(1) : t.text;
            if (!bracketed) {
                if (name.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0) {
                    o.isNullLiteral = true;
                    return o;
                }
            }
            // The first name equal to the token, ignoring case, wins. true and false are checked
            // only afterwards, so a field named "true" hides the literal.
            for (int i = 0; i < m_names.size(); ++i) {
                if (m_names[i].compare(name, Qt::CaseInsensitive) == 0) {
                    o.column = i;
                    return o;
                }
            }
            if (!bracketed && (name.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
                               name.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)) {
                o.constant = name.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
                return o;
            }
            SyntaxError(t.pos, QStringLiteral("unknown field name \"%1\"").arg(name));
        }
        // Parentheses, commas, operators and the end of the text cannot stand where an operand is
        // expected.
        default:
            SyntaxError(t.pos,
                        QStringLiteral("expected a field name or a value instead of \"%1\"").arg(display(t)));
        }
    }

    Lexer m_lex;
    const QStringList& m_names;
    const std::vector<FieldType>& m_types;
};

// A value of an operand for one row, as a double, a text or a date-time in ms.
struct Cell {
    enum Kind { Null, Number, Text, Stamp } kind = Null;
    double number = 0;
    QString text;
};

// A constant maps by its QVariant type, and an invalid one gives Null. A Date cell, held as a
// Julian day, becomes the stamp of its midnight. A Time cell's stored integer is added to the
// stamp of midnight on 2000-01-01, the same day resolveConstant uses.
Cell Fetch(const Operand& o, const RowStore& store, RowId row) {
    Cell c;
    if (o.column < 0) {
        const QVariant& v = o.constant;
        if (!v.isValid())
            return c;
        switch (v.typeId()) {
        case QMetaType::Double:
            c.kind = Cell::Number;
            c.number = v.toDouble();
            break;
        case QMetaType::Bool:
            c.kind = Cell::Number;
            c.number = v.toBool() ? 1 : 0;
            break;
        case QMetaType::QDateTime:
            c.kind = Cell::Stamp;
            c.number = static_cast<double>(DateTimeToStored(v.toDateTime()));
            break;
        default:
            c.kind = Cell::Text;
            c.text = v.toString();
        }
        return c;
    }
    if (store.isNull(row, o.column))
        return c;
    switch (store.storage(o.column)) {
    case Storage::Int:
        c.kind = Cell::Number;
        c.number = static_cast<double>(store.intAt(row, o.column));
        break;
    case Storage::Float:
        c.kind = Cell::Number;
        c.number = store.floatAt(row, o.column);
        break;
    case Storage::Date:
        c.kind = Cell::Stamp;
        c.number =
            static_cast<double>(StampOf(QDate::fromJulianDay(store.intAt(row, o.column)), QTime(0, 0)));
        break;
    case Storage::Time:
        c.kind = Cell::Stamp;
        c.number = static_cast<double>(StampOf(QDate(2000, 1, 1), QTime(0, 0))) +
                   static_cast<double>(store.intAt(row, o.column));
        break;
    case Storage::DateTime:
        c.kind = Cell::Stamp;
        c.number = static_cast<double>(store.intAt(row, o.column));
        break;
    case Storage::Text:
    case Storage::Bytes:
        if (store.type(o.column) == FieldType::FMTBcd) {
            c.kind = Cell::Number;
            c.number = store.textAt(row, o.column).toDouble();
            break;
        }
        c.kind = Cell::Text;
        c.text = store.textAt(row, o.column);
        break;
    }
    return c;
}

int CompareCells(const Cell& a, const Cell& b, const FilterOptions& o, bool* prefixMatch) {
    if (a.kind == Cell::Text || b.kind == Cell::Text) {
        const QString sa =
            a.kind == Cell::Text ? a.text : QString::number(a.number, 'g', QLocale::FloatingPointShortest);
        QString sb =
            b.kind == Cell::Text ? b.text : QString::number(b.number, 'g', QLocale::FloatingPointShortest);
        const Qt::CaseSensitivity cs = o.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
        // Partial match applies only to = and <>, which pass prefixMatch, and only to a right-hand
        // text ending in "*". "Name = 'Sm*'" then tests whether the text starts with "Sm", and the
        // 0 returned lets prefix alone decide.
        if (prefixMatch && o.partialMatch && sb.endsWith(u'*')) {
            sb.chop(1);
            *prefixMatch = sa.startsWith(sb, cs);
            return 0;
        }
        return sa.compare(sb, cs);
    }
    return a.number < b.number ? -1 : a.number > b.number ? 1 : 0;
}

} // namespace

RecordFilter::Node::Truth RecordFilter::Node::eval(const RowStore& store, RowId row,
                                                   const FilterOptions& o) const {
    auto truth = [](bool b) { return b ? True : False; };
    switch (kind) {
    // False on the left skips the right side, and False beats Unknown: Unknown AND False gives
    // False, Unknown AND True gives Unknown.
    case And: {
        const Truth l = left->eval(store, row, o);
        if (l == False)
            return False;
        const Truth r = right->eval(store, row, o);
        return r == False ? False : (l == True && r == True) ? True : Unknown;
    }
    // True on the left skips the right side, and True beats Unknown: Unknown OR True gives True,
    // Unknown OR False gives Unknown.
    case Or: {
        const Truth l = left->eval(store, row, o);
        if (l == True)
            return True;
        const Truth r = right->eval(store, row, o);
        return r == True ? True : (l == False && r == False) ? False : Unknown;
    }
    case Not: {
        const Truth l = left->eval(store, row, o);
        return l == Unknown ? Unknown : l == True ? False : True;
    }
    case IsNull: {
        // An IS NULL test is never Unknown; a constant operand is null when its QVariant is
        // invalid.
        const bool isNull = a.column >= 0 ? store.isNull(row, a.column) : !a.constant.isValid();
        return truth(negate ? !isNull : isNull);
    }
    case Like: {
        const Cell c = Fetch(a, store, row);
        // A null value makes LIKE Unknown. A number is matched as its shortest text, so 3.0 is
        // matched as "3".
        if (c.kind == Cell::Null)
            return Unknown;
        const QString s =
            c.kind == Cell::Text ? c.text : QString::number(c.number, 'g', QLocale::FloatingPointShortest);
        const bool m =
            LikeMatch(s, b.constant.toString(), o.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
        return truth(negate ? !m : m);
    }
    case Compare: {
        const Cell ca = Fetch(a, store, row);
        const Cell cb = Fetch(b, store, row);
        if (ca.kind == Cell::Null || cb.kind == Cell::Null)
            return Unknown;
        const bool equality = op == QLatin1String("=") || op == QLatin1String("<>");
        // prefix starts true, so it leaves the result unchanged when no partial match took place.
        bool prefix = true;
        const int r = CompareCells(ca, cb, o, equality ? &prefix : nullptr);
        if (op == QLatin1String("="))
            return truth(r == 0 && prefix);
        if (op == QLatin1String("<>"))
            return truth(!(r == 0 && prefix));
        if (op == QLatin1String("<"))
            return truth(r < 0);
        if (op == QLatin1String(">"))
            return truth(r > 0);
        if (op == QLatin1String("<="))
            return truth(r <= 0);
        if (op == QLatin1String(">="))
            return truth(r >= 0);
        return False;
    }
    case Const:
        return truth(constant);
    }
    return False;
}

// "*" and "%" both match any run of characters, even an empty one, and every other character must
// match itself. On a mismatch the pattern goes back to just after the last star, and the value
// moves one character past where that star's run began. For "a*c" against "abc", the "c" fails on
// "b", the star takes "b", and then "c" matches.
bool LikeMatch(QStringView value, QStringView pattern, Qt::CaseSensitivity cs) {
    // Iterative wildcard match with back-tracking to the last star.
    qsizetype v = 0, p = 0, starP = -1, starV = 0;
    auto eq = [cs](QChar a, QChar b) {
        return cs == Qt::CaseSensitive ? a == b : a.toCaseFolded() == b.toCaseFolded();
    };
    while (v < value.size()) {
        if (p < pattern.size() && (pattern[p] == u'*' || pattern[p] == u'%')) {
            starP = p++;
            starV = v;
        } else if (p < pattern.size() && eq(pattern[p], value[v])) {
            ++p;
            ++v;
        } else if (starP >= 0) {
            p = starP + 1;
            v = ++starV;
        } else {
            return false;
        }
    }
    // Stars left over at the end of the pattern match the empty rest of the value, so "ab*"
    // accepts "ab".
    while (p < pattern.size() && (pattern[p] == u'*' || pattern[p] == u'%'))
        ++p;
    return p == pattern.size();
}

// Errors in the text throw DbError. The nodes hold column indexes into names, so the filter is
// bound to that order of fields.
RecordFilter RecordFilter::compile(const QString& text, const QStringList& names,
                                   const std::vector<FieldType>& types) {
    RecordFilter f;
    Parser parser(text, names, types);
    f.m_root = parser.parse();
    return f;
}

RecordFilter::RecordFilter() = default;
RecordFilter::~RecordFilter() = default;
RecordFilter::RecordFilter(RecordFilter&&) noexcept = default;
RecordFilter& RecordFilter::operator=(RecordFilter&&) noexcept = default;

bool RecordFilter::matches(const RowStore& store, RowId row, const FilterOptions& options) const {
    // A default filter with no root accepts every row. Unknown rejects a row, just as False does.
    return !m_root || m_root->eval(store, row, options) == Node::True;
}

} // namespace tp::db
