#pragma once
// TxDBFilterForm: the dialog "Set filter" over a dataset: the filter text, the fields and the signs of the
// chosen field's kind, value inputs by kind, "Add condition" and the rest; "Ok" and "Test" apply the text;
// ShowFilterDialog opens it.

#include "xDBFilterConditions.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTableWidget;
class QToolButton;

namespace tp::db {
class QueryDataSet;
} // namespace tp::db

namespace tp::grid {

class TxDBFilterForm : public QDialog {
    Q_OBJECT
public:
    explicit TxDBFilterForm(db::QueryDataSet& dataSet, QWidget* parent = nullptr);

    // Chooses a field by its row (as a click in the field grid does) and a sign by its caption.
    void ChooseField(int row);
    void ChooseSign(const QString& caption);
    // The value inputs of the chosen field's kind: text, first and second value.
    void SetValues(const QString& value, const QString& valueTo = QString());
    void AddCondition();
    // "Ok": applies the text; the dialog closes when the dataset takes it. "Test": applies it, says how many
    // records it selects, and puts the former filter back.
    bool OkClick();
    bool TestClick();
    QString FilterText() const;
    QString TestText() const;

    // Asks for the file of "Load" and "Save" (filter, save?); tests replace it. Empty: cancelled.
    std::function<QString(const QString& filter, bool save)> AskFile;

private:
    enum Page { TextPage, RangePage, DatePage, TruthPage };
    bool apply(bool test);
    void setPeriod(const QDate& first, const QDate& last);
    const db::Field* chosenField() const;

    db::QueryDataSet& m_dataSet;
    QList<const db::Field*> m_fields;
    QList<TFilterSign> m_signs;
    QPlainTextEdit* mFilter = nullptr;
    QTableWidget* grFields = nullptr;
    QListWidget* lbSigns = nullptr;
    QStackedWidget* m_values = nullptr;
    QComboBox* cbText = nullptr;
    QLineEdit* edFrom = nullptr;
    QLineEdit* edTo = nullptr;
    QLabel* lbTo = nullptr;
    QDateEdit* deFrom = nullptr;
    QDateEdit* deTo = nullptr;
    QToolButton* btPeriod = nullptr;
    QComboBox* cbTruth = nullptr;
    QRadioButton* rbAnd = nullptr;
    QRadioButton* rbOr = nullptr;
    QCheckBox* chCase = nullptr;
    QCheckBox* chQuotes = nullptr;
    QCheckBox* chCount = nullptr;
    QPushButton* btTest = nullptr;
    QLabel* lbTest = nullptr;
};

// Opens the dialog modally; true when a filter was applied with "Ok". Nothing happens for a closed dataset.
bool ShowFilterDialog(db::QueryDataSet* dataSet, QWidget* parent = nullptr);

} // namespace tp::grid
