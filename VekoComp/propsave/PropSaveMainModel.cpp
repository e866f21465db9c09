#include "PropSaveMainModel.h"

namespace tp::propsave {

QList<PropComponent*> ModelComponent::OwnedComponents() const {
    QList<PropComponent*> list;
    list.reserve(qsizetype(owned_.size()));
    for (const auto& component : owned_)
        list.append(component.get());
    return list;
}

void ModelComponent::adopt(std::unique_ptr<ModelComponent> component, ModelComponent* parent) {
    component->owner_ = this;
    if (parent && component->IsControl())
        parent->children_.append(component.get());
    owned_.push_back(std::move(component));
}

void ModelListBox::SetLines(const QStringList& items) {
    items_ = items;
    selected_.clear();
    checked_.clear();
}

void ModelListBox::SetSelected(int i, bool on) {
    if (i < 0 || i >= items_.size())
        return;
    selected_.resize(items_.size());
    selected_[i] = on;
}

void ModelListBox::SetItemChecked(int i, bool on) {
    if (i < 0 || i >= items_.size())
        return;
    checked_.resize(items_.size());
    checked_[i] = on;
}

ModelForm::ModelForm(const QString& name, bool resizable)
    : ModelComponent(name, ComponentKind::Form), resizable_(resizable) {}

void ModelForm::Fire(FormEvent event) const {
    if (const FormHandler& handler = handlers_[size_t(event)])
        handler();
}

} // namespace tp::propsave
