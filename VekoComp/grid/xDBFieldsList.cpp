/*
 * Keeps the fields dialog's item list in step with a TFieldsTarget. Load copies captions and
 * visibility, with an optional leading row-header item, and later checks and moves go straight
 * through to the target. Item indexes count that row-header item, and PositionOf subtracts it
 * before each target call. Load must come first, because SetChecked and CanMove do nothing without
 * a target. The shown item and its pending changes decide through one shared question whether
 * Select and Close go ahead.
 */
#include "xDBFieldsList.h"

#include <QCoreApplication>

namespace tp::grid {

void TFieldsList::Load(TFieldsTarget& target, bool rowHeader) {
    m_target = &target;
    m_items.clear();
    // With a row header, item 0 maps to position -1 and item 1 to position 0.
    m_special = rowHeader ? 1 : 0;
    if (rowHeader)
        m_items.push_back({QCoreApplication::translate("xDBFieldsForm", "- Row header -"),
                           target.RowHeaderVisible(), true});
    for (int p = 0; p < target.Count(); ++p)
        m_items.push_back({target.Caption(p), target.Visible(p), false});
    // No item is shown (-1) when the target has no fields and there is no row header.
    m_shown = m_items.empty() ? -1 : 0;
    m_pending = false;
}

void TFieldsList::SetChecked(int item, bool on) {
    if (!m_target || item < 0 || item >= Count())
        return;
    m_items[static_cast<std::size_t>(item)].Checked = on;
    // Items below m_special stand for the row header, not a column.
    if (item < m_special)
        m_target->SetRowHeaderVisible(on);
    else
        m_target->SetVisible(PositionOf(item), on);
}

void TFieldsList::All() {
    // The current state is applied and then flipped, so the first call checks all and the next
    // unchecks all.
    const bool on = m_allChecks;
    for (int i = 0; i < Count(); ++i)
        SetChecked(i, on);
    m_allChecks = !m_allChecks;
}

bool TFieldsList::CanMove(int from, int to) const {
    return m_target && m_target->Movable() && from != to && from >= m_special && to >= m_special &&
           from < Count() && to < Count();
}

bool TFieldsList::Move(int from, int to) {
    if (!CanMove(from, to))
        return false;
    const TFieldsItem item = m_items[static_cast<std::size_t>(from)];
    m_items.erase(m_items.begin() + from);
    m_items.insert(m_items.begin() + to, item);
    // PositionOf depends only on the indexes and m_special, so the target moves the same way as
    // the list; with a row header, Move(3, 1) moves position 2 to 0.
    m_target->Move(PositionOf(from), PositionOf(to));
    // The shown item keeps its properties where it went.
    if (m_shown == from)
        m_shown = to;
    else if (from < m_shown && to >= m_shown)
        --m_shown;
    else if (from > m_shown && to <= m_shown)
        ++m_shown;
    return true;
}

bool TFieldsList::resolvePending(const std::function<TUseAnswer()>& ask, const std::function<void()>& use) {
    if (!m_pending)
        return true;
    // Without an ask callback the answer counts as No, so pending changes are dropped.
    switch (ask ? ask() : TUseAnswer::No) {
    case TUseAnswer::Cancel:
        return false;
    case TUseAnswer::Yes:
        if (use)
            use();
        break;
    case TUseAnswer::No:
        break;
    }
    m_pending = false;
    return true;
}

bool TFieldsList::Select(int item, const std::function<TUseAnswer()>& ask, const std::function<void()>& use) {
    // Reselecting the shown item asks nothing, even with changes pending.
    if (item == m_shown)
        return true;
    if (!resolvePending(ask, use))
        return false;
    m_shown = item;
    return true;
}

bool TFieldsList::Close(const std::function<TUseAnswer()>& ask, const std::function<void()>& use) {
    return resolvePending(ask, use);
}

} // namespace tp::grid
