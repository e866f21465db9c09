#pragma once
// TxDBGridFilterCondForm: the condition dialog of one column, opened by the value list's "Filter...": the
// comparisons of the field's kind (numbers, text, dates with the "Set period" menu) and one or two values;
// its result is the condition text. ShowColumnConditionDialog opens it.

#include <QDialog>
#include <QStringList>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;

namespace tp::db {
class Field;
} // namespace tp::db

namespace tp::grid {

class TxDBGridFilterCondForm : public QDialog {
    Q_OBJECT
public:
    // textChoices: the values the text page offers (the value list's, without "(select all)" and "(empty)").
    TxDBGridFilterCondForm(const db::Field& field, const QStringList& textChoices, QWidget* parent = nullptr);

    void SetComparison(int index);
    void SetValues(const QString& value, const QString& valueTo = QString());
    // The condition of the choice; empty while the values it needs are missing ("Ok" is then disabled).
    QString FilterString() const;

private:
    void update();

    const db::Field& m_field;
    QListWidget* lbComparison = nullptr;
    QStackedWidget* m_pages = nullptr;
    QLineEdit* edFrom = nullptr;
    QLineEdit* edTo = nullptr;
    QComboBox* cbText = nullptr;
    QDateEdit* deFrom = nullptr;
    QDateEdit* deTo = nullptr;
    QPushButton* btOk = nullptr;
};

// Opens the dialog modally; the condition, or empty when it was cancelled.
QString ShowColumnConditionDialog(const db::Field& field, const QStringList& textChoices,
                                  QWidget* parent = nullptr);

} // namespace tp::grid
