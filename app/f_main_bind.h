#pragma once
// TWidgetBinding: ties the main window's widgets to the persisted components of the batch driver's model.
// The model holds the values; an operator's edit is written into it at once, and Pull shows the model's
// values again after the model changed them (a configuration loaded, a target value written).

#include "PropSaveMainModel.h"
#include "SecretComponents.h"

#include <QStringList>
#include <functional>
#include <vector>

class QAbstractButton;
class QLineEdit;
class QPlainTextEdit;

namespace tp::app {

class TWidgetBinding {
public:
    void Bind(QLineEdit* edit, propsave::ModelEdit* component);
    // A password edit: the model's clear value, typed hidden.
    void Bind(QLineEdit* edit, SecretEdit* component);
    void Bind(QAbstractButton* box, propsave::ModelCheckBox* component);
    void Bind(QAbstractButton* radio, propsave::ModelRadioButton* component);
    void Bind(QPlainTextEdit* memo, propsave::ModelMemo* component);
    // The target memo: passwords of the connection string are shown as "***"; a line that keeps "***"
    // keeps the password the model holds.
    void Bind(QPlainTextEdit* memo, TargetMemo* component);

    // Shows the model's values in every bound widget.
    void Pull();

    // The lines of a memo widget as the model stores them (an empty memo has none).
    static QStringList MemoLines(const QPlainTextEdit* memo);
    static void SetMemoLines(QPlainTextEdit* memo, const QStringList& lines);

private:
    std::vector<std::function<void()>> m_pulls;
    bool m_pulling = false;
};

// The line of the target memo with the passwords of its connection string replaced by "***".
QString MaskTargetLine(const QString& line);
// The line an operator left in the target memo, with every "***" password replaced by the clear password
// of the same key in the model's lines (its previous clear lines).
QString UnmaskTargetLine(const QString& shown, const QStringList& clearLines);

} // namespace tp::app
