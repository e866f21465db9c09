#pragma once
// The update log of a run: the lines of the updated records in UTF-8 (a byte per character of a usual
// log) while the run makes it, in blocks of whole lines; the lines of an update whose write is refused later
// are taken out again.

#include <QByteArray>
#include <QString>
#include <vector>

namespace tp::import {

class UpdateLog {
public:
    // Its size in bytes; the places of lines are byte offsets.
    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    // Appends the line and a CR LF.
    void addLine(const QString& line);
    // Takes out length bytes from at (whole lines, as placed by addLine).
    void remove(qsizetype at, qsizetype length);
    void clear();
    // The whole log as one text.
    QString text() const;
    // The same, leaving the log empty: each block is dropped once it is in the text, so that the log is
    // never held twice.
    QString takeText();

private:
    std::vector<QByteArray> m_blocks;
    qsizetype m_size = 0;
};

} // namespace tp::import
