#include "UpdateLog.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using tp::import::UpdateLog;

namespace {

// Lines added and taken out again, over blocks of a megabyte, against the same log kept as one text.
TEST(UpdateLog, LinesTakenOutLeaveTheRestWhole) {
    UpdateLog log;
    QByteArray model;
    struct Span {
        qsizetype at, length;
    };
    std::vector<Span> recent;
    QRandomGenerator random(7);
    for (int i = 0; i < 60000; ++i) {
        const QString line =
            QStringLiteral("Record: code = K%1 \u00e9%2").arg(i).arg(QString(int(random.bounded(40)), u'x'));
        const qsizetype at = log.size();
        log.addLine(line);
        log.addLine(QStringLiteral("Updated values: qty: %1 => %2").arg(i).arg(i + 1));
        const QByteArray added =
            line.toUtf8() + "\r\n" +
            QStringLiteral("Updated values: qty: %1 => %2\r\n").arg(i).arg(i + 1).toUtf8();
        model += added;
        ASSERT_EQ(log.size(), model.size());
        recent.push_back({at, added.size()});
        // One of the last updates refused now and then, its lines taken out; later places move back.
        if (random.bounded(7) == 0) {
            const std::size_t k =
                recent.size() - 1 - random.bounded(std::min<quint32>(8, quint32(recent.size())));
            const Span gone = recent[k];
            log.remove(gone.at, gone.length);
            model.remove(gone.at, gone.length);
            recent.erase(recent.begin() + qsizetype(k));
            for (Span& s : recent) {
                if (s.at > gone.at)
                    s.at -= gone.length;
            }
        }
    }
    ASSERT_GT(model.size(), 4 << 20);
    EXPECT_EQ(log.text(), QString::fromUtf8(model));

    EXPECT_EQ(log.takeText(), QString::fromUtf8(model));
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(log.text(), QString());
}

} // namespace
