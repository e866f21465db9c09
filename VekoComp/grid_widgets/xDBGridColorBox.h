#pragma once
// TxColorBox: the colour box of the grid dialogs: standard, extended and system colours, a custom colour
// chosen in a colour dialog, and a first entry "None" (or "Default") that stands for no colour of its own.

#include <QColor>
#include <QComboBox>
#include <functional>

namespace tp::grid {

class TxColorBox : public QComboBox {
    Q_OBJECT
public:
    // noneText: the first entry ("None", "Default"); its colour is invalid.
    TxColorBox(const QString& noneText, QWidget* parent = nullptr);

    // The chosen colour; invalid for the first entry.
    QColor Color() const;
    // Shows a colour: its entry, or a custom entry made for it.
    void SetColor(const QColor& color);
    // Chooses an entry by its text as the user does (false when there is none).
    bool Choose(const QString& text);
    // Asks for a custom colour (starting from the current one); an invalid result keeps the colour. Tests
    // replace it.
    std::function<QColor(const QColor& current)> ChooseCustom;

signals:
    void colorChanged(const QColor& color);

private:
    void addColor(const QString& name, const QColor& color);
    void activatedAt(int index);

    int m_custom = -1; // the index of "Custom..."
    QColor m_last;
};

} // namespace tp::grid
