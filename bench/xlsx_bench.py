#!/usr/bin/python3
"""Helper of xlsx_bench.

    xlsx_bench.py make FILE     writes the 100,000-cell workbook (python3-xlsxwriter)
    xlsx_bench.py time FILE     prints "read SECONDS" and "write SECONDS" of
                                python3-openpyxl's load_workbook and save
"""
import os
import sys
import tempfile
import time


def make(path):
    import xlsxwriter
    wb = xlsxwriter.Workbook(path)
    ws = wb.add_worksheet("Data")
    bold = wb.add_format({"bold": True})
    money = wb.add_format({"num_format": "#,##0.00"})
    wrap = wb.add_format({"text_wrap": True, "border": 1})
    for r in range(10000):
        for c in range(10):
            if c % 2 == 0:
                ws.write_string(r, c, "text %d-%d" % (r, c % 7), bold if c == 0 else (wrap if r % 10 == 0 else None))
            else:
                ws.write_number(r, c, r * 10.5 + c, money if c == 1 else None)
    wb.close()


def timing(path):
    import openpyxl
    t = time.perf_counter()
    wb = openpyxl.load_workbook(path)
    read = time.perf_counter() - t
    out = os.path.join(tempfile.mkdtemp(), "out.xlsx")
    t = time.perf_counter()
    wb.save(out)
    write = time.perf_counter() - t
    os.remove(out)
    print("read %.4f" % read)
    print("write %.4f" % write)


if __name__ == "__main__":
    try:
        {"make": make, "time": timing}[sys.argv[1]](sys.argv[2])
    except ImportError as e:
        sys.stderr.write("missing Python module: %s\n" % e.name)
        sys.exit(3)
