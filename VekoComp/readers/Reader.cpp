/*
 * Default row paging for readers that cannot stream a table a few rows at a time. beginRows reads
 * the whole table through readRows into m_heldRows, and moreRows hands those rows out in slices,
 * letting go of each row as it passes it. The visitor form of moreRows turns each held variant row
 * into typed visitor calls and pages through the same path.
 */
#include "Reader.h"

#include <QDate>
#include <QDateTime>
#include <utility>

namespace tp::db::readers {

bool Reader::beginRows(const QString& table) {
    // Starts from an empty hold, so a second beginRows never mixes in rows left over from an
    // earlier table.
    m_heldRows.clear();
    m_nextHeldRow = 0;
    return readRows(table, [this](const QVariantList& row) {
        m_heldRows.push_back(row);
        return true;
    });
}

qint64 Reader::moreRows(const RowSink& sink, qint64 maxRows) {
    qint64 passed = 0;
    while (passed < maxRows && m_nextHeldRow < m_heldRows.size()) {
        ++passed;
        // std::exchange moves the row out and leaves an empty list in its slot, so a passed row's
        // memory goes at once. The row counts as passed even when the sink returns false.
        if (!sink(std::exchange(m_heldRows[m_nextHeldRow++], {})))
            break;
    }
    // Once every held row has been passed, the vector is freed and later calls return 0.
    if (m_nextHeldRow >= m_heldRows.size())
        m_heldRows.clear();
    return passed;
}

qint64 Reader::moreRows(ValueVisitor& visitor, qint64 maxRows) {
    const auto passValues = [&visitor](const QVariantList& row) {
        for (int c = 0; c < row.size(); ++c) {
            const QVariant& v = row[c];
            if (v.isNull()) {
                visitor.null(c);
                continue;
            }
            // Int and LongLong both go to integer(). Any type not listed here, a QString or QTime
            // for example, is sent as text through toString().
            switch (v.typeId()) {
            case QMetaType::Bool:
                visitor.boolean(c, v.toBool());
                break;
            case QMetaType::LongLong:
            case QMetaType::Int:
                visitor.integer(c, v.toLongLong());
                break;
            case QMetaType::Double:
                visitor.real(c, v.toDouble());
                break;
            case QMetaType::QDate:
                visitor.date(c, v.toDate().toJulianDay());
                break;
            case QMetaType::QDateTime:
                visitor.dateTime(c, v.toDateTime().toMSecsSinceEpoch());
                break;
            default:
                visitor.text(c, v.toString().toUtf8());
                break;
            }
        }
        return visitor.endRow();
    };
    return moreRows(passValues, maxRows);
}

} // namespace tp::db::readers
