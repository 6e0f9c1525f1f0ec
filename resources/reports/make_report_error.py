#!/usr/bin/python3
"""Writes the error workbook that the program fills when a report fails.

ReportError.xlsx   one sheet "Error" listing the values the report engine
                   hands over: functionname, lic, company, os, ulvek, user,
                   error, index, data, filename, tablename, localtablename
                   (index and the three register-file values only when the
                   engine has them)

The binary is committed and compiled into the program, so the build never
runs this; run it only to change the layout:
    /usr/bin/python3 resources/reports/make_report_error.py
"""
import datetime
import os
import sys

try:
    import xlsxwriter
except ImportError:
    sys.exit("make_report_error.py needs the Python module xlsxwriter (Debian package python3-xlsxwriter)")

HERE = os.path.dirname(os.path.abspath(__file__))
# A fixed creation date keeps the file the same from run to run.
CREATED = datetime.datetime(2026, 12, 15, 7, 0, 0)

# (caption, tag) in the order of the sheet; a tag with ";" gives an empty
# text when the engine did not hand the value.
ROWS = [
    ("Report", "<#functionname;>"),
    ("Error", "<#error;>"),
    ("Index", "<#index;>"),
    ("Customer", "<#lic;>"),
    ("Company", "<#company;>"),
    ("User", "<#user;>"),
    ("Ulvek", "<#ulvek;>"),
    ("System", "<#os;>"),
    ("Register file", "<#filename;>"),
    ("Table", "<#tablename;>"),
    ("Local table", "<#localtablename;>"),
    ("Data", "<#data;>"),
]


def main():
    path = os.path.join(HERE, "ReportError.xlsx")
    wb = xlsxwriter.Workbook(path)
    wb.set_properties({"author": "Ulvek", "title": "Report error", "created": CREATED})
    heading = wb.add_format({"bold": True, "font_name": "Calibri", "font_size": 14, "font_color": "#C00000"})
    caption = wb.add_format({"bold": True, "font_name": "Calibri", "font_size": 10, "valign": "top",
                             "bg_color": "#F2F2F2", "border": 1, "border_color": "#A0A0A0"})
    value = wb.add_format({"font_name": "Calibri", "font_size": 10, "valign": "top", "text_wrap": True,
                           "border": 1, "border_color": "#A0A0A0"})
    error = wb.add_format({"bold": True, "font_name": "Calibri", "font_size": 10, "valign": "top",
                           "text_wrap": True, "font_color": "#C00000", "border": 1, "border_color": "#A0A0A0"})
    data = wb.add_format({"font_name": "Consolas", "font_size": 8, "valign": "top", "text_wrap": True,
                          "border": 1, "border_color": "#A0A0A0"})

    ws = wb.add_worksheet("Error")
    ws.set_paper(9)
    ws.fit_to_pages(1, 0)
    ws.set_column(0, 0, 18)
    ws.set_column(1, 1, 90)
    ws.write_string(0, 0, "The report could not be made", heading)
    ws.set_row(0, 24)
    for n, (text, tag) in enumerate(ROWS):
        row = n + 2
        ws.write_string(row, 0, text, caption)
        fmt = error if text == "Error" else data if text == "Data" else value
        ws.write_string(row, 1, tag, fmt)
    # the data row grows with the record text
    ws.set_row(2 + len(ROWS) - 1, 150)
    wb.close()


if __name__ == "__main__":
    main()
