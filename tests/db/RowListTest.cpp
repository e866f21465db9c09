// A list of rows held as a count while it is 0, 1, 2, ... against the same list held as numbers.

#include "RowList.h"

#include <QRandomGenerator>
#include <algorithm>
#include <gtest/gtest.h>

using namespace tp::db;

TEST(RowList, AgreesWithTheRowsAsNumbersThroughAppendsInsertsAndErases) {
    QRandomGenerator random(11);
    for (int round = 0; round < 20; ++round) {
        RowList list;
        list.assignSequence(random.bounded(50));
        std::vector<RowId> model(list.size());
        for (std::size_t i = 0; i < model.size(); ++i)
            model[i] = RowId(i);
        RowId next = RowId(model.size());
        bool broken = false;
        for (int step = 0; step < 200; ++step) {
            const quint32 op = random.bounded(10);
            if (op < 5) {
                list.push_back(next);
                model.push_back(next++);
            } else if (op < 7 && !model.empty()) {
                // Mostly the last row, as a refused new record is taken out.
                const std::size_t at = op == 5 ? model.size() - 1 : random.bounded(quint32(model.size()));
                list.erase(at);
                model.erase(model.begin() + std::ptrdiff_t(at));
            } else if (op < 8) {
                const std::size_t at = random.bounded(quint32(model.size() + 1));
                list.insert(at, next);
                model.insert(model.begin() + std::ptrdiff_t(at), next++);
            } else if (op < 9) {
                ++next; // a row of the store that the list does not hold
            }
            ASSERT_EQ(list.size(), model.size());
            for (std::size_t i = 0; i < model.size(); ++i)
                ASSERT_EQ(list[i], model[i]);
            bool sequence = true;
            for (std::size_t i = 0; i < model.size(); ++i)
                sequence = sequence && model[i] == RowId(i);
            // Held as a count exactly while nothing broke the sequence.
            broken = broken || !sequence;
            ASSERT_EQ(list.isSequence(), !broken);
            for (RowId r = 0; r <= next; ++r) {
                const auto at = std::find(model.begin(), model.end(), r);
                ASSERT_EQ(list.find(r), at == model.end() ? -1 : at - model.begin()) << r;
            }
        }
    }
}
