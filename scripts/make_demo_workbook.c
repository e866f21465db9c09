/* Writes prices.xlsx, the demo workbook of data/demo: cc make_demo_workbook.c -lxlsxwriter && ./a.out */
#include <xlsxwriter.h>

int main(void) {
    /* Writes one sheet: a header row, then four rows taken from the parallel arrays at the same
       index. */
    lxw_workbook *wb = workbook_new("prices.xlsx");
    lxw_worksheet *ws = workbook_add_worksheet(wb, "Prices");
    lxw_format *date = workbook_add_format(wb);
    format_set_num_format(date, "yyyy-mm-dd");
    const char *codes[] = {"P-001", "P-002", "P-003", "P-004"};
    const double prices[] = {12.5, 8.9, 149.0, 3.25};
    const int days[] = {1, 15, 1, 20};
    worksheet_write_string(ws, 0, 0, "Code", NULL);
    worksheet_write_string(ws, 0, 1, "Price", NULL);
    worksheet_write_string(ws, 0, 2, "ValidFrom", NULL);
    for (int i = 0; i < 4; ++i) {
        lxw_datetime d = {2026, 12, days[i], 0, 0, 0};
        worksheet_write_string(ws, i + 1, 0, codes[i], NULL);
        worksheet_write_number(ws, i + 1, 1, prices[i], NULL);
        /* The yyyy-mm-dd format made above makes the cell show a date rather than a plain serial
           number. */
        worksheet_write_datetime(ws, i + 1, 2, &d, date);
    }
    /* workbook_close writes the file; its error code, 0 on success, becomes the exit status. */
    return workbook_close(wb);
}
