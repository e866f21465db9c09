#pragma once
// Plain model objects of the component kinds that property persistence stores, for windows that run
// without widgets (the import engine, the batch driver) and for tests. A component owns the components
// added to it and places the controls among them on itself when it is a control; AddTo places them on
// another control.
// A tree is destroyed whole, from its root.

#include "PropSaveMainComponent.h"

#include <array>
#include <memory>
#include <utility>
#include <vector>

namespace tp::propsave {

class ModelComponent : public virtual PropComponent {
public:
    explicit ModelComponent(const QString& name, ComponentKind kind = ComponentKind::Control)
        : m_name(name), m_kind(kind) {}
    ModelComponent(const ModelComponent&) = delete;
    ModelComponent& operator=(const ModelComponent&) = delete;

    // A component owned by this one; a control is placed on this one when this is a control.
    template <class T, class... Args> T* Add(Args&&... args) {
        return AddTo<T>(IsControl() ? this : nullptr, std::forward<Args>(args)...);
    }
    // A component owned by this one; a control is placed on parent (null: on no control).
    template <class T, class... Args> T* AddTo(ModelComponent* parent, Args&&... args) {
        auto component = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = component.get();
        adopt(std::move(component), parent);
        return raw;
    }

    QString Name() const override { return m_name; }
    ComponentKind Kind() const override { return m_kind; }
    PropComponent* Owner() const override { return m_owner; }
    QList<PropComponent*> OwnedComponents() const override;
    QList<PropComponent*> ChildControls() const override { return m_children; }
    QRect Bounds() const override { return m_bounds; }
    void SetBounds(const QRect& bounds) override { m_bounds = bounds; }

private:
    void adopt(std::unique_ptr<ModelComponent> component, ModelComponent* parent);

    QString m_name;
    ComponentKind m_kind;
    ModelComponent* m_owner = nullptr;
    std::vector<std::unique_ptr<ModelComponent>> m_owned;
    QList<PropComponent*> m_children;
    QRect m_bounds;
};

class ModelMemo : public ModelComponent {
public:
    explicit ModelMemo(const QString& name) : ModelComponent(name, ComponentKind::Memo) {}
    QStringList Lines() const override { return m_lines; }
    void SetLines(const QStringList& lines) override { m_lines = lines; }

private:
    QStringList m_lines;
};

// A list box; multi-select and check-list when asked for.
class ModelListBox : public ModelComponent {
public:
    explicit ModelListBox(const QString& name, bool multiSelect = false, bool checkList = false)
        : ModelComponent(name, ComponentKind::ListBox), m_multiSelect(multiSelect), m_checkList(checkList) {}
    QStringList Lines() const override { return m_items; }
    void SetLines(const QStringList& items) override;
    int ItemIndex() const override { return m_itemIndex; }
    void SetItemIndex(int index) override { m_itemIndex = index; }
    bool MultiSelect() const override { return m_multiSelect; }
    bool Selected(int i) const override { return m_selected.value(i); }
    void SetSelected(int i, bool on) override;
    bool IsCheckList() const override { return m_checkList; }
    bool ItemChecked(int i) const override { return m_checked.value(i); }
    void SetItemChecked(int i, bool on) override;

private:
    QStringList m_items;
    int m_itemIndex = -1;
    bool m_multiSelect;
    bool m_checkList;
    QList<bool> m_selected;
    QList<bool> m_checked;
};

// A combo box; of the drop-down list style when asked for.
class ModelComboBox : public ModelComponent {
public:
    explicit ModelComboBox(const QString& name, bool dropDownList = false)
        : ModelComponent(name, ComponentKind::ComboBox), m_dropDownList(dropDownList) {}
    QStringList Lines() const override { return m_items; }
    void SetLines(const QStringList& items) override { m_items = items; }
    int ItemIndex() const override { return m_itemIndex; }
    void SetItemIndex(int index) override { m_itemIndex = index; }
    QString Text() const override { return m_text; }
    void SetText(const QString& text) override { m_text = text; }
    bool IsDropDownList() const override { return m_dropDownList; }

private:
    QStringList m_items;
    int m_itemIndex = -1;
    QString m_text;
    bool m_dropDownList;
};

class ModelCheckBox : public ModelComponent {
public:
    explicit ModelCheckBox(const QString& name) : ModelComponent(name, ComponentKind::CheckBox) {}
    int State() const override { return m_state; }
    void SetState(int state) override { m_state = state; }
    bool Checked() const override { return m_state == 1; }
    void SetChecked(bool on) override { m_state = on ? 1 : 0; }

private:
    int m_state = 0;
};

// A control that stores one selected index: radio group, tab control or page control.
class ModelIndexControl : public ModelComponent {
public:
    ModelIndexControl(const QString& name, ComponentKind kind, int itemIndex = -1)
        : ModelComponent(name, kind), m_itemIndex(itemIndex) {}
    int ItemIndex() const override { return m_itemIndex; }
    void SetItemIndex(int index) override { m_itemIndex = index; }

private:
    int m_itemIndex;
};

class ModelRadioGroup : public ModelIndexControl {
public:
    explicit ModelRadioGroup(const QString& name) : ModelIndexControl(name, ComponentKind::RadioGroup) {}
};

class ModelTabControl : public ModelIndexControl {
public:
    explicit ModelTabControl(const QString& name) : ModelIndexControl(name, ComponentKind::TabControl, 0) {}
};

class ModelPageControl : public ModelIndexControl {
public:
    explicit ModelPageControl(const QString& name) : ModelIndexControl(name, ComponentKind::PageControl, 0) {}
};

// A component that stores one check mark: radio button or menu item.
class ModelCheckedItem : public ModelComponent {
public:
    ModelCheckedItem(const QString& name, ComponentKind kind) : ModelComponent(name, kind) {}
    bool Checked() const override { return m_checked; }
    void SetChecked(bool on) override { m_checked = on; }

private:
    bool m_checked = false;
};

class ModelRadioButton : public ModelCheckedItem {
public:
    explicit ModelRadioButton(const QString& name) : ModelCheckedItem(name, ComponentKind::RadioButton) {}
};

class ModelMenuItem : public ModelCheckedItem {
public:
    explicit ModelMenuItem(const QString& name) : ModelCheckedItem(name, ComponentKind::MenuItem) {}
};

class ModelEdit : public ModelComponent {
public:
    explicit ModelEdit(const QString& name, const QString& text = QString())
        : ModelComponent(name, ComponentKind::Edit), m_text(text) {}
    QString Text() const override { return m_text; }
    void SetText(const QString& text) override { m_text = text; }

private:
    QString m_text;
};

class ModelColorBox : public ModelComponent {
public:
    explicit ModelColorBox(const QString& name) : ModelComponent(name, ComponentKind::ColorBox) {}
    int Color() const override { return m_color; }
    void SetColor(int color) override { m_color = color; }

private:
    int m_color = 0;
};

class ModelDateTimePicker : public ModelComponent {
public:
    explicit ModelDateTimePicker(const QString& name, bool showCheckbox = false)
        : ModelComponent(name, ComponentKind::DateTimePicker), m_showCheckbox(showCheckbox) {}
    QDate Date() const override { return m_date; }
    void SetDate(const QDate& date) override { m_date = date; }
    bool ShowCheckbox() const override { return m_showCheckbox; }
    bool Checked() const override { return m_checked; }
    void SetChecked(bool on) override { m_checked = on; }

private:
    QDate m_date;
    bool m_showCheckbox;
    bool m_checked = true;
};

// A form of the model: window state, border, placement and event handlers. Its events happen when the
// program calls Fire (there is no window system behind it).
class ModelForm : public ModelComponent, public PropForm {
public:
    explicit ModelForm(const QString& name, bool resizable = true);

    void Fire(FormEvent event) const;
    bool DesignedPlacement() const { return m_designedPlacement; }

    WindowState WinState() const override { return m_state; }
    void SetWinState(WindowState state) override { m_state = state; }
    bool Resizable() const override { return m_resizable; }
    void UseDesignedPlacement() override { m_designedPlacement = true; }
    FormHandler Handler(FormEvent event) const override { return m_handlers[size_t(event)]; }
    void SetHandler(FormEvent event, FormHandler handler) override {
        m_handlers[size_t(event)] = std::move(handler);
    }

private:
    WindowState m_state = WindowState::Normal;
    bool m_resizable;
    bool m_designedPlacement = false;
    std::array<FormHandler, 5> m_handlers;
};

} // namespace tp::propsave
