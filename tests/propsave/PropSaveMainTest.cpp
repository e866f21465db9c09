// Property persistence of a form's components through the model components: section names, keys per
// kind, erase-before-save, entries with "." and ".*", errors, positions and the form hooks.

#include "PropSaveMain.h"
#include "VekoCompGlobalCfg.h"

#include <gtest/gtest.h>

using namespace tp::propsave;

namespace {

// A form "Main" with a control of every kind, a panel with child controls and a frame that owns its own
// edit; a settings file without a file behind it (DisableAll), which the explicit operations still fill.
class PropSaveMainTest : public ::testing::Test {
protected:
    PropSaveMainTest() {
        // DisableAll together with an empty SetStrings gives an empty document held only in
        // memory, so each test starts with no sections.
        file.SetDisableAll(true);
        file.SetStrings({});
        // These bounds, 100,50 with size 400x300, are what the form-position tests expect to see
        // stored.
        form.SetBounds(QRect(100, 50, 400, 300));
        memo = form.Add<ModelMemo>("mSetting");
        check = form.Add<ModelCheckBox>("chGray");
        // lbFields is created with both extra flags set. Unlike lbSingle, it stores Selected and
        // Checked keys per item instead of ItemIndex, as the expected output below shows.
        list = form.Add<ModelListBox>("lbFields", true, true);
        single = form.Add<ModelListBox>("lbSingle");
        // cbStyle, created with the flag, stores its items and ItemIndex. cbEdit, created without
        // it, stores ItemsCount and Text.
        combo = form.Add<ModelComboBox>("cbStyle", true);
        editCombo = form.Add<ModelComboBox>("cbEdit");
        radioGroup = form.Add<ModelRadioGroup>("rgType");
        radio = form.Add<ModelRadioButton>("rbOne");
        edit = form.Add<ModelEdit>("eName");
        menu = form.Add<ModelMenuItem>("miWrap");
        tabs = form.Add<ModelTabControl>("tsMain");
        pages = form.Add<ModelPageControl>("pcMain");
        color = form.Add<ModelColorBox>("cbColor");
        date = form.Add<ModelDateTimePicker>("dtFrom", true);
        panel = form.Add<ModelComponent>("pnlOptions");
        // AddTo puts these controls into the panel while the form stays their owner, so their
        // sections carry no panel name.
        panelEdit = form.AddTo<ModelEdit>(panel, "ePath");
        panelCheck = form.AddTo<ModelCheckBox>(panel, "chA");
        panelLabel = form.AddTo<ModelComponent>(panel, "lblInfo");
        frame = form.Add<ModelComponent>("frMail");
        // The frame owns this edit, so the frame's name becomes part of its key:
        // Main.frMail.eServer.
        frameEdit = frame->Add<ModelEdit>("eServer");
        main.SetPropSaveFile(&file);
        // With no form hooks and no form position, only the explicit Save, Read and Delete calls
        // act, and no Main_XY section appears.
        main.PropSaveEvents = TPropSaveEvents::pseNone;
        main.FormSavePos = false;
    }

    // Returns the section's "key=value" lines, or an empty list when the section has none.
    QStringList section(const QString& name) const { return file.IniFile()->ReadSectionValues(name); }
    QStringList sections() const { return file.IniFile()->ReadSections(); }

    TPropSaveFile file;
    ModelForm form{"Main"};
    ModelMemo* memo;
    ModelCheckBox* check;
    ModelListBox* list;
    ModelListBox* single;
    ModelComboBox* combo;
    ModelComboBox* editCombo;
    ModelRadioGroup* radioGroup;
    ModelRadioButton* radio;
    ModelEdit* edit;
    ModelMenuItem* menu;
    ModelTabControl* tabs;
    ModelPageControl* pages;
    ModelColorBox* color;
    ModelDateTimePicker* date;
    ModelComponent* panel;
    ModelEdit* panelEdit;
    ModelCheckBox* panelCheck;
    ModelComponent* panelLabel;
    ModelComponent* frame;
    ModelEdit* frameEdit;
    // Declared after file and form, so it is built after both and destroyed before them.
    TPropSaveMain main{&form};
};

TEST_F(PropSaveMainTest, EveryKindStoresItsKeysAndReadsThemBack) {
    // Each entry names a component of the form. Each component becomes its own section
    // "Main.<name>", in the order of this list.
    main.StdCtrl().Components =
        QStringList{"mSetting", "chGray", "lbFields", "lbSingle", "cbStyle", "cbEdit",  "rgType",
                    "rbOne",    "eName",  "miWrap",   "tsMain",   "pcMain",  "cbColor", "dtFrom"};
    memo->SetLines({"[Source]", "Table=T\t1"});
    check->SetState(2);
    list->SetLines({"a", "b"});
    list->SetSelected(0, true);
    list->SetItemChecked(1, true);
    single->SetLines({"x", "y"});
    single->SetItemIndex(1);
    combo->SetLines({"one", "two"});
    combo->SetItemIndex(1);
    editCombo->SetText("typed");
    radioGroup->SetItemIndex(2);
    radio->SetChecked(true);
    edit->SetText("name");
    menu->SetChecked(true);
    tabs->SetItemIndex(3);
    pages->SetItemIndex(1);
    color->SetColor(-16777201);
    date->SetDate(QDate(2024, 3, 1));
    date->SetChecked(false);
    // In the expected lines, the memo's tab is stored as "_#9_", and every flag is stored as 0 or
    // 1. cbEdit has no items, so it stores "ItemsCount=0" before Text. Dates use the yyyy-MM-dd
    // form.
    main.SaveProperties();

    QStringList lines;
    file.GetStrings(lines);
    EXPECT_EQ(lines, QStringList({
                         "[Main.mSetting]",
                         "ItemsCount=2",
                         "Item0=[Source]",
                         "Item1=Table=T_#9_1",
                         "",
                         "[Main.chGray]",
                         "State=2",
                         "",
                         "[Main.lbFields]",
                         "ItemsCount=2",
                         "Item0=a",
                         "Item1=b",
                         "Selected0=1",
                         "Selected1=0",
                         "Checked0=0",
                         "Checked1=1",
                         "",
                         "[Main.lbSingle]",
                         "ItemsCount=2",
                         "Item0=x",
                         "Item1=y",
                         "ItemIndex=1",
                         "",
                         "[Main.cbStyle]",
                         "ItemsCount=2",
                         "Item0=one",
                         "Item1=two",
                         "ItemIndex=1",
                         "",
                         "[Main.cbEdit]",
                         "ItemsCount=0",
                         "Text=typed",
                         "",
                         "[Main.rgType]",
                         "ItemIndex=2",
                         "",
                         "[Main.rbOne]",
                         "Checked=1",
                         "",
                         "[Main.eName]",
                         "Text=name",
                         "",
                         "[Main.miWrap]",
                         "Checked=1",
                         "",
                         "[Main.tsMain]",
                         "ItemIndex=3",
                         "",
                         "[Main.pcMain]",
                         "ItemIndex=1",
                         "",
                         "[Main.cbColor]",
                         "Color=-16777201",
                         "",
                         "[Main.dtFrom]",
                         "Date=2024-03-01",
                         "DateChecked=0",
                         "",
                     }));

    // A second form with the same name reads the sections just written.
    ModelForm other("Main");
    TPropSaveMain reader(&other);
    reader.SetPropSaveFile(&file);
    reader.FormSavePos = false;
    // The entry "mSetting" finds "MSETTING", so component names are matched without regard to
    // case.
    auto* m = other.Add<ModelMemo>("MSETTING");
    auto* c = other.Add<ModelCheckBox>("chGray");
    auto* l = other.Add<ModelListBox>("lbFields", true, true);
    auto* cb = other.Add<ModelComboBox>("cbEdit");
    auto* d = other.Add<ModelDateTimePicker>("dtFrom", true);
    auto* col = other.Add<ModelColorBox>("cbColor");
    reader.StdCtrl().Components =
        QStringList{"mSetting", "chGray", "lbFields", "cbEdit", "dtFrom", "cbColor"};
    reader.ReadProperties();
    // The escaped tab comes back as a real tab.
    EXPECT_EQ(m->Lines(), QStringList({"[Source]", "Table=T\t1"}));
    EXPECT_EQ(c->State(), 2);
    EXPECT_EQ(l->Lines(), QStringList({"a", "b"}));
    EXPECT_TRUE(l->Selected(0));
    EXPECT_FALSE(l->Selected(1));
    EXPECT_FALSE(l->ItemChecked(0));
    EXPECT_TRUE(l->ItemChecked(1));
    EXPECT_EQ(cb->Text(), "typed");
    EXPECT_EQ(d->Date(), QDate(2024, 3, 1));
    EXPECT_FALSE(d->Checked());
    EXPECT_EQ(col->Color(), -16777201);
}

TEST_F(PropSaveMainTest, MissingKeysLeaveControlsUnchangedAndEmptiedMemoReadsEmpty) {
    // "[main.eName]" matches despite its case but has no Text, so the edit keeps its text.
    // "ItemsCount=0" empties the memo and ignores the stale Item0. cbEdit's Item0 without a count
    // leaves its lines alone. chGray has no section, so its state stays.
    file.SetStrings({"[main.eName]", "other=1", "[Main.mSetting]", "ItemsCount=0", "Item0=stale",
                     "[Main.cbEdit]", "Item0=ignored without count"});
    edit->SetText("kept");
    memo->SetLines({"to be emptied"});
    editCombo->SetLines({"program"});
    editCombo->SetText("t");
    main.StdCtrl().Components = QStringList{"eName", "mSetting", "cbEdit", "chGray"};
    check->SetState(1);
    main.ReadProperties();
    EXPECT_EQ(edit->Text(), "kept");
    EXPECT_EQ(memo->Lines(), QStringList());
    EXPECT_EQ(editCombo->Lines(), QStringList({"program"}));
    EXPECT_EQ(editCombo->Text(), "t");
    EXPECT_EQ(check->State(), 1);

    // An empty memo is saved as just "ItemsCount=0".
    memo->SetLines({});
    main.SaveProperties();
    EXPECT_EQ(section("Main.mSetting"), QStringList({"ItemsCount=0"}));
}

TEST_F(PropSaveMainTest, NostoreListsKeepTheItemsTheProgramPutThere) {
    // A name ending in "_nostore" stores only ItemIndex, never the items.
    auto* fields = form.Add<ModelComboBox>("cbField_nostore", true);
    auto* names = form.Add<ModelListBox>("lbNames_nostore");
    fields->SetLines({"A", "B", "C"});
    fields->SetItemIndex(2);
    names->SetLines({"x", "y"});
    names->SetItemIndex(0);
    main.StdCtrl().Components = QStringList{"cbField_nostore", "lbNames_nostore"};
    main.SaveProperties();
    EXPECT_EQ(section("Main.cbField_nostore"), QStringList({"ItemIndex=2"}));
    EXPECT_EQ(section("Main.lbNames_nostore"), QStringList({"ItemIndex=0"}));

    // On reading, the items in the file are ignored. The program's lines "P","Q" stay, and
    // ItemIndex 1 is applied to them.
    file.SetStrings({"[Main.cbField_nostore]", "ItemsCount=1", "Item0=from file", "ItemIndex=1"});
    fields->SetLines({"P", "Q"});
    main.ReadProperties();
    EXPECT_EQ(fields->Lines(), QStringList({"P", "Q"}));
    EXPECT_EQ(fields->ItemIndex(), 1);
}

TEST_F(PropSaveMainTest, SectionNamesFollowOwnersFormKeyAndHandler) {
    main.StdCtrl().Components = QStringList{"eName", "frMail.eServer"};
    frameEdit->SetText("smtp");
    main.SaveProperties();
    // Section names follow the owner chain, so the frame's edit includes "frMail".
    EXPECT_EQ(sections(), QStringList({"Main.eName", "Main.frMail.eServer"}));

    // FormKey takes the form name's place in keys. The form's own key becomes FormKey, a dot and
    // the form name.
    main.FormKey = "daily";
    EXPECT_EQ(main.StdCtrl().GetKey(frameEdit), "daily.frMail.eServer");
    EXPECT_EQ(main.StdCtrl().GetKey(&form), "daily.Main");
    // The result "daily/eName" shows that the handler receives "daily" and that its string is
    // taken as the whole key, without the usual ".eName".
    main.StdCtrl().OnGetKeyString = [](PropComponent* comp, QString& key) { key += "/" + comp->Name(); };
    EXPECT_EQ(main.StdCtrl().GetKey(edit), "daily/eName");
    // A component with an empty name gets an empty key.
    EXPECT_EQ(main.StdCtrl().GetKey(form.Add<ModelEdit>(QString())), QString());
    // PropsIsStored(frameEdit) is false while FormKey and the handler are set, and true again once
    // both are cleared.
    EXPECT_FALSE(main.StdCtrl().PropsIsStored(frameEdit));
    main.StdCtrl().OnGetKeyString = nullptr;
    main.FormKey.clear();
    EXPECT_TRUE(main.StdCtrl().PropsIsStored(frameEdit));
}

TEST_F(PropSaveMainTest, SavingErasesTheSectionFirstAndAppendsIt) {
    file.SetStrings({"[Main.eName]", "Text=old", "Stale=1", "[Other]", "k=v"});
    main.StdCtrl().Components = QStringList{"eName"};
    edit->SetText("new");
    // Saving erases the old section, dropping "Stale=1", and writes it anew after "Other".
    main.SaveProperties();
    EXPECT_EQ(sections(), QStringList({"Other", "Main.eName"}));
    EXPECT_EQ(section("Main.eName"), QStringList({"Text=new"}));

    // Deleting removes the listed components' sections and leaves unrelated sections alone.
    main.DeleteProperties();
    EXPECT_FALSE(file.SectionExists("Main.eName"));
    EXPECT_EQ(section("Other"), QStringList({"k=v"}));
}

TEST_F(PropSaveMainTest, DisabledComponentsAreDeletedInsteadOfStored) {
    file.SetStrings({"[Main.eName]", "Text=stored", "[Main.chGray]", "State=1"});
    main.StdCtrl().Components = QStringList{"eName", "chGray"};
    // Components in DisableComponents are never read. Their sections are deleted on both read and
    // save, while the other entries work as usual.
    main.StdCtrl().DisableComponents = {edit};
    edit->SetText("current");
    main.ReadProperties();
    EXPECT_EQ(edit->Text(), "current");
    EXPECT_EQ(check->State(), 1);
    EXPECT_EQ(section("Main.eName"), QStringList());
    main.SaveProperties();
    EXPECT_EQ(section("Main.eName"), QStringList());
    EXPECT_EQ(section("Main.chGray"), QStringList({"State=1"}));

    // Disable on the whole saver stores nothing, so the emptied document keeps no sections.
    main.StdCtrl().Disable = true;
    edit->SetText("x");
    file.SetStrings({});
    main.SaveProperties();
    EXPECT_EQ(sections(), QStringList());
}

TEST_F(PropSaveMainTest, StarEntriesTakeEveryNamedChildControl) {
    // "Main.lblInfo" is erased before saving, and a plain component writes nothing back, so it
    // disappears. "Main.pnlOptions.lblInfo" is no key of the form and stays.
    file.SetStrings({"[Main.pnlOptions.lblInfo]", "x=1", "[Main.lblInfo]", "x=1"});
    panelEdit->SetText("/tmp");
    panelCheck->SetState(1);
    // "pnlOptions.*" takes every named child control of the panel. "nothing.*" names no component
    // and raises no error.
    main.StdCtrl().Components = QStringList{"pnlOptions.*", "nothing.*"};
    main.SaveProperties();
    // the children are owned by the form: their sections carry no panel name
    EXPECT_EQ(sections(), QStringList({"Main.pnlOptions.lblInfo", "Main.ePath", "Main.chA"}));
    EXPECT_EQ(section("Main.ePath"), QStringList({"Text=/tmp"}));
    EXPECT_EQ(section("Main.chA"), QStringList({"State=1"}));

    file.SetStrings({});
    // "main.*" matches the form regardless of case and takes its child controls, including the
    // panel's children and the frame's edit.
    main.StdCtrl().Components = QStringList{"main.*"};
    main.SaveProperties();
    EXPECT_FALSE(file.SectionExists("Main.Main")); // a form stores no values of its own
    EXPECT_TRUE(file.SectionExists("Main.mSetting"));
    EXPECT_TRUE(file.SectionExists("Main.ePath"));
    EXPECT_TRUE(file.SectionExists("Main.frMail.eServer"));
    EXPECT_FALSE(file.SectionExists("Main.miWrap")); // a menu item is no child control
}

TEST_F(PropSaveMainTest, WrongEntriesStopTheProcessing) {
    edit->SetText("e");
    // Entries are processed in order. eName is saved before "eMissing" throws, and chGray after it
    // is never reached.
    main.StdCtrl().Components = QStringList{"eName", "eMissing", "chGray"};
    try {
        main.SaveProperties();
        FAIL() << "no error";
    } catch (const PropSaveError& e) {
        EXPECT_STREQ(e.what(), "CustomPropSave: component \"eMissing\" not found.");
    }
    EXPECT_TRUE(file.SectionExists("Main.eName"));
    EXPECT_FALSE(file.SectionExists("Main.chGray"));

    // A plain component that no kind of control covers throws instead of being skipped.
    main.StdCtrl().Components = QStringList{"pnlOptions"};
    try {
        main.SaveProperties();
        FAIL() << "no error";
    } catch (const PropSaveError& e) {
        EXPECT_STREQ(e.what(), "CustomPropSave: cannot save component \"pnlOptions\".");
    }
    // A missing child of an existing frame throws on reading too.
    main.StdCtrl().Components = QStringList{"frMail.eMissing"};
    EXPECT_THROW(main.ReadProperties(), PropSaveError);
}

TEST_F(PropSaveMainTest, ControlPositionsAndLimits) {
    // Positions go into a separate "_XY" section. Right is left plus width (10+100=110), and
    // Bottom is top plus height (20+30=50).
    main.CtrlPosition().Components = QStringList{"eName"};
    main.StdCtrl().Components = QStringList{"eName"};
    edit->SetBounds(QRect(10, 20, 100, 30));
    edit->SetText("t");
    main.SaveProperties();
    EXPECT_EQ(section("Main.eName_XY"), QStringList({"Left=10", "Right=110", "Top=20", "Bottom=50"}));
    EXPECT_EQ(section("Main.eName"), QStringList({"Text=t"}));

    edit->SetBounds(QRect(0, 0, 5, 5));
    // Reading puts the stored bounds back.
    main.ReadProperties();
    EXPECT_EQ(edit->Bounds(), QRect(10, 20, 100, 30));
    main.CtrlPosition().LimitToRect = true;
    // The 100-wide control does not fit the 50-wide limit, so it is cut to 50 and moved to x 0.
    // Its height of 30 fits and stays.
    main.CtrlPosition().LimitRect = TLimitRect{0, 0, 50, 200, 30};
    main.ReadProperties();
    EXPECT_EQ(edit->Bounds(), QRect(0, 20, 50, 30));

    struct Case {
        QRect in;
        QRect out;
    };
    const TLimitRect desk{0, 0, 1000, 800, 120};
    // The fifth value acts as the minimum size. Beyond the right edge, 5000 becomes 1000-300=700
    // and 4000 becomes 800-200=600. At -1000 the cut width falls below 120 and is raised to it.
    // From -50 the right edge stays at 250. An oversized rectangle becomes the whole area.
    const Case cases[] = {
        {QRect(100, 100, 300, 200), QRect(100, 100, 300, 200)},   // inside
        {QRect(5000, 4000, 300, 200), QRect(700, 600, 300, 200)}, // beyond right and bottom: moved, same size
        {QRect(-1000, 10, 200, 100), QRect(0, 10, 120, 120)},     // beyond the left: cut, minimum size
        {QRect(-50, -50, 300, 300), QRect(0, 0, 250, 250)},       // over the left and top edge: cut there
        {QRect(-10, -10, 3000, 2000), QRect(0, 0, 1000, 800)},    // larger than the desktop
    };
    for (const Case& c : cases)
        EXPECT_EQ(LimitBoundsToRect(c.in, desk), c.out) << c.in.x() << "," << c.in.y();
}

class FormPositionTest : public PropSaveMainTest {
protected:
    FormPositionTest() {
        main.FormSavePos = true;
        file.SetDisableAll(false); // a stored position counts only while the file may be written
        // The limiting code uses a fixed 1920x1040 work area as the desktop.
        SetDesktopWorkAreaProvider([] { return QRect(0, 0, 1920, 1040); });
    }
    ~FormPositionTest() override {
        // Removes the provider, and sets DisableAll again so the file's destructor writes nothing.
        SetDesktopWorkAreaProvider(nullptr);
        file.SetDisableAll(true);
    }
};

TEST_F(FormPositionTest, MaximisedFormKeepsItsNormalBoundsAndMaximisesAtActivation) {
    main.PropSaveEvents = TPropSaveEvents::pseFormShowHide;
    main.Loaded();
    // The form's position goes into "Main_XY". WinMinMax=0 means normal, Right is 100+400=500 and
    // Bottom is 50+300=350.
    main.SaveProperties();
    EXPECT_EQ(section("Main_XY"),
              QStringList({"WinMinMax=0", "Left=100", "Right=500", "Top=50", "Bottom=350"}));

    // While maximised, WinMinMax is 2, and the stored bounds are still the normal ones, not
    // 0,0,1920,1040.
    form.SetWinState(WindowState::Maximized);
    form.SetBounds(QRect(0, 0, 1920, 1040));
    main.SaveProperties();
    EXPECT_EQ(section("Main_XY"),
              QStringList({"WinMinMax=2", "Left=100", "Right=500", "Top=50", "Bottom=350"}));

    ModelForm again("Main");
    again.SetBounds(QRect(0, 0, 640, 480));
    again.SetWinState(WindowState::Maximized);
    TPropSaveMain reader(&again);
    reader.SetPropSaveFile(&file);
    reader.PropSaveEvents = TPropSaveEvents::pseFormShowHide;
    // With show/hide events, reading makes the form normal with the stored bounds and leaves
    // maximising for later.
    reader.Loaded();
    reader.ReadProperties();
    EXPECT_EQ(again.WinState(), WindowState::Normal);
    EXPECT_EQ(again.Bounds(), QRect(100, 50, 400, 300));
    EXPECT_FALSE(again.DesignedPlacement()); // only forms read at creation keep their designed placement
    again.SetBounds(QRect(1, 1, 10, 10));
    // Activation applies the stored normal bounds once more and then maximises the form.
    again.Fire(FormEvent::Activate);
    EXPECT_EQ(again.Bounds(), QRect(100, 50, 400, 300));
    EXPECT_EQ(again.WinState(), WindowState::Maximized);
    EXPECT_TRUE(reader.FormIsSaved());
}

TEST_F(FormPositionTest, RestoredBoundsComeBackOnTheDesktopAndFixedDialogsKeepTheirSize) {
    main.PropSaveEvents = TPropSaveEvents::pseFormCreateDestroy;
    // Stored at 5000,3000, the 400x300 form lies outside the 1920x1040 area. It is moved to
    // 1520,740 and keeps its size.
    file.SetStrings({"[Main_XY]", "WinMinMax=0", "Left=5000", "Right=5400", "Top=3000", "Bottom=3300"});
    main.ReadProperties();
    EXPECT_EQ(form.Bounds(), QRect(1520, 740, 400, 300));
    EXPECT_TRUE(form.DesignedPlacement());

    // Without WinMinMax the bounds are still applied. The cut at x 0 leaves nothing of the 400
    // width, so it becomes the minimum 120, while the height of 300 stays.
    file.SetStrings({"[Main_XY]", "Left=-900", "Right=-500", "Top=10", "Bottom=310"});
    main.ReadProperties();
    EXPECT_EQ(form.Bounds(), QRect(0, 10, 120, 300));

    // A form created with false keeps its own 300x200 size. Only the stored position 40,30 is
    // applied, not the 900x800 size.
    ModelForm dialog("dlgFind", false);
    dialog.SetBounds(QRect(0, 0, 300, 200));
    TPropSaveMain dialogMain(&dialog);
    dialogMain.SetPropSaveFile(&file);
    file.SetStrings({"[dlgFind_XY]", "Left=40", "Right=940", "Top=30", "Bottom=830"});
    dialogMain.ReadProperties();
    EXPECT_EQ(dialog.Bounds(), QRect(40, 30, 300, 200));

    SetDesktopWorkAreaProvider(nullptr); // no screen: nothing is limited
    file.SetStrings({"[Main_XY]", "Left=5000", "Right=5400", "Top=3000", "Bottom=3300"});
    main.ReadProperties();
    EXPECT_EQ(form.Bounds(), QRect(5000, 3000, 400, 300));
}

TEST_F(PropSaveMainTest, FormHooksReadOnceSaveAfterAndChainTheOldHandlers) {
    QStringList calls;
    // These handlers exist before Loaded, which keeps them and runs them after its own work.
    form.SetHandler(FormEvent::Create, [&] { calls << "create:" + edit->Text(); });
    form.SetHandler(FormEvent::Destroy, [&] {
        calls << "destroy";
        edit->SetText("changed in destroy");
    });
    file.SetStrings({"[Main.eName]", "Text=stored"});
    file.SetDisableAll(false);
    main.StdCtrl().Components = QStringList{"eName"};
    main.PropSaveEvents = TPropSaveEvents::pseFormCreateDestroy;
    // Create/destroy events make Loaded install the Create and Destroy hooks.
    main.Loaded();

    // Properties are read before the earlier Create handler runs, so it already sees "stored".
    form.Fire(FormEvent::Create);
    EXPECT_EQ(calls, QStringList({"create:stored"}));
    edit->SetText("edited");
    // The earlier handler still runs on the second Create and sees "edited".
    form.Fire(FormEvent::Create); // already read: not read again
    EXPECT_EQ(edit->Text(), "edited");
    // The earlier Destroy handler runs before the save, so the text it sets is what gets stored.
    form.Fire(FormEvent::Destroy);
    EXPECT_EQ(calls, QStringList({"create:stored", "create:edited", "destroy"}));
    EXPECT_EQ(section("Main.eName"), QStringList({"Text=changed in destroy"}));

    // the hooks do nothing while the file refuses writes; the explicit operations still work
    file.SetDisableAll(true);
    // This content stays after the Destroy below, because the hooks do nothing while the file has
    // DisableAll set.
    file.SetStrings({"[Main.eName]", "Text=before"});
    form.Fire(FormEvent::Destroy);
    EXPECT_EQ(section("Main.eName"), QStringList({"Text=before"}));
    // The explicit save still writes into the document in memory.
    main.SaveProperties();
    EXPECT_EQ(section("Main.eName"), QStringList({"Text=changed in destroy"}));
}

TEST_F(PropSaveMainTest, ControllerWithoutEventsInstallsNoHooks) {
    // With pseNone, Loaded installs no form handler at all.
    main.Loaded();
    EXPECT_FALSE(static_cast<bool>(form.Handler(FormEvent::Create)));
    {
        TPropSaveMain hooked(edit); // served form: the owner's owner
        EXPECT_EQ(hooked.OwnForm(), &form);
        hooked.PropSaveEvents = TPropSaveEvents::pseFormShowHide;
        hooked.Loaded();
        // Show/hide events install only the Show and Hide handlers.
        EXPECT_TRUE(static_cast<bool>(form.Handler(FormEvent::Show)));
        EXPECT_TRUE(static_cast<bool>(form.Handler(FormEvent::Hide)));
        EXPECT_FALSE(static_cast<bool>(form.Handler(FormEvent::Create)));
    }
    EXPECT_FALSE(static_cast<bool>(form.Handler(FormEvent::Show))); // removed with the controller
    TPropSaveMain none(frameEdit);                                  // owner's owner is no form
    EXPECT_EQ(none.OwnForm(), nullptr);
}

// A further saver: stores the names of the components it was given.
class NameSaver : public TCustomPropSave {
public:
    // Accepts every component, so no entry is rejected as unsavable.
    bool CanSave(PropComponent*) const override { return true; }
    // Only saving writes anything, one "Name" key in the component's section; reading and deleting
    // change nothing.
    void ProcessComponent(TPropSaveAction action, TPropSaveFile& file, PropComponent* comp,
                          const QString& key) override {
        if (action == TPropSaveAction::psaSave)
            file.WriteString(key, "Name", comp->Name());
    }
};

TEST_F(PropSaveMainTest, FurtherSaversAndEventsFollowTheOwnSavers) {
    QStringList calls;
    main.StdCtrl().Components = QStringList{"eName"};
    // Called once per saver and operation, before the form-level events.
    main.StdCtrl().OnProcComponents = [&](TCustomPropSave*, TPropSaveAction) { calls << "std"; };
    main.OnSaveProperties = [&](TPropSaveFile* f, const QString& key) {
        calls << "saved " + key + (f == &file ? "" : "?");
    };
    main.OnReadProperties = [&](TPropSaveFile*, const QString& key) { calls << "read " + key; };
    {
        NameSaver saver;
        saver.Components = QStringList{"chGray"};
        saver.OnProcComponents = [&](TCustomPropSave*, TPropSaveAction) { calls << "names"; };
        // Registered with main, the saver runs after main's own saver on each operation.
        saver.SetPropSaveMain(&main);
        main.SaveProperties();
        EXPECT_EQ(section("Main.chGray"), QStringList({"Name=chGray"}));
        main.ReadProperties();
        main.DeleteProperties();
    }
    // Each operation runs "std", then "names", then the save or read event with the form's key
    // "Main". Deleting fires no form event.
    EXPECT_EQ(calls,
              QStringList({"std", "names", "saved Main", "std", "names", "read Main", "std", "names"}));
    calls.clear();
    // The destroyed saver no longer takes part.
    main.SaveProperties(); // the saver is gone
    EXPECT_EQ(calls, QStringList({"std", "saved Main"}));

    NameSaver outlives;
    {
        TPropSaveMain shortLived(&form);
        // When the controller is destroyed first, the saver's link to it is cleared.
        outlives.SetPropSaveMain(&shortLived);
    }
    EXPECT_EQ(outlives.PropSaveMain(), nullptr);
}

TEST_F(PropSaveMainTest, NothingHappensWithoutASettingsFile) {
    // This entry would throw if it were ever processed.
    main.StdCtrl().Components = QStringList{"eMissing"};
    {
        TPropSaveFile temporary;
        temporary.SetDisableAll(true);
        // Destroying the file clears main's pointer to it.
        main.SetPropSaveFile(&temporary);
    }
    EXPECT_EQ(main.PropSaveFile(), nullptr);
    // Without a file nothing is processed, so the bad entry raises nothing, and the form counts as
    // not saved.
    EXPECT_NO_THROW(main.SaveProperties());
    EXPECT_FALSE(main.FormIsSaved());
}

} // namespace
