/*
 * Keeps the selected bookmarks as a vector sorted by the dataset's bookmark comparison, or by row
 * when no dataset is linked, so that Find can use a binary search. Find also remembers its last
 * key, index and answer. Every change to the vector resets that cache by setting m_cacheIndex to
 * -1, because a kept index could otherwise point at the wrong entry.
 */
#include "xDBGridBookmarks.h"

#include <algorithm>

namespace tp::grid {

void TBookmarkList::SetDataSet(const db::QueryDataSet* dataSet) {
    if (m_dataSet == dataSet)
        return;
    // A new dataset's bookmarks cannot be compared with the old ones, so the list is emptied.
    m_dataSet = dataSet;
    Clear();
}

int TBookmarkList::compare(const db::Bookmark& a, const db::Bookmark& b) const {
    if (m_dataSet)
        return m_dataSet->compareBookmarks(a, b);
    return a.row < b.row ? -1 : (a.row > b.row ? 1 : 0);
}

int TBookmarkList::Find(const db::Bookmark& bookmark, bool& found) const {
    // The cache only answers when a lookup has been made since the last change and the key is the
    // same bookmark.
    if (m_cacheIndex >= 0 && m_cacheKey == bookmark) {
        found = m_cacheFound;
        return m_cacheIndex;
    }
    const auto it =
        std::lower_bound(m_items.begin(), m_items.end(), bookmark,
                         [this](const db::Bookmark& a, const db::Bookmark& b) { return compare(a, b) < 0; });
    // lower_bound gives the insertion point. The bookmark counts as found only when the entry
    // there compares equal.
    found = it != m_items.end() && compare(*it, bookmark) == 0;
    m_cacheKey = bookmark;
    m_cacheIndex = static_cast<int>(it - m_items.begin());
    m_cacheFound = found;
    return m_cacheIndex;
}

bool TBookmarkList::Contains(const db::Bookmark& bookmark) const {
    bool found = false;
    Find(bookmark, found);
    return found;
}

bool TBookmarkList::SetSelected(const db::Bookmark& bookmark, bool selected) {
    if (bookmark.isNull())
        return false;
    bool found = false;
    const int at = Find(bookmark, found);
    // Nothing changes when the bookmark is already in the wanted state, so the same bookmark is
    // never stored twice.
    if (found == selected)
        return false;
    // Inserting at the lower_bound position keeps the order that Find relies on.
    if (selected)
        m_items.insert(m_items.begin() + at, bookmark);
    else
        m_items.erase(m_items.begin() + at);
    m_cacheIndex = -1;
    return true;
}

void TBookmarkList::Clear() {
    m_items.clear();
    m_cacheIndex = -1;
}

void TBookmarkList::DropInvalid() {
    if (!m_dataSet)
        return;
    // remove_if keeps the relative order of the entries left, so the list stays sorted.
    const auto gone = std::remove_if(m_items.begin(), m_items.end(),
                                     [this](const db::Bookmark& b) { return !m_dataSet->bookmarkValid(b); });
    if (gone != m_items.end()) {
        m_items.erase(gone, m_items.end());
        m_cacheIndex = -1;
    }
}

} // namespace tp::grid
