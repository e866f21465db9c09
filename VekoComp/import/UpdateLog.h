#pragma once
// The update log of a run: the lines of the updated records in UTF-8 (a byte per character of a usual
// log), in blocks of whole lines that are handed over one at a time. The lines of an update whose write is
// refused later are taken out again.

#include <QByteArray>
#include <QString>
#include <functional>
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
    // Hands the log to take in parts of whole lines, in order (one empty part for an empty log); with
    // release, each part is dropped once taken and the log is empty afterwards.
    void handOver(const std::function<void(const QString&)>& take, bool release);

private:
    std::vector<QByteArray> m_blocks;
    qsizetype m_size = 0;
};

} // namespace tp::import
