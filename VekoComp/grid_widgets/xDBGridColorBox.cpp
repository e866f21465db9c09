/*
 * Provides a combo box of colours: a none entry holding an invalid colour, the named standard
 * colours, five palette colours, and a last "Custom..." entry that opens a colour dialog. m_custom
 * holds the custom entry's index, and later colours are inserted before it so it stays last.
 * SetColor selects a matching entry or adds one named by the colour's hex code. Picking an entry,
 * or Choose, emits colorChanged.
 */
#include "xDBGridColorBox.h"

#include "xDBGridCellCond.h"

#include <QApplication>
#include <QColorDialog>
#include <QPainter>
#include <QPixmap>

namespace tp::grid {

namespace {

// Draws a black-framed 16×12 swatch. An invalid colour gives a transparent icon for the none
// entry.
QIcon swatch(const QColor& color) {
    QPixmap pm(16, 12);
    pm.fill(Qt::transparent);
    if (color.isValid()) {
        QPainter p(&pm);
        p.fillRect(pm.rect().adjusted(0, 0, -1, -1), color);
        p.setPen(Qt::black);
        p.drawRect(pm.rect().adjusted(0, 0, -1, -1));
    }
    return QIcon(pm);
}

} // namespace

TxColorBox::TxColorBox(const QString& noneText, QWidget* parent) : QComboBox(parent) {
    // The default custom chooser, a colour dialog starting at the given colour; it can be
    // replaced.
    ChooseCustom = [this](const QColor& current) { return QColorDialog::getColor(current, this); };
    addColor(noneText, QColor());
    // The standard and extended colours ("Custom..." is the list's last name).
    QStringList names = FixedColorNames(true);
    names.removeLast();
    for (const QString& name : names) {
        const TColor c = TextToColor(name);
        // TColor keeps red in the lowest byte, then green, then blue. For example 0xFF8000 gives
        // red 0, green 128 and blue 255.
        addColor(name, QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)));
    }
    const QPalette pal = QApplication::palette();
    addColor(tr("Window"), pal.color(QPalette::Base));
    addColor(tr("Window text"), pal.color(QPalette::Text));
    addColor(tr("Button face"), pal.color(QPalette::Button));
    addColor(tr("Info background"), pal.color(QPalette::ToolTipBase));
    addColor(tr("Highlight"), pal.color(QPalette::Highlight));
    // From here m_custom is non-negative, so addColor inserts before the custom entry instead of
    // appending.
    m_custom = count();
    addItem(tr("Custom..."));
    connect(this, &QComboBox::activated, this, &TxColorBox::activatedAt);
}

void TxColorBox::addColor(const QString& name, const QColor& color) {
    if (m_custom >= 0) {
        insertItem(m_custom, swatch(color), name, color);
        ++m_custom;
    } else {
        addItem(swatch(color), name, color);
    }
}

QColor TxColorBox::Color() const {
    return currentData().value<QColor>();
}

void TxColorBox::SetColor(const QColor& color) {
    m_last = color;
    for (int i = 0; i < m_custom; ++i) {
        const QColor c = itemData(i).value<QColor>();
        // Matches when both colours are invalid or their RGB values agree, with alpha ignored.
        // Only entries before the custom one are checked.
        if (c.isValid() == color.isValid() && (!c.isValid() || c.rgb() == color.rgb())) {
            setCurrentIndex(i);
            return;
        }
    }
    // An unknown colour becomes a new entry just before the custom one, for example "#12AB34", and
    // is selected.
    addColor(color.name().toUpper(), color);
    setCurrentIndex(m_custom - 1);
}

bool TxColorBox::Choose(const QString& text) {
    const int index = findText(text);
    if (index < 0)
        return false;
    setCurrentIndex(index);
    activatedAt(index);
    return true;
}

void TxColorBox::activatedAt(int index) {
    // Opens the chooser at the last colour. On cancel the invalid result reselects m_last and
    // nothing is emitted. Otherwise SetColor selects or adds the chosen colour and updates m_last.
    if (index == m_custom) {
        const QColor chosen = ChooseCustom ? ChooseCustom(m_last) : QColor();
        SetColor(chosen.isValid() ? chosen : m_last);
        if (!chosen.isValid())
            return;
    } else {
        m_last = Color();
    }
    emit colorChanged(Color());
}

} // namespace tp::grid
