/*
 * Holds the process-wide component configuration and helpers that read it. VekoCompConfig creates
 * the object with defaults on first use and ResetVekoCompConfig replaces it, so references to it
 * must not be kept across a reset. The quoting functions wrap table and field names in the
 * configured quote strings when a name holds a character outside a bare name or appears in the
 * configured keyword list. Grid style numbers map to colour sets, and record and cell states map
 * to glyph indices.
 */
#include "VekoCompGlobalCfg.h"

#include "AppDir.h"

#include <algorithm>
#include <iterator>
#include <memory>

namespace tp::controls {

namespace {

// Empty until VekoCompConfig first runs.
std::unique_ptr<TVekoCompConfig>& instance() {
    static std::unique_ptr<TVekoCompConfig> config;
    return config;
}

std::unique_ptr<TVekoCompConfig> makeDefaults() {
    auto config = std::make_unique<TVekoCompConfig>();
    // The help directory is "help/" appended to the program directory.
    config->Global_HelpDirectory = sys::GetAppDir() + QStringLiteral("help/");
    return config;
}

// A character that may stand in a bare name: letters, digits and the few marks that names of tables,
// sheets and files carry without quoting ("dbo.Orders", "data.csv", "Sheet1$", "#temp", "@v").
bool isBareNameChar(QChar c) {
    return c.isLetterOrNumber() || c == u'.' || c == u'$' || c == u'#' || c == u'@';
}

QString quoteName(const QString& name, const QString& start, const QString& stop) {
    bool quote = false;
    for (QChar c : name) {
        // One character outside the bare set forces quoting: "Order Details" is quoted for its
        // blank.
        if (!isBareNameChar(c)) {
            quote = true;
            break;
        }
    }
    if (!quote) {
        // The list gets a trailing comma and is searched for name plus "," ignoring case; an empty
        // name therefore always matches and comes back as start plus stop.
        const QString keywords = VekoCompConfig().xDBToolCfg.SQLScript_ReservedKeywords + u',';
        quote = keywords.contains(name + u',', Qt::CaseInsensitive);
    }
    if (!quote)
        return name;
    QString inner = name;
    // The stop string is doubled inside the name: "a]b" with "[" and "]" gives "[a]]b]"; with an
    // empty stop nothing is doubled.
    if (!stop.isEmpty())
        inner.replace(stop, stop + stop);
    return start + inner + stop;
}

} // namespace

QStringList GridLookStyleNames() {
    return {QStringLiteral("(default)"),
            QStringLiteral("Blue Office"),
            QStringLiteral("Blue Nave"),
            QStringLiteral("Blue Vista"),
            QStringLiteral("Silver Light"),
            QStringLiteral("Silver Dark"),
            QStringLiteral("Silver Monochrome"),
            QStringLiteral("Black Office"),
            QStringLiteral("Olive"),
            QStringLiteral("Yellow"),
            QStringLiteral("Orange"),
            QStringLiteral("Green"),
            QStringLiteral("Brown"),
            QStringLiteral("Khaki")};
}

namespace {

// Red goes in the low byte and blue in the third: rgb(0x12, 0x34, 0x56) is 0x563412.
constexpr TColor rgb(int r, int g, int b) {
    return TColor(r | (g << 8) | (b << 16));
}

} // namespace

TGridLookStyleDef GridLookStyleDef(TGridLookStyles style) {
    const TColor white = clWhite;
    const TColor black = rgb(0, 0, 0);
    // Gradient from, to; title font; text font; background; active row; odd rows.
    struct Colours {
        TColor from, to, title, text, background, active, odd;
    };
    // Rows follow GridLookStyleNames one for one, 14 of each; a new style needs a row here and a
    // name there at the same position.
    static const Colours table[] = {
        {white, rgb(0xD6, 0xD6, 0xD6), clWindowText, clWindowText, clWindow, clInfoBk, clNone},
        {rgb(227, 239, 255), rgb(175, 210, 255), rgb(21, 66, 139), black, white, rgb(205, 228, 255),
         rgb(240, 246, 255)},
        {rgb(200, 215, 235), rgb(110, 140, 190), white, rgb(0, 0, 64), white, rgb(190, 210, 240),
         rgb(232, 238, 248)},
        {rgb(245, 250, 255), rgb(200, 225, 245), rgb(30, 57, 91), black, white, rgb(204, 232, 255),
         rgb(242, 248, 255)},
        {rgb(250, 250, 250), rgb(220, 222, 226), rgb(60, 60, 60), black, white, rgb(230, 232, 236),
         rgb(246, 246, 246)},
        {rgb(220, 222, 226), rgb(160, 164, 170), rgb(20, 20, 20), black, rgb(250, 250, 250),
         rgb(210, 214, 220), rgb(238, 238, 240)},
        {white, rgb(192, 192, 192), black, black, white, rgb(224, 224, 224), clNone},
        {rgb(90, 90, 90), rgb(30, 30, 30), white, black, white, rgb(220, 220, 220), rgb(242, 242, 242)},
        {rgb(240, 244, 225), rgb(196, 208, 160), rgb(60, 70, 30), black, white, rgb(226, 234, 200),
         rgb(246, 248, 238)},
        {rgb(255, 252, 225), rgb(250, 230, 140), rgb(90, 70, 0), black, white, rgb(255, 240, 170),
         rgb(255, 252, 235)},
        {rgb(255, 240, 220), rgb(250, 190, 120), rgb(110, 50, 0), black, white, rgb(255, 220, 170),
         rgb(255, 246, 236)},
        {rgb(235, 250, 235), rgb(160, 215, 160), rgb(0, 80, 0), black, white, rgb(200, 240, 200),
         rgb(240, 250, 240)},
        {rgb(240, 225, 210), rgb(190, 150, 110), rgb(70, 40, 10), black, white, rgb(230, 210, 185),
         rgb(248, 240, 232)},
        {rgb(245, 240, 215), rgb(205, 195, 150), rgb(80, 70, 30), black, white, rgb(235, 228, 190),
         rgb(250, 248, 236)},
    };
    // An out-of-range style is clamped: below 0 gives the default row, past the end gives the last
    // one (Khaki).
    const int i = std::clamp(int(style), 0, int(std::size(table)) - 1);
    const Colours& c = table[i];
    return {GridLookStyleNames().value(i), c.from, c.to, c.title, c.text, c.background, c.active, c.odd};
}

QString DefaultReservedKeywords() {
    return QStringLiteral(
        "ADD,ALL,ALTER,AND,ANY,AS,ASC,AUTHORIZATION,BACKUP,BEGIN,BETWEEN,BREAK,BROWSE,BULK,BY,CASCADE,CASE,"
        "CHECK,CHECKPOINT,CLOSE,CLUSTERED,COALESCE,COLLATE,COLUMN,COMMIT,COMPUTE,CONSTRAINT,CONTAINS,"
        "CONTAINSTABLE,CONTINUE,CONVERT,CREATE,CROSS,CURRENT,CURRENT_DATE,CURRENT_TIME,CURRENT_TIMESTAMP,"
        "CURRENT_USER,CURSOR,DATABASE,DBCC,DEALLOCATE,DECLARE,DEFAULT,DELETE,DENY,DESC,DISK,DISTINCT,"
        "DISTRIBUTED,DOUBLE,DROP,DUMP,ELSE,END,ERRLVL,ESCAPE,EXCEPT,EXEC,EXECUTE,EXISTS,EXIT,EXTERNAL,FETCH,"
        "FILE,FILLFACTOR,FOR,FOREIGN,FREETEXT,FREETEXTTABLE,FROM,FULL,FUNCTION,GOTO,GRANT,GROUP,HAVING,"
        "HOLDLOCK,IDENTITY,IDENTITY_INSERT,IDENTITYCOL,IF,IN,INDEX,INNER,INSERT,INTERSECT,INTO,IS,JOIN,KEY,"
        "KILL,LEFT,LIKE,LINENO,LOAD,MERGE,NATIONAL,NOCHECK,NONCLUSTERED,NOT,NULL,NULLIF,OF,OFF,OFFSETS,ON,"
        "OPEN,OPENDATASOURCE,OPENQUERY,OPENROWSET,OPENXML,OPTION,OR,ORDER,OUTER,OVER,PERCENT,PIVOT,PLAN,"
        "PRECISION,PRIMARY,PRINT,PROC,PROCEDURE,PUBLIC,RAISERROR,READ,READTEXT,RECONFIGURE,REFERENCES,"
        "REPLICATION,RESTORE,RESTRICT,RETURN,REVERT,REVOKE,RIGHT,ROLLBACK,ROWCOUNT,ROWGUIDCOL,RULE,SAVE,"
        "SCHEMA,SECURITYAUDIT,SELECT,SESSION_USER,SET,SETUSER,SHUTDOWN,SOME,STATISTICS,SYSTEM_USER,TABLE,"
        "TABLESAMPLE,TEXTSIZE,THEN,TO,TOP,TRAN,TRANSACTION,TRIGGER,TRUNCATE,TSEQUAL,UNION,UNIQUE,UNPIVOT,"
        "UPDATE,UPDATETEXT,USE,USER,VALUES,VARYING,VIEW,WAITFOR,WHEN,WHERE,WHILE,WITH,WRITETEXT");
}

// Each comma-separated entry is trimmed and compared whole with the trimmed word, ignoring case; a
// blank word is never reserved.
bool TxDBToolCfg::IsReservedKeyword(const QString& word) const {
    const QString w = word.trimmed();
    if (w.isEmpty())
        return false;
    const auto words = QStringView(SQLScript_ReservedKeywords).split(u',');
    for (const auto& k : words) {
        if (k.trimmed().compare(w, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// 1 forces true, -1 forces false, and any other value, such as 0, gives autoValue.
bool TVekoCompConfig::GetConfig_OnOffAuto(int cfgValue, bool autoValue) {
    if (cfgValue == 1)
        return true;
    if (cfgValue == -1)
        return false;
    return autoValue;
}

void TVekoCompConfig::DoProcOnHelp(QObject* form, int helpContext) const {
    if (Global_ProcOnHelp)
        Global_ProcOnHelp(form, helpContext);
}

void TVekoCompConfig::DoVekoCompGeneralEvent(QObject* sender, int eventId, QObject* param1, QObject* param2,
                                             QVariant& value) const {
    // Each Do* method forwards to its global handler and does nothing when none is set; value is
    // passed by reference so the handler can hand back a result.
    if (Global_OnVekoCompGeneralEvent)
        Global_OnVekoCompGeneralEvent(sender, eventId, param1, param2, value);
}

void TVekoCompConfig::DoVekoCompGeneralEventSimple(QObject* sender, int eventId) const {
    QVariant value;
    // Null parameters, and the value the handler may set is discarded.
    DoVekoCompGeneralEvent(sender, eventId, nullptr, nullptr, value);
}

TVekoCompConfig& VekoCompConfig() {
    auto& config = instance();
    if (!config)
        config = makeDefaults();
    return *config;
}

void ResetVekoCompConfig() {
    // Replaces the whole object with defaults, dropping every handler and setting made before.
    instance() = makeDefaults();
}

QString QuoteTableName(const QString& name) {
    const auto& f = VekoCompConfig().xDBFilterCfg;
    return quoteName(name, f.TableQuoteStart, f.TableQuoteStop);
}

QString QuoteFilterFieldName(const QString& name) {
    const auto& f = VekoCompConfig().xDBFilterCfg;
    return quoteName(name, f.FieldQuoteStart, f.FieldQuoteStop);
}

QString QuoteSelectTableName(const QString& name) {
    // Empty names and names whose first "$" is their last character are always bracketed, whatever
    // the configured quotes: "Sheet1$" gives "[Sheet1$]", while "a$b" goes through QuoteTableName.
    if (name.isEmpty() || name.indexOf(u'$') == name.size() - 1)
        return u'[' + name + u']';
    return QuoteTableName(name);
}

namespace GlyphIndex {
int SortIndex(bool desc) {
    return desc ? 1 : 0;
}
int CheckIndex(bool checked) {
    return checked ? 3 : 2;
}
// The flag picks a base that typeIndex is added to: typeIndex 1 with content gives 8, empty gives
// 5.
int MemoIndex(bool empty, int typeIndex) {
    return typeIndex + (empty ? 4 : 7);
}
int PictureIndex(bool empty, int typeIndex) {
    return typeIndex + (empty ? 10 : 13);
}
int FilterIndex(bool active) {
    return active ? 25 : 24;
}
int FilterBarIndex(bool active) {
    return active ? 27 : 26;
}
int TitleExIndex(bool filterActive) {
    return filterActive ? 17 : 16;
}
int EllipsisIndex() {
    return 101;
}

// Edit and insert take precedence over multiselection and read-only; an inactive record gets a
// glyph only when multiselected and -1 otherwise.
int RecordIndicatorIndex(bool activeRecord, bool multiselected, RecordState state, bool readOnly) {
    if (!activeRecord)
        return multiselected ? 22 : -1;
    if (state == RecordState::Edit)
        return 19;
    if (state == RecordState::Insert)
        return 20;
    if (multiselected)
        return 23;
    if (readOnly)
        return 21;
    return 18;
}
} // namespace GlyphIndex

} // namespace tp::controls
