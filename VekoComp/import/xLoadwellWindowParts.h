#pragma once
// Small helpers the wizard window's files share: named widgets, buttons named by their caption, memos and
// their lines.

#include "xGlyphs.h"
#include "xImprovedCompsButton.h"

#include <QPlainTextEdit>
#include <QString>
#include <QStringList>
#include <utility>

namespace tp::import::wizard {

template <class W, class... Args> W* named(const char* name, Args&&... args) {
    auto* w = new W(std::forward<Args>(args)...);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// A button whose accessible name is its caption, with the glyph of a standard icon name when one is given.
inline controls::TxButton* newButton(const char* name, const QString& caption, const char* glyph = nullptr) {
    auto* b = named<controls::TxButton>(name, caption);
    b->setAccessibleName(caption);
    if (glyph)
        b->setIcon(controls::Glyph(QString::fromLatin1(glyph)));
    return b;
}

inline QPlainTextEdit* newMemo(const char* name, bool readOnly) {
    auto* m = named<QPlainTextEdit>(name);
    m->setReadOnly(readOnly);
    m->setLineWrapMode(QPlainTextEdit::NoWrap);
    return m;
}

// The lines of a memo; an empty memo has none.
inline QStringList memoLines(const QPlainTextEdit* memo) {
    QString text = memo->toPlainText();
    if (text.isEmpty())
        return {};
    if (text.endsWith(u'\n'))
        text.chop(1);
    return text.split(u'\n');
}

} // namespace tp::import::wizard
