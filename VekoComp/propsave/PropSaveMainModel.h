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
        : name_(name), kind_(kind) {}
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

    QString Name() const override { return name_; }
    ComponentKind Kind() const override { return kind_; }
    PropComponent* Owner() const override { return owner_; }
    QList<PropComponent*> OwnedComponents() const override;
    QList<PropComponent*> ChildControls() const override { return children_; }
    QRect Bounds() const override { return bounds_; }
    void SetBounds(const QRect& bounds) override { bounds_ = bounds; }

private:
    void adopt(std::unique_ptr<ModelComponent> component, ModelComponent* parent);

    QString name_;
    ComponentKind kind_;
    ModelComponent* owner_ = nullptr;
    std::vector<std::unique_ptr<ModelComponent>> owned_;
    QList<PropComponent*> children_;
    QRect bounds_;
};

class ModelMemo : public ModelComponent {
public:
    explicit ModelMemo(const QString& name) : ModelComponent(name, ComponentKind::Memo) {}
    QStringList Lines() const override { return lines_; }
    void SetLines(const QStringList& lines) override { lines_ = lines; }

private:
    QStringList lines_;
};

// A list box; multi-select and check-list when asked for.
class ModelListBox : public ModelComponent {
public:
    explicit ModelListBox(const QString& name, bool multiSelect = false, bool checkList = false)
        : ModelComponent(name, ComponentKind::ListBox), multiSelect_(multiSelect), checkList_(checkList) {}
    QStringList Lines() const override { return items_; }
    void SetLines(const QStringList& items) override;
    int ItemIndex() const override { return itemIndex_; }
    void SetItemIndex(int index) override { itemIndex_ = index; }
    bool MultiSelect() const override { return multiSelect_; }
    bool Selected(int i) const override { return selected_.value(i); }
    void SetSelected(int i, bool on) override;
    bool IsCheckList() const override { return checkList_; }
    bool ItemChecked(int i) const override { return checked_.value(i); }
    void SetItemChecked(int i, bool on) override;

private:
    QStringList items_;
    int itemIndex_ = -1;
    bool multiSelect_;
    bool checkList_;
    QList<bool> selected_;
    QList<bool> checked_;
};

// A combo box; of the drop-down list style when asked for.
class ModelComboBox : public ModelComponent {
public:
    explicit ModelComboBox(const QString& name, bool dropDownList = false)
        : ModelComponent(name, ComponentKind::ComboBox), dropDownList_(dropDownList) {}
    QStringList Lines() const override { return items_; }
    void SetLines(const QStringList& items) override { items_ = items; }
    int ItemIndex() const override { return itemIndex_; }
    void SetItemIndex(int index) override { itemIndex_ = index; }
    QString Text() const override { return text_; }
    void SetText(const QString& text) override { text_ = text; }
    bool IsDropDownList() const override { return dropDownList_; }

private:
    QStringList items_;
    int itemIndex_ = -1;
    QString text_;
    bool dropDownList_;
};

class ModelCheckBox : public ModelComponent {
public:
    explicit ModelCheckBox(const QString& name) : ModelComponent(name, ComponentKind::CheckBox) {}
    int State() const override { return state_; }
    void SetState(int state) override { state_ = state; }
    bool Checked() const override { return state_ == 1; }
    void SetChecked(bool on) override { state_ = on ? 1 : 0; }

private:
    int state_ = 0;
};

// A control that stores one selected index: radio group, tab control or page control.
class ModelIndexControl : public ModelComponent {
public:
    ModelIndexControl(const QString& name, ComponentKind kind, int itemIndex = -1)
        : ModelComponent(name, kind), itemIndex_(itemIndex) {}
    int ItemIndex() const override { return itemIndex_; }
    void SetItemIndex(int index) override { itemIndex_ = index; }

private:
    int itemIndex_;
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
    bool Checked() const override { return checked_; }
    void SetChecked(bool on) override { checked_ = on; }

private:
    bool checked_ = false;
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
        : ModelComponent(name, ComponentKind::Edit), text_(text) {}
    QString Text() const override { return text_; }
    void SetText(const QString& text) override { text_ = text; }

private:
    QString text_;
};

class ModelColorBox : public ModelComponent {
public:
    explicit ModelColorBox(const QString& name) : ModelComponent(name, ComponentKind::ColorBox) {}
    int Color() const override { return color_; }
    void SetColor(int color) override { color_ = color; }

private:
    int color_ = 0;
};

class ModelDateTimePicker : public ModelComponent {
public:
    explicit ModelDateTimePicker(const QString& name, bool showCheckbox = false)
        : ModelComponent(name, ComponentKind::DateTimePicker), showCheckbox_(showCheckbox) {}
    QDate Date() const override { return date_; }
    void SetDate(const QDate& date) override { date_ = date; }
    bool ShowCheckbox() const override { return showCheckbox_; }
    bool Checked() const override { return checked_; }
    void SetChecked(bool on) override { checked_ = on; }

private:
    QDate date_;
    bool showCheckbox_;
    bool checked_ = true;
};

// A form of the model: window state, border, placement and event handlers. Its events happen when the
// program calls Fire (there is no window system behind it).
class ModelForm : public ModelComponent, public PropForm {
public:
    explicit ModelForm(const QString& name, bool resizable = true);

    void Fire(FormEvent event) const;
    bool DesignedPlacement() const { return designedPlacement_; }

    WindowState WinState() const override { return state_; }
    void SetWinState(WindowState state) override { state_ = state; }
    bool Resizable() const override { return resizable_; }
    void UseDesignedPlacement() override { designedPlacement_ = true; }
    FormHandler Handler(FormEvent event) const override { return handlers_[size_t(event)]; }
    void SetHandler(FormEvent event, FormHandler handler) override {
        handlers_[size_t(event)] = std::move(handler);
    }

private:
    WindowState state_ = WindowState::Normal;
    bool resizable_;
    bool designedPlacement_ = false;
    std::array<FormHandler, 5> handlers_;
};

} // namespace tp::propsave
