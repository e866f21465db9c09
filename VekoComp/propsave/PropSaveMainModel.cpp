/*
 * Out-of-line parts of the model tree. adopt takes ownership of a new component and lists a
 * control as the parent's child. The list box keeps selection and check flags only for items it
 * has. A form calls the handler stored for an event if one is set.
 */
#include "PropSaveMainModel.h"

namespace tp::propsave {

QList<PropComponent*> ModelComponent::OwnedComponents() const {
    QList<PropComponent*> list;
    list.reserve(qsizetype(m_owned.size()));
    for (const auto& component : m_owned)
        list.append(component.get());
    return list;
}

void ModelComponent::adopt(std::unique_ptr<ModelComponent> component, ModelComponent* parent) {
    component->m_owner = this;
    if (parent && component->IsControl())
        parent->m_children.append(component.get());
    m_owned.push_back(std::move(component));
}

void ModelListBox::SetLines(const QStringList& items) {
    m_items = items;
    m_selected.clear();
    m_checked.clear();
}

void ModelListBox::SetSelected(int i, bool on) {
    if (i < 0 || i >= m_items.size())
        return;
    // Flags grow to the item count only when one is set, and flags never set read as false through
    // value().
    m_selected.resize(m_items.size());
    m_selected[i] = on;
}

void ModelListBox::SetItemChecked(int i, bool on) {
    if (i < 0 || i >= m_items.size())
        return;
    m_checked.resize(m_items.size());
    m_checked[i] = on;
}

ModelForm::ModelForm(const QString& name, bool resizable)
    : ModelComponent(name, ComponentKind::Form), m_resizable(resizable) {}

void ModelForm::Fire(FormEvent event) const {
    if (const FormHandler& handler = m_handlers[size_t(event)])
        handler();
}

} // namespace tp::propsave
