#pragma once
// The adapter through which property persistence sees the components of a window: a named component of a
// kind, with an owner (the scope its name is looked up in), child controls, bounds and the values its kind
// stores. Model objects implement it now; widgets implement it in the widget layer. A value accessor that
// a kind does not store keeps the defaults below (nothing read, nothing changed).

#include <QDate>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>

namespace tp::propsave {

// The kinds of component the savers tell apart. An adapter reports exactly one kind; where a widget is of
// several (a memo is also an edit control), it reports the first in the order of this list.
enum class ComponentKind {
    Memo,
    ListBox, // also a check-list box (IsCheckList)
    ComboBox,
    CheckBox,
    RadioGroup,
    RadioButton,
    Edit, // single-line
    MenuItem,
    TabControl,
    PageControl,
    ColorBox,
    DateTimePicker,
    Form,
    Control,   // any other control: panel, group box, label, button, grid ...
    Component, // a component that is not a control
};

class PropComponent {
public:
    virtual ~PropComponent() = default;

    // An empty name: the component is never stored.
    virtual QString Name() const = 0;
    virtual ComponentKind Kind() const = 0;
    // The component that owns this one (names are looked up among the owned components), or null.
    virtual PropComponent* Owner() const = 0;
    virtual QList<PropComponent*> OwnedComponents() const = 0;
    // The controls placed on this one, in order.
    virtual QList<PropComponent*> ChildControls() const = 0;
    bool IsControl() const { return Kind() != ComponentKind::Component && Kind() != ComponentKind::MenuItem; }

    // The bounds in parent coordinates (screen coordinates for a form).
    virtual QRect Bounds() const { return {}; }
    virtual void SetBounds(const QRect&) {}

    // Memo lines; the items of a list box or combo box.
    virtual QStringList Lines() const { return {}; }
    virtual void SetLines(const QStringList&) {}
    // List box, combo box, radio group, tab control: the selected index; page control: the active page.
    virtual int ItemIndex() const { return -1; }
    virtual void SetItemIndex(int) {}
    // Edit and combo box text.
    virtual QString Text() const { return {}; }
    virtual void SetText(const QString&) {}
    // Radio button, menu item; the check mark of a date-time picker.
    virtual bool Checked() const { return false; }
    virtual void SetChecked(bool) {}
    // Check box: 0 unchecked, 1 checked, 2 grayed.
    virtual int State() const { return 0; }
    virtual void SetState(int) {}
    // List box: selection per item when multi-select; check marks per item of a check-list box.
    virtual bool MultiSelect() const { return false; }
    virtual bool Selected(int) const { return false; }
    virtual void SetSelected(int, bool) {}
    virtual bool IsCheckList() const { return false; }
    virtual bool ItemChecked(int) const { return false; }
    virtual void SetItemChecked(int, bool) {}
    // Combo box: a drop-down list stores its index, any other style its text.
    virtual bool IsDropDownList() const { return false; }
    // Colour box: the selected colour.
    virtual int Color() const { return 0; }
    virtual void SetColor(int) {}
    // Date-time picker: the date; ShowCheckbox tells whether its check mark (Checked) is stored.
    virtual QDate Date() const { return {}; }
    virtual void SetDate(const QDate&) {}
    virtual bool ShowCheckbox() const { return false; }
};

enum class WindowState { Normal = 0, Minimized = 1, Maximized = 2 };

enum class FormEvent { Create, Destroy, Show, Hide, Activate };
using FormHandler = std::function<void()>;

// A form: its window state, border and placement, and the handlers of its events, which a controller
// replaces and chains.
class PropForm : public virtual PropComponent {
public:
    virtual WindowState WinState() const = 0;
    virtual void SetWinState(WindowState state) = 0;
    // False for the border styles none, single and dialog.
    virtual bool Resizable() const = 0;
    // The form keeps the placement it was designed with instead of being centred by the system.
    virtual void UseDesignedPlacement() = 0;
    virtual FormHandler Handler(FormEvent event) const = 0;
    virtual void SetHandler(FormEvent event, FormHandler handler) = 0;
};

} // namespace tp::propsave
