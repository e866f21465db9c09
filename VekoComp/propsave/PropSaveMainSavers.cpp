/*
 * Runs the savers of a property-persistence controller. ProcComps resolves each entry of
 * Components by walking owned components down from the controller's form. ProcComp then builds the
 * component's key, hands it to the subclass's ProcessComponent, and recurses into child controls
 * for ".*" entries. The key is the form key followed by the owner chain below the form, unless
 * OnGetKeyString supplies it. The position saver stores bounds as four edges and can clamp them on
 * read. The standard-control saver dispatches on kind, using processValue for the same
 * read/save/delete handling of each single value.
 */
#include "PropSaveMainSavers.h"

#include "PropSaveMainController.h"
#include "VekoCompGlobalCfg.h"

#include <QCoreApplication>
#include <QVariant>
#include <algorithm>

namespace tp::propsave {

namespace {

const QString kItemsCount = QStringLiteral("ItemsCount");
const QString kItemIndex = QStringLiteral("ItemIndex");
const QString kText = QStringLiteral("Text");
const QString kChecked = QStringLiteral("Checked");

// Case-insensitive search of scope's directly owned components only, not deeper ones; the first
// match wins, and a null scope or empty name gives null.
PropComponent* findOwned(const PropComponent* scope, const QString& name) {
    if (!scope || name.isEmpty())
        return nullptr;
    const QList<PropComponent*> owned = scope->OwnedComponents();
    const auto it = std::find_if(owned.cbegin(), owned.cend(), [&](const PropComponent* c) {
        return c->Name().compare(name, Qt::CaseInsensitive) == 0;
    });
    return it == owned.cend() ? nullptr : *it;
}

// Reads, writes or deletes one value; a read uses the current value as default and hands the result on.
template <class T, class Apply>
void processValue(TPropSaveAction action, TPropSaveFile& file, const QString& section, const QString& ident,
                  const T& current, Apply apply) {
    switch (action) {
    case TPropSaveAction::psaRead:
        apply(file.ReadVariant(section, ident, QVariant::fromValue(current)).template value<T>());
        break;
    case TPropSaveAction::psaSave:
        file.WriteVariant(section, ident, QVariant::fromValue(current));
        break;
    case TPropSaveAction::psaDelete:
        file.DeleteKey(section, ident);
        break;
    }
}

} // namespace

// Only a saver attached through SetPropSaveMain is in the controller's further-savers list; one
// given a main in the constructor is not, so m_registered guards the removal.
TCustomPropSave::~TCustomPropSave() {
    if (m_registered && m_main)
        m_main->m_furtherSavers.removeAll(this);
}

// The old controller is left first so a saver is never listed twice or under two controllers; null
// leaves it detached with no controller at all.
void TCustomPropSave::SetPropSaveMain(TPropSaveMain* main) {
    if (m_registered && m_main)
        m_main->m_furtherSavers.removeAll(this);
    m_main = main;
    m_registered = main != nullptr;
    if (main)
        main->m_furtherSavers.append(this);
}

// Example: Edit1 owned by Panel1, which the form owns, with form key MainForm gives
// "MainForm.Panel1.Edit1". The walk stops at the controller's form, so the form's own name is not
// in the path. A component outside that form's tree gathers its whole owner chain.
QString TCustomPropSave::GetKey(PropComponent* comp) const {
    if (!comp || comp->Name().isEmpty())
        return QString();
    const QString formKey = m_main ? m_main->GetFormKey() : QString();
    // When set, OnGetKeyString alone decides the key, starting from the bare form key; no owner
    // path is built.
    if (OnGetKeyString) {
        QString key = formKey;
        OnGetKeyString(comp, key);
        return key;
    }
    const PropComponent* form = m_main ? m_main->OwnForm() : nullptr;
    QString key = comp->Name();
    for (const PropComponent* owner = comp->Owner(); owner && owner != form; owner = owner->Owner())
        key = owner->Name() + u'.' + key;
    return formKey + u'.' + key;
}

// Entry "Panel1.Edit1" looks up Panel1 among the form's owned components, then Edit1 among
// Panel1's. Each segment searches only the previous match. m_main and its form must be non-null,
// which ProcComps checks before calling.
PropComponent* TCustomPropSave::resolve(const QString& entry, bool& procChild) const {
    PropForm* form = m_main->OwnForm();
    procChild = entry.endsWith(QStringLiteral(".*"));
    const QString path = procChild ? entry.chopped(2) : entry;
    PropComponent* found = form;
    for (const QString& segment : path.split(u'.')) {
        found = findOwned(found, segment);
        if (!found)
            break;
    }
    if (found)
        return found;
    // A plain entry that matches nothing is an error. A ".*" entry may instead name the form
    // itself, such as "MainForm.*" when the form is called MainForm, so the whole form tree is
    // processed.
    if (!procChild)
        throw PropSaveError(
            QCoreApplication::translate("CustomPropSave", "CustomPropSave: component \"%1\" not found.")
                .arg(entry));
    return path.compare(form->Name(), Qt::CaseInsensitive) == 0 ? form : nullptr;
}

// Nothing is resolved when disabled or without a form or settings file. OnProcComponents runs only
// after every entry went through, because an exception from resolve or ProcComp leaves the loop.
void TCustomPropSave::ProcComps(TPropSaveAction action) {
    if (Disable || !m_main || !m_main->OwnForm() || !m_main->PropSaveFile())
        return;
    for (const QString& entry : std::as_const(Components)) {
        bool procChild = false;
        if (PropComponent* comp = resolve(entry, procChild))
            ProcComp(action, comp, procChild);
    }
    if (OnProcComponents)
        OnProcComponents(this, action);
}

// Children reached through ".*" skip the CanSave check, so ProcessComponent sees every kind in the
// tree and must ignore the ones it does not store. An unnamed child returns here, and its own
// children are not visited.
void TCustomPropSave::ProcComp(TPropSaveAction action, PropComponent* comp, bool procChild) {
    if (!comp || comp->Name().isEmpty() || !m_main || !m_main->PropSaveFile())
        return;
    if (!procChild && !CanSave(comp))
        throw PropSaveError(
            QCoreApplication::translate("CustomPropSave", "CustomPropSave: cannot save component \"%1\".")
                .arg(comp->Name()));
    TPropSaveFile& file = *m_main->PropSaveFile();
    const QString key = GetKey(comp);
    // A component in DisableComponents has its values deleted whatever action was asked; its
    // children still get the original action.
    const TPropSaveAction own = DisableComponents.contains(comp) ? TPropSaveAction::psaDelete : action;
    // Saving or deleting first wipes the whole section, so keys left by earlier saves, such as
    // Selected5 after a list shrank, do not survive; a read leaves the file untouched.
    if (own != TPropSaveAction::psaRead)
        file.EraseSection(SectionOf(key));
    ProcessComponent(own, file, comp, key);
    if (procChild) {
        for (PropComponent* child : comp->ChildControls())
            ProcComp(action, child, true);
    }
}

// Any exception, including one thrown by GetKey or OnGetKeyString, turns into false.
bool TCustomPropSave::PropsIsStored(PropComponent* comp) const {
    try {
        return m_main && m_main->PropSaveFile() &&
               m_main->PropSaveFile()->SectionExists(SectionOf(GetKey(comp)));
    } catch (...) {
        return false;
    }
}

// With limit 0,0,800,600: x=700 width 200 gives l=min(700,600)=600 and r=800, keeping the width.
// x=-50 width 1000 gives l=max(-200,0)=0 and r=min(950,800)=800, cutting it to 800.
QRect LimitBoundsToRect(const QRect& bounds, const TLimitRect& limit) {
    int l = bounds.x();
    int t = bounds.y();
    int r = bounds.x() + bounds.width();
    int b = bounds.y() + bounds.height();
    l = std::max(std::min(l, limit.Right - (r - l)), limit.Left);
    r = std::min(r, limit.Right);
    t = std::max(std::min(t, limit.Bottom - (b - t)), limit.Top);
    b = std::min(b, limit.Bottom);
    // The minimum is applied last, so it can push an edge past the limit: l=790, r=800 with
    // minimum 30 gives r=820.
    r = std::max(r, l + limit.MinWidthHeight);
    b = std::max(b, t + limit.MinWidthHeight);
    return QRect(l, t, r - l, b - t);
}

bool TPositionPropSave::CanSave(PropComponent* comp) const {
    return comp && comp->IsControl();
}

void TPositionPropSave::ProcessComponent(TPropSaveAction action, TPropSaveFile& file, PropComponent* comp,
                                         const QString& key) {
    const QString section = SectionOf(key);
    const QRect b = comp->Bounds();
    const QString names[] = {QStringLiteral("Left"), QStringLiteral("Right"), QStringLiteral("Top"),
                             QStringLiteral("Bottom")};
    // Edges rather than sizes are stored, and the current edges serve as the read defaults for
    // each key.
    const int values[] = {b.x(), b.x() + b.width(), b.y(), b.y() + b.height()};
    switch (action) {
    case TPropSaveAction::psaSave:
        for (int i = 0; i < 4; ++i)
            file.WriteInteger(section, names[i], values[i]);
        break;
    case TPropSaveAction::psaDelete:
        for (const QString& name : names)
            file.DeleteKey(section, name);
        break;
    case TPropSaveAction::psaRead: {
        int read[4];
        for (int i = 0; i < 4; ++i)
            read[i] = file.ReadInteger(section, names[i], values[i]);
        // QRect takes x, y, width, height, so width and height are the stored right and bottom
        // edges minus left and top.
        QRect bounds(read[0], read[2], read[1] - read[0], read[3] - read[2]);
        if (LimitToRect)
            bounds = LimitBoundsToRect(bounds, LimitRect);
        comp->SetBounds(bounds);
        break;
    }
    }
}

// Relies on Memo through DateTimePicker being consecutive in ComponentKind; a kind placed inside
// that range is accepted too.
bool TStdCtrlPropSave::CanSave(PropComponent* comp) const {
    if (!comp)
        return false;
    const ComponentKind kind = comp->Kind();
    return kind >= ComponentKind::Memo && kind <= ComponentKind::DateTimePicker;
}

// An empty configured suffix blocks nothing; the match is case-sensitive and may sit anywhere in
// the name, not only at its end.
bool TStdCtrlPropSave::itemsBlocked(PropComponent* comp) {
    const QString& suffix = controls::VekoCompConfig().PropSaveCfg.Suffix_BlockSaveItems;
    return !suffix.isEmpty() && comp->Name().contains(suffix);
}

void TStdCtrlPropSave::ProcessComponent(TPropSaveAction action, TPropSaveFile& file, PropComponent* comp,
                                        const QString& key) {
    switch (comp->Kind()) {
    case ComponentKind::Memo:
        // Memo lines are kept as a string list under the key itself; a failed read leaves the
        // memo's lines as they were.
        if (action == TPropSaveAction::psaRead) {
            QStringList lines;
            if (file.ReadStrings(key, lines))
                comp->SetLines(lines);
        } else if (action == TPropSaveAction::psaSave) {
            file.WriteStrings(key, comp->Lines());
        } else {
            file.DeleteStrings(key);
        }
        break;
    case ComponentKind::ListBox:
        processListBox(action, file, comp, key);
        break;
    case ComponentKind::ComboBox:
        processComboBox(action, file, comp, key);
        break;
    case ComponentKind::CheckBox:
        processValue(action, file, key, QStringLiteral("State"), comp->State(),
                     [&](int v) { comp->SetState(v); });
        break;
    case ComponentKind::RadioGroup:
    case ComponentKind::TabControl:
    case ComponentKind::PageControl:
        processValue(action, file, key, kItemIndex, comp->ItemIndex(), [&](int v) { comp->SetItemIndex(v); });
        break;
    case ComponentKind::RadioButton:
    case ComponentKind::MenuItem:
        processValue(action, file, key, kChecked, comp->Checked(), [&](bool v) { comp->SetChecked(v); });
        break;
    case ComponentKind::Edit:
        processValue(action, file, key, kText, comp->Text(), [&](const QString& v) { comp->SetText(v); });
        break;
    case ComponentKind::ColorBox:
        processValue(action, file, key, QStringLiteral("Color"), comp->Color(),
                     [&](int v) { comp->SetColor(v); });
        break;
    case ComponentKind::DateTimePicker:
        processValue(action, file, key, QStringLiteral("Date"), comp->Date(),
                     [&](const QDate& v) { comp->SetDate(v); });
        // DateChecked is read or written only while the picker shows its checkbox.
        if (comp->ShowCheckbox())
            processValue(action, file, key, QStringLiteral("DateChecked"), comp->Checked(),
                         [&](bool v) { comp->SetChecked(v); });
        break;
    // These kinds fall outside CanSave's range and arrive only through ".*" recursion; they are
    // left alone.
    case ComponentKind::Form:
    case ComponentKind::Control:
    case ComponentKind::Component:
        break;
    }
}

// Deletion covers per-item keys up to the larger of the current item count and the stored
// ItemsCount, so keys of items the list no longer holds also go.
void TStdCtrlPropSave::processListBox(TPropSaveAction action, TPropSaveFile& file, PropComponent* comp,
                                      const QString& key) {
    const bool blocked = itemsBlocked(comp);
    const auto selectedKey = [](int i) { return QStringLiteral("Selected") + QString::number(i); };
    const auto checkedKey = [](int i) { return kChecked + QString::number(i); };
    if (action == TPropSaveAction::psaDelete) {
        const int n = std::max(int(comp->Lines().size()), file.ReadInteger(key, kItemsCount, 0));
        for (int i = 0; i < n; ++i) {
            file.DeleteKey(key, selectedKey(i));
            file.DeleteKey(key, checkedKey(i));
        }
        file.DeleteKey(key, kItemIndex);
        file.DeleteStrings(key);
        return;
    }
    // Items are restored before the per-item flags so count below reflects the restored list. A
    // blocked list keeps the items the program filled, and only its selection and checks are
    // stored.
    if (!blocked) {
        if (action == TPropSaveAction::psaSave) {
            file.WriteStrings(key, comp->Lines());
        } else {
            QStringList items;
            if (file.ReadStrings(key, items))
                comp->SetLines(items);
        }
    }
    const int count = int(comp->Lines().size());
    // A multi-select list stores one SelectedN key per item instead of ItemIndex; a check list
    // adds CheckedN keys either way.
    if (comp->MultiSelect()) {
        for (int i = 0; i < count; ++i)
            processValue(action, file, key, selectedKey(i), comp->Selected(i),
                         [&](bool v) { comp->SetSelected(i, v); });
    } else {
        processValue(action, file, key, kItemIndex, comp->ItemIndex(), [&](int v) { comp->SetItemIndex(v); });
    }
    if (comp->IsCheckList()) {
        for (int i = 0; i < count; ++i)
            processValue(action, file, key, checkedKey(i), comp->ItemChecked(i),
                         [&](bool v) { comp->SetItemChecked(i, v); });
    }
}

void TStdCtrlPropSave::processComboBox(TPropSaveAction action, TPropSaveFile& file, PropComponent* comp,
                                       const QString& key) {
    // Deletion removes both ItemIndex and Text whatever the style, so a style change leaves no
    // stale key.
    if (action == TPropSaveAction::psaDelete) {
        file.DeleteKey(key, kItemIndex);
        file.DeleteKey(key, kText);
        file.DeleteStrings(key);
        return;
    }
    if (!itemsBlocked(comp)) {
        if (action == TPropSaveAction::psaSave) {
            file.WriteStrings(key, comp->Lines());
        } else {
            QStringList items;
            if (file.ReadStrings(key, items))
                comp->SetLines(items);
        }
    }
    // A drop-down-list combo stores only its ItemIndex, any other style only its Text.
    if (comp->IsDropDownList())
        processValue(action, file, key, kItemIndex, comp->ItemIndex(), [&](int v) { comp->SetItemIndex(v); });
    else
        processValue(action, file, key, kText, comp->Text(), [&](const QString& v) { comp->SetText(v); });
}

} // namespace tp::propsave
