#pragma once
// The savers of a property-persistence controller: each stores the values of the components named in its
// list (by entries "name", "owner.name" and "name.*") into sections of the controller's settings file.
// TPositionPropSave stores bounds, TStdCtrlPropSave the values of standard controls.

#include "PropSaveMainComponent.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace tp::propsave {

class TPropSaveFile;
class TPropSaveMain;
class TCustomPropSave;

enum class TPropSaveAction { psaRead, psaSave, psaDelete };

// Replaces the section name of a component; Key comes in as the form key.
using TOnGetKeyString = std::function<void(PropComponent* comp, QString& key)>;
// Called after a saver has processed its list.
using TOnProcComponents = std::function<void(TCustomPropSave* sender, TPropSaveAction action)>;

class TCustomPropSave {
public:
    // A saver that serves main without being one of its further savers (the controller's own ones).
    explicit TCustomPropSave(TPropSaveMain* main = nullptr) : m_main(main) {}
    virtual ~TCustomPropSave();
    TCustomPropSave(const TCustomPropSave&) = delete;
    TCustomPropSave& operator=(const TCustomPropSave&) = delete;

    TPropSaveMain* PropSaveMain() const { return m_main; }
    // Attaches the saver to a controller as a further saver, processed after the controller's own.
    void SetPropSaveMain(TPropSaveMain* main);

    bool Disable = false;
    QStringList Components;
    // Components deleted from the file instead of being read or saved.
    QList<PropComponent*> DisableComponents;
    TOnGetKeyString OnGetKeyString;
    TOnProcComponents OnProcComponents;

    // Whether this saver handles that kind of component.
    virtual bool CanSave(PropComponent* comp) const = 0;
    // Reads, writes or deletes one component's values; Key is the component's section name.
    virtual void ProcessComponent(TPropSaveAction action, TPropSaveFile& file, PropComponent* comp,
                                  const QString& key) = 0;

    // The section name of a component; empty for a component without a name.
    QString GetKey(PropComponent* comp) const;
    // Processes every entry of Components in order; throws PropSaveError for an entry that names no
    // component or a component of a kind this saver does not handle.
    void ProcComps(TPropSaveAction action);
    void ProcComp(TPropSaveAction action, PropComponent* comp, bool procChild);
    // The component's section exists; false on any failure.
    bool PropsIsStored(PropComponent* comp) const;

protected:
    // The section this saver keeps a component's values in.
    virtual QString SectionOf(const QString& key) const { return key; }

private:
    friend class TPropSaveMain;
    // The component an entry names, with whether its child controls are processed too; null for a
    // ".*" entry that matches nothing.
    PropComponent* resolve(const QString& entry, bool& procChild) const;

    TPropSaveMain* m_main;
    bool m_registered = false;
};

// Limits of restored bounds; a rectangle ends no smaller than MinWidthHeight either way.
struct TLimitRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int MinWidthHeight = 30;
};

// Moves a rectangle partly beyond the right or bottom edge back inside with its size, cuts it at the left
// and top edges and to the limit's size, and makes it at least MinWidthHeight wide and high.
QRect LimitBoundsToRect(const QRect& bounds, const TLimitRect& limit);

// Stores the bounds of controls as "Left", "Right", "Top", "Bottom" in the section name + "_XY".
class TPositionPropSave : public TCustomPropSave {
public:
    using TCustomPropSave::TCustomPropSave;
    bool LimitToRect = false;
    TLimitRect LimitRect;

    bool CanSave(PropComponent* comp) const override;
    void ProcessComponent(TPropSaveAction action, TPropSaveFile& file, PropComponent* comp,
                          const QString& key) override;

protected:
    QString SectionOf(const QString& key) const override { return key + QStringLiteral("_XY"); }
};

// Stores the values of memos, list boxes, combo boxes, check boxes, radio groups, radio buttons, edits,
// menu items, tab and page controls, colour boxes and date-time pickers.
class TStdCtrlPropSave : public TCustomPropSave {
public:
    using TCustomPropSave::TCustomPropSave;

    bool CanSave(PropComponent* comp) const override;
    void ProcessComponent(TPropSaveAction action, TPropSaveFile& file, PropComponent* comp,
                          const QString& key) override;

private:
    // A list whose name holds the block-save suffix ("_nostore"): its items are filled by the program.
    static bool itemsBlocked(PropComponent* comp);
    void processListBox(TPropSaveAction action, TPropSaveFile& file, PropComponent* comp, const QString& key);
    void processComboBox(TPropSaveAction action, TPropSaveFile& file, PropComponent* comp,
                         const QString& key);
};

} // namespace tp::propsave
