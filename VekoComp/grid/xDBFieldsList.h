#pragma once
// The item list of the fields dialog ("Fields selection and properties") without a window: one item per grid
// column or dataset field (after an optional row-header item), checks applied to the target at once, moves,
// the alternating "All", and whether the shown item's properties hold changes not yet used.

#include <QString>
#include <functional>
#include <vector>

namespace tp::grid {

// What the list works on: the columns of a grid or the fields of a dataset, by their current position.
class TFieldsTarget {
public:
    virtual ~TFieldsTarget() = default;
    virtual int Count() const = 0;
    virtual QString Caption(int position) const = 0;
    virtual bool Visible(int position) const = 0;
    virtual void SetVisible(int position, bool on) = 0;
    // Whether the items can be moved (grid columns can; a dataset keeps its field order).
    virtual bool Movable() const = 0;
    virtual void Move(int from, int to) = 0;
    // The row header (the grid's indicator column): shown or not.
    virtual bool RowHeaderVisible() const { return false; }
    virtual void SetRowHeaderVisible(bool) {}
};

struct TFieldsItem {
    QString Text;
    bool Checked = false;
    bool RowHeader = false;
};

enum class TUseAnswer { Yes, No, Cancel };

class TFieldsList {
public:
    // Fills the list from the target; with rowHeader a first item "- Row header -" stands for the indicator.
    void Load(TFieldsTarget& target, bool rowHeader);

    const std::vector<TFieldsItem>& Items() const { return m_items; }
    int Count() const { return static_cast<int>(m_items.size()); }
    // The number of leading special items (0 or 1: the row-header item).
    int SpecialCount() const { return m_special; }
    // The target position of an item (-1 for the row-header item).
    int PositionOf(int item) const { return item < m_special ? -1 : item - m_special; }

    // Checks or unchecks an item and shows or hides its column, field or the row header at once.
    void SetChecked(int item, bool on);
    // "All": every item to the button's state, checked the first time, unchecked the next, alternating.
    void All();
    bool AllChecksNext() const { return m_allChecks; }

    // Whether an item may go to another place: the row-header item never moves and nothing goes above it.
    bool CanMove(int from, int to) const;
    // Moves an item and its column to the place; false when refused.
    bool Move(int from, int to);

    // The item whose properties are shown, and whether they were changed and not yet used.
    int Shown() const { return m_shown; }
    bool Pending() const { return m_pending; }
    void MarkChanged() { m_pending = true; }
    void MarkUsed() { m_pending = false; }
    // Selecting another item: with changes pending, ask answers "Use changes?"; Cancel keeps the shown item
    // (false), Yes uses them first, No drops them. Then the item becomes the shown one (true).
    bool Select(int item, const std::function<TUseAnswer()>& ask, const std::function<void()>& use);
    // Closing: the same question; false when Cancel was chosen.
    bool Close(const std::function<TUseAnswer()>& ask, const std::function<void()>& use);

private:
    bool resolvePending(const std::function<TUseAnswer()>& ask, const std::function<void()>& use);

    TFieldsTarget* m_target = nullptr;
    std::vector<TFieldsItem> m_items;
    int m_special = 0;
    int m_shown = -1;
    bool m_pending = false;
    bool m_allChecks = true;
};

} // namespace tp::grid
