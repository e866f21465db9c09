/*
 * Drives the main window, the import wizard, the grid's dialogs and the record viewers into set
 * states and saves each one as a PNG in dir. SaveScreenshots loads and runs the demo configuration
 * when none is loaded and shoots the four tabs. It then calls SaveWizardScreenshots,
 * saveDataViewer and, last, saveWindowStates, because "Select file" changes the demo's target.
 * SaveWizardScreenshots walks the wizard, then saveViewers builds a SQLite record in a temporary
 * directory for the memo and picture viewers, and saveGridDialogs opens the grid's dialogs over
 * the target's data. Every step folds its result into ok, so one failed picture does not stop the
 * others.
 */
#include "Screenshots.h"

#include "AppDir.h"
#include "Connection.h"
#include "DbError.h"
#include "Field.h"
#include "MainModel.h"
#include "QueryDataSet.h"
#include "f_grid.h"
#include "f_main.h"
#include "xDBFieldsForm.h"
#include "xDBFilterForm.h"
#include "xDBFindForm.h"
#include "xDBGraphicForm.h"
#include "xDBGridCellParamsForm.h"
#include "xDBGridPropsForm.h"
#include "xDBGrid_MS.h"
#include "xDBMemoForm.h"
#include "xGlyphs.h"
#include "xImprovedComps.h"
#include "xLoadwell.h"
#include "xLoadwellWindow.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QTemporaryDir>

namespace tp::app {

namespace {

bool save(QWidget& widget, const QString& dir, const QString& name) {
    // Pending events run first, so layout and paint requests posted by the state change just made
    // are handled before the widget is rendered.
    QApplication::processEvents();
    // grab renders the widget into a pixmap. save takes the format from the ".png" suffix and
    // answers false when the file cannot be written.
    return widget.grab().save(QDir(dir).filePath(name));
}

// The window while a run is in progress, after "Select file" with the demo workbook, the About box and the
// window at a small size.
bool saveWindowStates(TMain& main, const QString& dir) {
    // ok gathers the results. Each save is written before "&& ok", so it runs even after an
    // earlier picture failed.
    bool ok = true;
    // While a run is in progress the configuration and its target cannot be changed.
    main.pc->setCurrentIndex(0);
    // Emitting the model's signal directly gives the window its running state without starting an
    // import. The false emission after the grab gives the normal state back.
    emit main.Model().runningChanged(true);
    ok = save(main, dir, QStringLiteral("5-run-in-progress.png")) && ok;
    emit main.Model().runningChanged(false);

    // "Select file" with a workbook: the data-link template for the file connects it.
    main.pc->setCurrentIndex(1);
    // Connecting the workbook writes a new target into the demo configuration, which is why
    // SaveScreenshots calls this function last.
    main.ConnectTargetFile(sys::GetAppDir() + QStringLiteral("demo/prices.xlsx"));
    ok = save(main, dir, QStringLiteral("6-select-file.png")) && ok;

    // The box is shown without exec(), so the code goes on, grabs it and closes it itself.
    QMessageBox about(QMessageBox::NoIcon, QObject::tr("About Tallyport"), TMain::AboutText(),
                      QMessageBox::Ok, &main);
    about.setIconPixmap(controls::ApplicationIcon().pixmap(32));
    about.show();
    ok = save(about, dir, QStringLiteral("7-about.png")) && ok;
    about.close();

    // 1366x768 at 150%: the window fits and its pages scroll.
    main.pc->setCurrentIndex(3);
    // At a 150% scale, 910x470 logical pixels are 1365x705 device pixels, which fit on a 1366x768
    // screen.
    main.resize(910, 470);
    ok = save(main, dir, QStringLiteral("8-small-screen.png")) && ok;
    return ok;
}

// The data viewer on the target table: sorted by its first numeric column (descending), filtered through a
// text column's filter box, with a statistics footer and two selected records.
bool saveDataViewer(TMain& main, const QString& dir) {
    // Connects and loads the target only when its dataset is not open yet. On failure no picture
    // is made and the caller's result turns false.
    if (!main.Model().PrepareTargetData())
        return false;
    db::QueryDataSet& ds = main.Model().qDataT();
    TGrid viewer(&ds);
    grid::TxDBGrid_MS* g = viewer.Grid();
    // The text filter bar, the footer row and recalculation after filtering are switched on before
    // any filter is set, so the footer follows the filtered rows.
    g->OptionsEx2.Filters.TextBar = true;
    g->FooterRow.FooterVisible = true;
    g->FooterRow.RecalculateAfterFilter = true;
    // -1 stands for "no such column found". Both searches keep the first match only.
    int numeric = -1;
    int text = -1;
    for (int c = 0; c < ds.fieldCount(); ++c) {
        const db::Field* f = ds.field(c);
        // Boolean fields are left out, so they get a count footer and not a sum.
        const bool isNumber = db::IsNumericType(f->dataType()) && f->dataType() != db::FieldType::Boolean;
        // Column 0 is never taken as the sort column, even when it is numeric.
        if (isNumber && numeric < 0 && c > 0)
            numeric = c;
        if (f->dataType() == db::FieldType::WideString || f->dataType() == db::FieldType::String) {
            if (text < 0)
                text = c;
        }
        // One footer definition per field, in field order. A numeric field "Price" gives
        // "Price=Sum: %sum;R", and any other field "Name" gives "Name=%countall".
        g->FooterRow.FieldFooterDefs << f->fieldName() + (isNumber ? QStringLiteral("=Sum: %sum;R")
                                                                   : QStringLiteral("=%countall"));
    }
    viewer.show();
    viewer.resize(640, 360);
    g->RefreshLayout();
    // Clears any filter before the sort and the new filter are applied.
    g->ResetFilter();
    if (numeric >= 0) {
        // Two clicks on the same title. The function's comment says the result is a descending
        // sort.
        g->TitleClick(numeric, Qt::NoModifier);
        g->TitleClick(numeric, Qt::NoModifier);
    }
    // An empty dataset has no first record to read a value from, so no filter is set.
    if (text >= 0 && !ds.isEmpty()) {
        ds.first();
        // The filter text is the first character of the text column in the first record, so it is
        // built from a value the table holds.
        const QString first = ds.field(text)->asString().left(1);
        g->SetTextFilter(text, first, true);
    }
    g->RecalculateSummaryResults();
    // Rows 0 and 2 are selected and the current cell is left on row 1, in the text column or in
    // column 0 when there is none. Indexes up to 2 need at least three records.
    if (ds.recordCount() > 2) {
        g->setCurrentIndex(g->model()->index(0, 0));
        g->SelectActive();
        g->setCurrentIndex(g->model()->index(2, 0));
        g->SelectActive();
        g->setCurrentIndex(g->model()->index(1, std::max(0, text)));
    }
    const bool ok = save(viewer, dir, QStringLiteral("9-data-viewer.png"));
    // The filter is reset after the grab, so the model's dataset is not left filtered for the
    // steps that follow.
    g->ResetFilter();
    return ok;
}

} // namespace

bool SaveScreenshots(TMain& main, const QString& dir) {
    // The result is not checked. A directory that cannot be made shows up as failed saves.
    QDir().mkpath(dir);
    const QString demo = QStringLiteral("demo_products.cfg");
    // The demo is loaded only when no configuration is current and the demo file is listed.
    if (main.Model().CurrentCfg.isEmpty() && main.Model().cbCfg.contains(demo)) {
        main.cbCfg->setCurrentIndex(main.Model().cbCfg.indexOf(demo));
        main.cbCfgChange(main.cbCfg);
        // Runs the import once, so that the log pane shows a run in the pictures.
        main.btImportDataClick();
    }
    const QStringList names = {QStringLiteral("1-configuration.png"), QStringLiteral("2-target.png"),
                               QStringLiteral("3-definition.png"), QStringLiteral("4-details.png")};
    bool ok = true;
    // Tab i is saved under names[i], tabs 0 to 3.
    for (int tab = 0; tab < names.size(); ++tab) {
        main.pc->setCurrentIndex(tab);
        ok = save(main, dir, names[tab]) && ok;
    }
    ok = SaveWizardScreenshots(main, dir) && ok;
    ok = saveDataViewer(main, dir) && ok;
    // Last: "Select file" changes the demo's target.
    return saveWindowStates(main, dir) && ok;
}

namespace {

// The grid's dialogs over the target's data: "Find record" after a search, "Set filter" with a condition
// added, "Conditions for colored records" with two rules, "Table properties" and "Fields selection and
// properties".
bool saveGridDialogs(db::QueryDataSet& data, const QString& dir) {
    // With no open dataset, or with fewer than two fields, the dialogs are skipped and the result
    // is true. The filter and condition steps use field index 1.
    if (!data.isActive() || data.fieldCount() < 2)
        return true;
    bool ok = true;
    // Pairs of display label and field. The find dialog uses them, and they are also turned into
    // the fields offered to the color conditions.
    QList<QPair<QString, const db::Field*>> fields;
    for (int i = 0; i < data.fieldCount(); ++i)
        fields.append({data.field(i)->displayLabel(), data.field(i)});
    grid::TxDBFindForm find(data, fields);
    find.show();
    // Searches from the first record, so the dialog shows a found result.
    find.Search(grid::TFindStart::First);
    ok = save(find, dir, QStringLiteral("dialog-find.png")) && ok;

    grid::TxDBFilterForm filter(data);
    filter.show();
    // Field 1, sign "contain", value "a", then AddCondition adds it to the dialog's list of
    // conditions.
    filter.ChooseField(1);
    filter.ChooseSign(QStringLiteral("contain"));
    filter.SetValues(QStringLiteral("a"));
    filter.AddCondition();
    ok = save(filter, dir, QStringLiteral("dialog-set-filter.png")) && ok;

    grid::TCellParamsCondList rules;
    rules.LinkDataset(&data);
    grid::TCellCondTable::OfferedFields offered;
    for (const auto& [caption, field] : fields)
        offered.append({caption, field->fieldName()});
    grid::TxDBGridCellParamsForm conditions(rules, data, offered, 0);
    conditions.resize(900, 300);
    conditions.show();
    // Row 0 sets field 1's caption, value "=$Date" and action AND. Row 1 sets field 0, sign ">"
    // and a value built from its field name, not its caption. A field named "Price" gives
    // "=AVG(Price)". Row 1 also gets a yellow background over the whole row.
    conditions.Table().SetCell(0, grid::TCellCondTable::ColField, offered[1].first);
    conditions.Table().SetCell(0, grid::TCellCondTable::ColValue, QStringLiteral("=$Date"));
    conditions.Table().SetCell(0, grid::TCellCondTable::ColAction, QStringLiteral("AND"));
    conditions.Table().SetCell(1, grid::TCellCondTable::ColField, offered[0].first);
    conditions.Table().SetCell(1, grid::TCellCondTable::ColSign, QStringLiteral(">"));
    conditions.Table().SetCell(1, grid::TCellCondTable::ColValue,
                               QStringLiteral("=AVG(%1)").arg(offered[0].second));
    conditions.Table().SetCell(1, grid::TCellCondTable::ColBkColor, QStringLiteral("Yellow"));
    conditions.Table().SetCell(1, grid::TCellCondTable::ColWholeRow, QStringLiteral("1"));
    // Reload is called after every cell is set and before the grab.
    conditions.Reload();
    ok = save(conditions, dir, QStringLiteral("dialog-cell-conditions.png")) && ok;

    // "Table properties" and "Fields selection and properties" on a grid over the data, the second with its
    // last column hidden and the second field's properties shown.
    grid::TxDBGrid shown;
    // Both dialogs work on a grid, so a plain grid is set over the same data and shown first.
    shown.SetDataSet(&data);
    shown.resize(500, 300);
    shown.show();
    grid::TxDBGridPropsForm properties(shown, true, true, true, true);
    properties.show();
    ok = save(properties, dir, QStringLiteral("dialog-table-properties.png")) && ok;
    grid::TxDBFieldsForm columns(&shown, nullptr, 0);
    columns.show();
    // When no child is named "lbLabels", the column stays visible and the picture is still saved.
    if (auto* list = columns.findChild<QListWidget*>(QStringLiteral("lbLabels")))
        list->item(list->count() - 1)->setCheckState(Qt::Unchecked);
    // Shows the properties of the second field.
    columns.SelectItem(1);
    ok = save(columns, dir, QStringLiteral("dialog-fields.png")) && ok;
    return ok;
}

// A picture to show in the picture viewer: a gradient with the program's name.
QByteArray samplePicture() {
    // A 360x220 image filled with a diagonal gradient from the top-left to the bottom-right
    // corner, with the name in bold white in the middle.
    QImage image(360, 220, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 360, 220);
    gradient.setColorAt(0, QColor(0x2E, 0x6F, 0xA7));
    gradient.setColorAt(1, QColor(0xB8, 0xE0, 0xF6));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPointSize(28);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("Tallyport"));
    // Painting ends before the image is encoded.
    painter.end();
    QByteArray bytes;
    // The PNG is written into bytes in memory through a QBuffer, ready to be stored in the BLOB
    // field.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The memo viewer and the picture viewer over a record of a SQLite table made in the file.
bool saveViewersOf(const QString& file, const QString& dir) {
    // The scratch file is new, so the CREATE TABLE that follows finds no table of that name.
    db::Connection connection(QStringLiteral("Provider=SQLite;Data Source=") + file);
    connection.open();
    connection.execute(
        QStringLiteral("CREATE TABLE products (Id INTEGER PRIMARY KEY, Notes TEXT, Photo BLOB)"));
    db::QueryDataSet data(&connection);
    data.setSql(QStringLiteral("SELECT * FROM products"));
    data.open();
    // One record is appended, filled with a multi-line note and the sample PNG, and posted, so
    // both viewers have a record to show.
    data.append();
    data.fieldByName(QStringLiteral("Notes"))
        .setValue(QStringLiteral("Delivered in boxes of 12.\nStore below 25 °C, away from sunlight.\n\n"
                                 "The supplier changes the packaging in spring; the article number stays."));
    data.fieldByName(QStringLiteral("Photo")).setValue(samplePicture());
    data.post();
    bool ok = true;
    {
        // The memo viewer lives in its own block and is destroyed before the picture viewer opens.
        grid::TxDBMemoForm memo(data, data.fieldByName(QStringLiteral("Notes")), false);
        memo.show();
        ok = save(memo, dir, QStringLiteral("dialog-memo-viewer.png")) && ok;
    }
    grid::TxDBGraphicForm picture(data, data.fieldByName(QStringLiteral("Photo")), false);
    picture.show();
    return save(picture, dir, QStringLiteral("dialog-picture-viewer.png")) && ok;
}

bool saveViewers(const QString& dir) {
    // The temporary directory and the database in it are removed when this function returns. That
    // is after saveViewersOf has destroyed its connection and forms.
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return false;
    // Database errors from opening, creating or posting give false. Other exceptions are not
    // caught here.
    try {
        return saveViewersOf(scratch.filePath(QStringLiteral("viewers.db")), dir);
    } catch (const db::DbError&) {
        return false;
    }
}

} // namespace

bool SaveWizardScreenshots(TMain& main, const QString& dir) {
    TMainModel& model = main.Model();
    if (!model.PrepareTargetData())
        return false;
    // The wizard gets a pointer to this copy through AutoSetting. The copy is declared before
    // engine and wizard, so it outlives them.
    QStringList definition = model.mSetting->Lines();
    import::TxLoadwellForm engine(import::TxLoadwellForm::DesignMode);
    engine.SetTarget(&model.qDataT());
    engine.AutoSetting = &definition;
    // The same directory of data-link templates as the model's connection wizard uses, ended by a
    // slash.
    engine.UDLFilePath = model.UDLPath + u'/';
    import::TxLoadwellWindow wizard(engine, nullptr);
    wizard.show();
    QApplication::processEvents();
    bool ok = true;
    // Same as save, but always grabs the wizard. It captures ok by reference, so each failure
    // shows in the result.
    const auto shoot = [&](const QString& name) {
        QApplication::processEvents();
        ok = wizard.grab().save(QDir(dir).filePath(name)) && ok;
    };
    shoot(QStringLiteral("wizard-0-loading.png"));
    // The wizard moves from the loading page to the mapping page.
    wizard.NextClick();
    shoot(QStringLiteral("wizard-1-mapping.png"));
    wizard.NextClick();
    // Moves on and runs the import once, so the check page and the error and update-log views have
    // content.
    wizard.RunImportClick();
    shoot(QStringLiteral("wizard-2-check-and-run.png"));
    // Switches the view through its link anchors, "Errors" first and then "UpdateLog".
    wizard.AnchorClick(QStringLiteral("Errors"));
    shoot(QStringLiteral("wizard-3-errors.png"));
    wizard.AnchorClick(QStringLiteral("UpdateLog"));
    shoot(QStringLiteral("wizard-4-update-log.png"));
    // The viewers and dialogs are attempted even when a wizard picture failed.
    ok = saveViewers(dir) && ok;
    return saveGridDialogs(model.qDataT(), dir) && ok;
}

} // namespace tp::app
