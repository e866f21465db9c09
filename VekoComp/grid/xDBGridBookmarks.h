#pragma once
// The selection of a multi-select grid: the bookmarks of the selected records, kept in the dataset's
// bookmark order, with the last lookup cached.

#include "QueryDataSet.h"

#include <vector>

namespace tp::grid {

class TBookmarkList {
public:
    explicit TBookmarkList(const db::QueryDataSet* dataSet = nullptr) : m_dataSet(dataSet) {}
    // Another dataset: the list is cleared.
    void SetDataSet(const db::QueryDataSet* dataSet);

    // The index of the first entry not before the bookmark; found when an entry equals it.
    int Find(const db::Bookmark& bookmark, bool& found) const;
    bool Contains(const db::Bookmark& bookmark) const;
    // Adds or removes the bookmark; true when the list changed.
    bool SetSelected(const db::Bookmark& bookmark, bool selected);
    void Clear();
    // Drops the bookmarks that no longer name a record of the dataset's current view (after a filter).
    void DropInvalid();
    int Count() const { return static_cast<int>(m_items.size()); }
    const std::vector<db::Bookmark>& Items() const { return m_items; }

private:
    int compare(const db::Bookmark& a, const db::Bookmark& b) const;

    const db::QueryDataSet* m_dataSet;
    std::vector<db::Bookmark> m_items;
    mutable db::Bookmark m_cacheKey;
    mutable int m_cacheIndex = -1;
    mutable bool m_cacheFound = false;
};

} // namespace tp::grid
