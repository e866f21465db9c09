#include "PropSaveMainController.h"

namespace tp::propsave {

namespace {

std::function<QRect()>& workAreaProvider() {
    static std::function<QRect()> provider;
    return provider;
}

const QString kWinMinMax = QStringLiteral("WinMinMax");

} // namespace

void SetDesktopWorkAreaProvider(std::function<QRect()> provider) {
    workAreaProvider() = std::move(provider);
}

QRect DesktopWorkArea() {
    return workAreaProvider() ? workAreaProvider()() : QRect();
}

TPropSaveMain::TPropSaveMain(PropComponent* owner)
    : ctrlPosition_(std::make_unique<TPositionPropSave>(this)),
      stdCtrl_(std::make_unique<TStdCtrlPropSave>(this)) {
    SetParent(owner, false);
}

TPropSaveMain::~TPropSaveMain() {
    removeHooks();
    for (TCustomPropSave* saver : std::as_const(furtherSavers_)) {
        saver->main_ = nullptr;
        saver->registered_ = false;
    }
}

void TPropSaveMain::Loaded() {
    installHooks();
}

QString TPropSaveMain::GetFormKey() const {
    if (!FormKey.isEmpty() || !ownForm_)
        return FormKey;
    return ownForm_->Name();
}

bool TPropSaveMain::FormIsSaved() const {
    return file_ && !file_->DisableAll() && file_->SectionExists(GetFormKey() + QStringLiteral("_XY"));
}

void TPropSaveMain::SetParent(PropComponent* parent, bool useFormEvent) {
    removeHooks();
    ownForm_ = nullptr;
    if (parent) {
        PropComponent* candidate = parent->Kind() == ComponentKind::Form ? parent : parent->Owner();
        if (candidate && candidate->Kind() == ComponentKind::Form)
            ownForm_ = dynamic_cast<PropForm*>(candidate);
    }
    if (useFormEvent)
        installHooks();
}

void TPropSaveMain::ProcessProperties(TPropSaveAction action, bool force) {
    wasFormPosSaved_ = false;
    if (!ownForm_ || !file_ || (!force && file_->DisableAll()))
        return;
    if (FormSavePos)
        processFormPosition(action);
    ctrlPosition_->ProcComps(action);
    stdCtrl_->ProcComps(action);
    const QList<TCustomPropSave*> further = furtherSavers_;
    for (TCustomPropSave* saver : further)
        saver->ProcComps(action);
    if (action == TPropSaveAction::psaRead && OnReadProperties)
        OnReadProperties(file_, GetFormKey());
    else if (action == TPropSaveAction::psaSave && OnSaveProperties)
        OnSaveProperties(file_, GetFormKey());
}

void TPropSaveMain::processFormPosition(TPropSaveAction action) {
    PropForm& form = *ownForm_;
    TPropSaveFile& file = *file_;
    const QString key = GetFormKey();
    const QString section = key + QStringLiteral("_XY");
    wasFormPosSaved_ = FormIsSaved();

    TPositionPropSave position(this);
    const QRect area = DesktopWorkArea();
    position.LimitToRect = FormLimitToScreen && area.isValid();
    position.LimitRect = {area.x(), area.y(), area.x() + area.width(), area.y() + area.height(), 120};

    switch (action) {
    case TPropSaveAction::psaSave:
        file.WriteInteger(section, kWinMinMax, int(form.WinState()));
        break;
    case TPropSaveAction::psaDelete:
        file.DeleteKey(section, kWinMinMax);
        break;
    case TPropSaveAction::psaRead:
        if (wasFormPosSaved_) {
            if (PropSaveEvents == TPropSaveEvents::pseFormCreateDestroy)
                form.UseDesignedPlacement();
            const WindowState current = form.WinState();
            if (current != WindowState::Normal)
                form.SetWinState(WindowState::Normal);
            isMaximized_ = file.ReadInteger(section, kWinMinMax, int(current)) == int(WindowState::Maximized);
        }
        break;
    }

    const QSize designedSize = form.Bounds().size();
    const bool keepStoredBounds =
        action != TPropSaveAction::psaRead && form.WinState() != WindowState::Normal && wasFormPosSaved_;
    if (!keepStoredBounds)
        position.ProcessComponent(action, file, &form, key);
    if (action == TPropSaveAction::psaRead && form.WinState() == WindowState::Normal && !form.Resizable())
        form.SetBounds(QRect(form.Bounds().topLeft(), designedSize));
    formPosRect_ = form.Bounds();
}

void TPropSaveMain::installHooks() {
    if (!ownForm_ || hooked_ || PropSaveEvents == TPropSaveEvents::pseNone)
        return;
    const bool createDestroy = PropSaveEvents == TPropSaveEvents::pseFormCreateDestroy;
    readEvent_ = createDestroy ? FormEvent::Create : FormEvent::Show;
    saveEvent_ = createDestroy ? FormEvent::Destroy : FormEvent::Hide;
    oldOnRead_ = ownForm_->Handler(readEvent_);
    oldOnSave_ = ownForm_->Handler(saveEvent_);
    oldOnActivate_ = ownForm_->Handler(FormEvent::Activate);
    ownForm_->SetHandler(readEvent_, [this] { readHook(); });
    ownForm_->SetHandler(saveEvent_, [this] { saveHook(); });
    ownForm_->SetHandler(FormEvent::Activate, [this] { activateHook(); });
    hooked_ = true;
}

void TPropSaveMain::removeHooks() {
    if (!hooked_)
        return;
    ownForm_->SetHandler(readEvent_, oldOnRead_);
    ownForm_->SetHandler(saveEvent_, oldOnSave_);
    ownForm_->SetHandler(FormEvent::Activate, oldOnActivate_);
    hooked_ = false;
}

void TPropSaveMain::readHook() {
    if (!wasRead_)
        ProcessProperties(TPropSaveAction::psaRead, false);
    wasRead_ = true;
    if (oldOnRead_)
        oldOnRead_();
}

void TPropSaveMain::saveHook() {
    if (oldOnSave_)
        oldOnSave_();
    ProcessProperties(TPropSaveAction::psaSave, false);
    wasRead_ = false;
}

void TPropSaveMain::activateHook() {
    if (wasFormPosSaved_) {
        wasFormPosSaved_ = false;
        ownForm_->SetBounds(formPosRect_);
    }
    if (isMaximized_) {
        isMaximized_ = false;
        ownForm_->SetWinState(WindowState::Maximized);
    }
    if (oldOnActivate_)
        oldOnActivate_();
}

} // namespace tp::propsave
