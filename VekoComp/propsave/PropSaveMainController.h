#pragma once
// TPropSaveMain: the property-persistence controller of a form. It stores the form's bounds and window
// state and, through its savers, the values of the listed components in a settings file, when asked or,
// through hooks on the form's events, on its own.

#include "PropSaveMainFile.h"
#include "PropSaveMainSavers.h"

#include <QPointer>
#include <QRect>
#include <functional>
#include <memory>

namespace tp::propsave {

enum class TPropSaveEvents { pseFormCreateDestroy, pseFormShowHide, pseNone };

// Called after reading or saving; key is the form key.
using TOnReadSaveProp = std::function<void(TPropSaveFile* file, const QString& key)>;

// The desktop work area that restored form bounds are limited to. The widget layer sets it from the
// screen; without one (no screen) form bounds are not limited.
void SetDesktopWorkAreaProvider(std::function<QRect()> provider);
QRect DesktopWorkArea();

class TPropSaveMain {
public:
    // Serves the owner when it is a form, else the owner's owner when that is a form. A controller lives
    // no longer than its form.
    explicit TPropSaveMain(PropComponent* owner);
    ~TPropSaveMain();
    TPropSaveMain(const TPropSaveMain&) = delete;
    TPropSaveMain& operator=(const TPropSaveMain&) = delete;

    // Called once the form has set the controller up: installs the form hooks.
    void Loaded();

    TPropSaveFile* PropSaveFile() const { return m_file; }
    // The settings file; cleared when that file is destroyed.
    void SetPropSaveFile(TPropSaveFile* file) { m_file = file; }

    QString FormKey;
    bool FormSavePos = true;
    bool FormLimitToScreen = true;
    TPropSaveEvents PropSaveEvents = TPropSaveEvents::pseFormCreateDestroy;
    TOnReadSaveProp OnSaveProperties;
    TOnReadSaveProp OnReadProperties;

    TPositionPropSave& CtrlPosition() { return *m_ctrlPosition; }
    TStdCtrlPropSave& StdCtrl() { return *m_stdCtrl; }

    // Process the whole form, even when the settings file has DisableAll set.
    void ReadProperties() { ProcessProperties(TPropSaveAction::psaRead, true); }
    void SaveProperties() { ProcessProperties(TPropSaveAction::psaSave, true); }
    void DeleteProperties() { ProcessProperties(TPropSaveAction::psaDelete, true); }
    // Processes the form; unforced, nothing happens while the file has DisableAll set.
    void ProcessProperties(TPropSaveAction action, bool force);

    // A settings file is set, its DisableAll is clear and the form's position section exists.
    bool FormIsSaved() const;
    // FormKey, or the form's name when it is empty.
    QString GetFormKey() const;
    PropForm* OwnForm() const { return m_ownForm; }
    // Chooses the form served by the owner rule; with useFormEvent installs the form hooks at once.
    void SetParent(PropComponent* parent, bool useFormEvent);

private:
    friend class TCustomPropSave;
    void processFormPosition(TPropSaveAction action);
    void installHooks();
    void removeHooks();
    void readHook();
    void saveHook();
    void activateHook();

    PropForm* m_ownForm = nullptr;
    QPointer<TPropSaveFile> m_file;
    std::unique_ptr<TPositionPropSave> m_ctrlPosition;
    std::unique_ptr<TStdCtrlPropSave> m_stdCtrl;
    QList<TCustomPropSave*> m_furtherSavers;

    bool m_wasRead = false;
    bool m_wasFormPosSaved = false;
    QRect m_formPosRect;
    bool m_isMaximized = false;

    FormEvent m_readEvent = FormEvent::Create;
    FormEvent m_saveEvent = FormEvent::Destroy;
    bool m_hooked = false;
    FormHandler m_oldOnRead;
    FormHandler m_oldOnSave;
    FormHandler m_oldOnActivate;
};

} // namespace tp::propsave
