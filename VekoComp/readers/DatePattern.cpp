/*
 * Compiles a date-time format into a list of items, one per field run or literal character, then
 * matches values against that list from left to right. parse must succeed before read is used;
 * read keeps no state between calls, so one pattern can serve many values.
 */
#include "DatePattern.h"

namespace tp::db::readers {

// Each run of one repeated character is one item: "dd.mm.yyyy hh:nn" gives Day, '.', Month, '.',
// Year4, ' ', Hour, ':', Minute. Runs too long for their letter, such as "ddd" or "yyy", fall to
// the letter case and reject the format.
bool DatePattern::parse(const QString& format, DatePattern* out) {
    DatePattern p;
    p.m_text = format.trimmed();
    bool day = false, month = false, year = false;
    Part last = Part::Literal;
    for (qsizetype i = 0; i < p.m_text.size();) {
        const QChar c = p.m_text[i];
        qsizetype run = 1;
        while (i + run < p.m_text.size() && p.m_text[i + run] == c)
            ++run;
        const QChar lower = c.toLower();
        Part part = Part::Literal;
        if (lower == u'd' && run <= 2) {
            part = Part::Day;
            day = true;
        } else if (lower == u'y' && (run == 2 || run == 4)) {
            part = run == 2 ? Part::Year2 : Part::Year4;
            year = true;
        } else if (lower == u'h' && run <= 2) {
            part = Part::Hour;
        } else if (lower == u'n' && run <= 2) {
            part = Part::Minute;
        } else if (lower == u's' && run <= 2) {
            part = Part::Second;
        } else if (lower == u'm' && run <= 2) {
            // "m" after the hour is the minute (as in "hh:mm"); elsewhere the month.
            part = last == Part::Hour ? Part::Minute : Part::Month;
            month = month || part == Part::Month;
        } else if (lower.isLetter()) {
            return false; // month names, AM/PM and the like are not read
        }
        // A literal run keeps one item per character, so "--" must appear as two dashes in the
        // value.
        if (part == Part::Literal) {
            for (qsizetype k = 0; k < run; ++k)
                p.m_items.append({Part::Literal, c});
        } else {
            p.m_items.append({part, {}});
            last = part;
        }
        i += run;
    }
    // out is written only on success, so a rejected format leaves it as it was.
    if (!day || !month || !year)
        return false;
    *out = p;
    return true;
}

bool DatePattern::read(QStringView value, QDateTime* out, bool* hasTime) const {
    value = value.trimmed();
    int d = -1, m = -1, y = -1, h = 0, n = 0, s = 0;
    bool time = false;
    qsizetype at = 0;
    // Fields take as many ASCII digits as they may: with "d.m.yy", "5.3.24" reads day 5, month 3
    // and year 2024, while a Year2 or Year4 field needs exactly two or four digits.
    for (qsizetype k = 0; k < m_items.size(); ++k) {
        const Item& item = m_items[k];
        if (at == value.size()) {
            // The value may end before its time of day.
            bool onlyTime = d >= 0 && m >= 0 && y >= 0;
            // With "dd.mm.yyyy hh:nn", "05.03.2024" ends before the space; only time items and
            // literals remain, so it is read at midnight with hasTime false.
            for (qsizetype r = k; r < m_items.size() && onlyTime; ++r)
                onlyTime = m_items[r].part == Part::Hour || m_items[r].part == Part::Minute ||
                           m_items[r].part == Part::Second || m_items[r].part == Part::Literal;
            if (!onlyTime)
                return false;
            break;
        }
        if (item.part == Part::Literal) {
            if (value[at] != item.literal)
                return false;
            ++at;
            continue;
        }
        const int maxDigits = item.part == Part::Year4 ? 4 : 2;
        const int minDigits = item.part == Part::Year4 || item.part == Part::Year2 ? maxDigits : 1;
        int digits = 0;
        int number = 0;
        while (at < value.size() && digits < maxDigits && value[at].isDigit() && value[at].unicode() < 128) {
            number = number * 10 + (value[at].unicode() - u'0');
            ++at;
            ++digits;
        }
        if (digits < minDigits)
            return false;
        switch (item.part) {
        case Part::Day:
            d = number;
            break;
        case Part::Month:
            m = number;
            break;
        case Part::Year2:
            y = number < 30 ? 2000 + number : 1900 + number;
            break;
        case Part::Year4:
            y = number;
            break;
        case Part::Hour:
            h = number;
            time = true;
            break;
        case Part::Minute:
            n = number;
            time = true;
            break;
        case Part::Second:
            s = number;
            time = true;
            break;
        case Part::Literal:
            break;
        }
    }
    if (at != value.size())
        return false;
    // QDate and QTime reject impossible values such as day 31 of month 4 or hour 25, which the
    // digit rules alone let through.
    const QDate date(y, m, d);
    const QTime clock(h, n, s);
    if (!date.isValid() || !clock.isValid())
        return false;
    if (out)
        *out = QDateTime(date, clock, Qt::UTC);
    if (hasTime)
        *hasTime = time;
    return true;
}

} // namespace tp::db::readers
