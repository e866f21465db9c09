/*
 * TPropSaveMain reads, saves or deletes a form's settings in m_file. It runs the form position,
 * the position saver, the standard-control saver and each registered further saver in that order,
 * then the matching user callback. It replaces the form's read, save and Activate handlers:
 * Create/Destroy or Show/Hide, depending on PropSaveEvents. It keeps the previous handlers and
 * calls them as well. A read stores the form's bounds and maximized state, and the first Activate
 * applies them again. The desktop work area comes from a provider that SetDesktopWorkAreaProvider
 * installs.
 */
#include "PropSaveMainController.h"

namespace tp::propsave {

namespace {

std::function<QRect()>& workAreaProvider() {
    // A function-local static exists from its first use, so setting the provider before any other
    // static data is ready still works.
    static std::function<QRect()> provider;
    return provider;
}

const QString kWinMinMax = QStringLiteral("WinMinMax");

} // namespace

void SetDesktopWorkAreaProvider(std::function<QRect()> provider) {
    workAreaProvider() = std::move(provider);
}

QRect DesktopWorkArea() {
    // Without a provider the work area is an invalid QRect, which turns off limiting the form to
    // the screen.
    return workAreaProvider() ? workAreaProvider()() : QRect();
}

TPropSaveMain::TPropSaveMain(PropComponent* owner)
    : m_ctrlPosition(std::make_unique<TPositionPropSave>(this)),
      m_stdCtrl(std::make_unique<TStdCtrlPropSave>(this)) {
    // Hooks are not installed here; Loaded installs them later.
    SetParent(owner, false);
}

TPropSaveMain::~TPropSaveMain() {
    removeHooks();
    // Further savers still alive are detached, so none of them points back at this destroyed
    // controller.
    for (TCustomPropSave* saver : std::as_const(m_furtherSavers)) {
        saver->m_main = nullptr;
        saver->m_registered = false;
    }
}

void TPropSaveMain::Loaded() {
    installHooks();
}

QString TPropSaveMain::GetFormKey() const {
    // An explicit FormKey wins; otherwise the form's name is used, and without a form an empty key
    // is returned.
    if (!FormKey.isEmpty() || !m_ownForm)
        return FormKey;
    return m_ownForm->Name();
}

bool TPropSaveMain::FormIsSaved() const {
    return m_file && !m_file->DisableAll() && m_file->SectionExists(GetFormKey() + QStringLiteral("_XY"));
}

void TPropSaveMain::SetParent(PropComponent* parent, bool useFormEvent) {
    removeHooks();
    m_ownForm = nullptr;
    if (parent) {
        // A parent that is not a form stands in for its owner; if neither is a form, m_ownForm
        // stays null and ProcessProperties does nothing.
        PropComponent* candidate = parent->Kind() == ComponentKind::Form ? parent : parent->Owner();
        if (candidate && candidate->Kind() == ComponentKind::Form)
            m_ownForm = dynamic_cast<PropForm*>(candidate);
    }
    if (useFormEvent)
        installHooks();
}

void TPropSaveMain::ProcessProperties(TPropSaveAction action, bool force) {
    m_wasFormPosSaved = false;
    // force overrides only DisableAll; with no form or no file nothing is processed.
    if (!m_ownForm || !m_file || (!force && m_file->DisableAll()))
        return;
    if (FormSavePos)
        processFormPosition(action);
    m_ctrlPosition->ProcComps(action);
    m_stdCtrl->ProcComps(action);
    // Iterating over a copy keeps savers that register or unregister during ProcComps from
    // changing the loop.
    const QList<TCustomPropSave*> further = m_furtherSavers;
    for (TCustomPropSave* saver : further)
        saver->ProcComps(action);
    if (action == TPropSaveAction::psaRead && OnReadProperties)
        OnReadProperties(m_file, GetFormKey());
    else if (action == TPropSaveAction::psaSave && OnSaveProperties)
        OnSaveProperties(m_file, GetFormKey());
}

void TPropSaveMain::processFormPosition(TPropSaveAction action) {
    PropForm& form = *m_ownForm;
    TPropSaveFile& file = *m_file;
    const QString key = GetFormKey();
    const QString section = key + QStringLiteral("_XY");
    m_wasFormPosSaved = FormIsSaved();

    TPositionPropSave position(this);
    const QRect area = DesktopWorkArea();
    position.LimitToRect = FormLimitToScreen && area.isValid();
    // The limit is given as left, top, right and bottom: a work area at (0,0) sized 1920×1040
    // gives right 1920 and bottom 1040.
    position.LimitRect = {area.x(), area.y(), area.x() + area.width(), area.y() + area.height(), 120};

    switch (action) {
    case TPropSaveAction::psaSave:
        file.WriteInteger(section, kWinMinMax, int(form.WinState()));
        break;
    case TPropSaveAction::psaDelete:
        file.DeleteKey(section, kWinMinMax);
        break;
    case TPropSaveAction::psaRead:
        if (m_wasFormPosSaved) {
            if (PropSaveEvents == TPropSaveEvents::pseFormCreateDestroy)
                form.UseDesignedPlacement();
            const WindowState current = form.WinState();
            // The form is made normal first, so the bounds read next are normal bounds; a stored
            // maximized state is only noted here and applied on Activate.
            if (current != WindowState::Normal)
                form.SetWinState(WindowState::Normal);
            // When the key is missing, the form's state before the reset is taken, so the form is
            // re-maximized only if it was already maximized.
            m_isMaximized =
                file.ReadInteger(section, kWinMinMax, int(current)) == int(WindowState::Maximized);
        }
        break;
    }

    // The designed size is taken before the position saver changes the bounds.
    const QSize designedSize = form.Bounds().size();
    // When a minimized or maximized form with a saved position is saved or deleted, its stored
    // normal bounds are left as they are instead of being replaced by the bounds of that state.
    const bool keepStoredBounds =
        action != TPropSaveAction::psaRead && form.WinState() != WindowState::Normal && m_wasFormPosSaved;
    if (!keepStoredBounds)
        position.ProcessComponent(action, file, &form, key);
    // A form that cannot be resized takes only its position from the file and keeps its designed
    // size.
    if (action == TPropSaveAction::psaRead && form.WinState() == WindowState::Normal && !form.Resizable())
        form.SetBounds(QRect(form.Bounds().topLeft(), designedSize));
    m_formPosRect = form.Bounds();
}

void TPropSaveMain::installHooks() {
    // Hooks are installed once, only for a form, and never when PropSaveEvents is pseNone.
    if (!m_ownForm || m_hooked || PropSaveEvents == TPropSaveEvents::pseNone)
        return;
    const bool createDestroy = PropSaveEvents == TPropSaveEvents::pseFormCreateDestroy;
    m_readEvent = createDestroy ? FormEvent::Create : FormEvent::Show;
    m_saveEvent = createDestroy ? FormEvent::Destroy : FormEvent::Hide;
    m_oldOnRead = m_ownForm->Handler(m_readEvent);
    m_oldOnSave = m_ownForm->Handler(m_saveEvent);
    m_oldOnActivate = m_ownForm->Handler(FormEvent::Activate);
    m_ownForm->SetHandler(m_readEvent, [this] { readHook(); });
    m_ownForm->SetHandler(m_saveEvent, [this] { saveHook(); });
    m_ownForm->SetHandler(FormEvent::Activate, [this] { activateHook(); });
    m_hooked = true;
}

void TPropSaveMain::removeHooks() {
    if (!m_hooked)
        return;
    // The handlers saved by installHooks are put back, chaining included.
    m_ownForm->SetHandler(m_readEvent, m_oldOnRead);
    m_ownForm->SetHandler(m_saveEvent, m_oldOnSave);
    m_ownForm->SetHandler(FormEvent::Activate, m_oldOnActivate);
    m_hooked = false;
}

void TPropSaveMain::readHook() {
    // Settings are read once per read/save cycle; saveHook clears m_wasRead so that the next read
    // event reads again.
    if (!m_wasRead)
        ProcessProperties(TPropSaveAction::psaRead, false);
    m_wasRead = true;
    if (m_oldOnRead)
        m_oldOnRead();
}

void TPropSaveMain::saveHook() {
    // The form's own save handler runs before the settings are saved.
    if (m_oldOnSave)
        m_oldOnSave();
    ProcessProperties(TPropSaveAction::psaSave, false);
    m_wasRead = false;
}

void TPropSaveMain::activateHook() {
    // The bounds and the maximized state are applied once, on the first activation after a read,
    // and the flags are then cleared.
    if (m_wasFormPosSaved) {
        m_wasFormPosSaved = false;
        m_ownForm->SetBounds(m_formPosRect);
    }
    if (m_isMaximized) {
        m_isMaximized = false;
        m_ownForm->SetWinState(WindowState::Maximized);
    }
    if (m_oldOnActivate)
        m_oldOnActivate();
}

} // namespace tp::propsave
