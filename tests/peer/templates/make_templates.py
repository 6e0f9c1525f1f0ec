#!/usr/bin/python3
"""Writes the report templates that the stand-in central server publishes.

report.xlsx          the general list template (owner "ulvek", every language)
10001/report.xlsx    the sample customer's own variant of it
cmr.xlsx             the consignment note: one sheet for every kind of page
adrform.xlsx         the ADR information form of an item
templates.json       the rows of the server's template table: id, file name,
                     owner and language of each file above

A folder named by a customer id holds that customer's own templates; the
files at the top belong to everyone. The binaries are committed, so the
build never runs this; run it only to change them:
    /usr/bin/python3 tests/peer/templates/make_templates.py
"""
import datetime
import json
import os
import sys

try:
    import xlsxwriter
except ImportError:
    sys.exit("make_templates.py needs the Python module xlsxwriter (Debian package python3-xlsxwriter)")

HERE = os.path.dirname(os.path.abspath(__file__))
# A fixed creation date keeps the files the same from run to run.
CREATED = datetime.datetime(2026, 12, 1, 8, 0, 0)

# Columns of a list part: the report splits wider lists into parts of at most
# ten columns, and the record table holds twenty (c0 ... c19).
LIST_COLUMNS = 10
# The language texts of the list template, by template cell; the cell itself
# carries the Czech text, the "Translate" sheet the others.
COUNT_LABEL = {
    "CZ": "Počet záznamů",
    "EN": "Number of records",
    "DE": "Anzahl der Datensätze",
    "SK": "Počet záznamov",
    "PL": "Liczba rekordów",
}
OWN_COUNT_LABEL = {
    "CZ": "Položek celkem",
    "EN": "Items in total",
    "DE": "Positionen insgesamt",
    "SK": "Položiek celkom",
    "PL": "Pozycji razem",
}


def list_template(path, count_label, caption_fill, title_size):
    """The general list template: the values Width<n>, Align<n>,
    PageOrientation and ColumnCount, the tables "header", "record" and "sum"
    and the user function "PctW". Row 1 the title (a "Title" value when the
    caller hands one, else the row is hidden), row 2 the column widths (hidden),
    row 3 the captions, row 4 the first record, then the summary rows of the
    "sum" table and the record count over exactly the record rows."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    wb = xlsxwriter.Workbook(path)
    wb.set_properties({"author": "Ulvek", "title": "List", "created": CREATED})
    wb.set_calc_mode("auto")
    title = wb.add_format({"bold": True, "font_size": title_size, "font_name": "Calibri"})
    plain = wb.add_format({"font_name": "Calibri", "font_size": 10})
    caption = wb.add_format({"bold": True, "font_name": "Calibri", "font_size": 10, "text_wrap": True,
                             "valign": "vcenter", "bg_color": caption_fill, "border": 1})
    record = wb.add_format({"font_name": "Calibri", "font_size": 10, "text_wrap": True, "valign": "top",
                            "border": 1, "border_color": "#A0A0A0"})
    summary = wb.add_format({"bold": True, "font_name": "Calibri", "font_size": 10, "text_wrap": True,
                             "valign": "top", "top": 2})
    count_text = wb.add_format({"italic": True, "font_name": "Calibri", "font_size": 9})
    count_number = wb.add_format({"italic": True, "font_name": "Calibri", "font_size": 9, "num_format": "0",
                                  "align": "left"})

    ws = wb.add_worksheet("List")
    ws.set_column(0, LIST_COLUMNS - 1, 14, plain)
    ws.set_paper(9)
    ws.fit_to_pages(1, 0)
    ws.repeat_rows(2)  # the captions on every page
    ws.set_margins(left=0.17, right=0.17, top=0.9055118110237, bottom=0.269291338582677)

    # row 1: the title
    ws.set_row(0, 21)
    ws.write_string(0, 0, "<#Title;><#if(<#defined(Title)>;;<#row height(hide)>)>", title)
    # row 2: the widths of the part's columns; columns the part does not
    # use are hidden (never column B, which carries the record count)
    ws.set_row(1, None, None, {"hidden": True})
    for c in range(LIST_COLUMNS):
        text = "<#PctW(<#Width%d;-1>;<#PageOrientation;0>)>" % c
        if c >= 2:
            text += "<#if(<#ColumnCount;%d><=%d;<#column width(hide)>;)>" % (LIST_COLUMNS, c)
        ws.write_string(1, c, text, plain)
    # row 3: the captions; row 4: the first record; row 5 goes with the X band
    for c in range(LIST_COLUMNS):
        ws.write_string(2, c, "<#header.c%d>" % c, caption)
        ws.write_string(3, c, "<#format cell(a<#Align%d;0>)><#record.c%d>" % (c, c), record)
        ws.write_blank(4, c, None, plain)
        ws.write_string(5, c, "<#format cell(a<#Align%d;0>)><#sum.c%d>" % (c, c), summary)
    # row 7: the record count over the record rows (the range grows with the
    # records, and loses the row that X deletes)
    ws.write_string(6, 0, count_label["CZ"], count_text)
    ws.write_formula(6, 1, "=COUNTA(A4:A5)", count_number, 0)
    # the bands: whole rows, so that everything beside them moves with them
    wb.define_name("__header__", "=List!$3:$3")
    wb.define_name("__record__X", "=List!$4:$4")
    wb.define_name("__sum__", "=List!$6:$6")

    # the texts in the other languages, applied before the run
    tr = wb.add_worksheet("Translate")
    languages = list(count_label)
    tr.write_row(0, 0, ["Sheet", "Cell"] + languages)
    tr.write_row(1, 0, ["List", "A7"] + [count_label[lang] for lang in languages])
    tr.set_column(0, 1, 10)
    tr.set_column(2, 1 + len(languages), 24)

    # the config sheet, last: the three alignments of the "Align" values
    cfg = wb.add_worksheet("<#Config>")
    cfg.write_string(0, 0, "General list template: values Width<n>, Align<n>, PageOrientation, ColumnCount, "
                           "Title; tables header, record, sum; function PctW")
    cfg.write_string(8, 7, "Formats")
    cfg.write_string(8, 10, "Values")
    for n, align in enumerate(("left", "center", "right")):
        cfg.write_string(9 + n, 7, "a%d(Text Align.Horiz)" % n)
        cfg.write_string(9 + n, 8, align, wb.add_format({"align": align}))
    for n, value in enumerate(("Width<n>", "Align<n>", "PageOrientation", "ColumnCount", "Title")):
        cfg.write_string(9 + n, 10, value)
    cfg.set_column(7, 7, 22)
    cfg.set_column(10, 10, 18)
    wb.close()


def cmr_template(path):
    """The consignment note: one sheet "CMR" that every page document fills
    (road note, ADR transport document, air and sea declarations). Values:
    the page kind flags CMR, doklad, Iata, Imdg, the numbers no, iatapage and
    imdgpage, the header values and the page label; the table "item" holds the
    page's lines (c0 product, c1 name, c2 packages, c3 quantity, c5 UN text,
    c6 mass, c7 volume, c9 flash point, c10 limited quantity, c11 air
    forbidden, c12 sea limited quantity, c13 special provision)."""
    wb = xlsxwriter.Workbook(path)
    wb.set_properties({"author": "Ulvek", "title": "CMR", "created": CREATED})
    title = wb.add_format({"bold": True, "font_size": 14, "font_name": "Calibri"})
    plain = wb.add_format({"font_name": "Calibri", "font_size": 10, "text_wrap": True, "valign": "top"})
    caption = wb.add_format({"bold": True, "font_name": "Calibri", "font_size": 10, "text_wrap": True,
                             "bg_color": "#D9E1F2", "border": 1})
    record = wb.add_format({"font_name": "Calibri", "font_size": 10, "text_wrap": True, "valign": "top",
                            "border": 1, "border_color": "#A0A0A0"})
    head = wb.add_format({"font_name": "Calibri", "font_size": 10})  # runs on over the empty cells beside it
    ws = wb.add_worksheet("CMR")
    ws.set_paper(9)
    ws.fit_to_pages(1, 0)
    ws.set_column(0, 0, 12, plain)
    ws.set_column(1, 1, 34, plain)
    ws.set_column(2, 7, 11, plain)
    # the page documents hold their values as texts: compared with the text "1"
    ws.merge_range(0, 0, 0, 7, '<#if(<#CMR;0>="1";Nákladní list CMR č. <#no>;)><#if(<#doklad;0>="1";Přepravní doklad ADR;)>'
                          '<#if(<#Iata;0>="1";Shipper\'s Declaration <#iatapage>;)>'
                          '<#if(<#Imdg;0>="1";Dangerous Goods Declaration <#imdgpage>;)><#pagelabel;>', title)
    ws.merge_range(1, 0, 1, 7, "Datum: <#date;>   Místo vystavení: <#issue;>", head)
    ws.merge_range(2, 0, 2, 7, "Odesílatel: <#supl;>", head)
    ws.merge_range(3, 0, 3, 7, "Příjemce: <#recip;>", head)
    ws.merge_range(4, 0, 4, 7, "Dopravce: <#carrier;>   Vozidlo: <#car;>", head)
    ws.merge_range(5, 0, 5, 7, "Body 1.1.3.6: <#UL;>   Stav: <#CMRTyp;>   Omezená množství: <#lqCount;0>", head)
    ws.merge_range(6, 0, 6, 7, "Stran: CMR <#CMRCount;0>, ADR <#DokladCount;0>, IATA <#IATACount;0>, IMDG <#IMDGCount;0>",
                    head)
    captions = ["Výrobek", "Název", "Kusů", "Množství", "UN", "Hmotnost", "Objem", "Bod vzplanutí"]
    fields = [0, 1, 2, 3, 5, 6, 7, 9]
    for c, text in enumerate(captions):
        ws.write_string(8, c, text, caption)
        ws.write_string(9, c, "<#item.c%d>" % fields[c], record)
    ws.merge_range(11, 0, 11, 7, "Konec stránky<#pagelabel;>", head)
    wb.define_name("__item__", "=CMR!$10:$10")
    wb.close()


def adrform_template(path):
    """The ADR information form of one item: the values of its ADR record
    (un, t, a_c, kl_kod, ob_sk, tunel, lq1, lq1b, lq2, plimit, cbz), the
    item's name, physical state and the environmental mark."""
    wb = xlsxwriter.Workbook(path)
    wb.set_properties({"author": "Ulvek", "title": "ADR", "created": CREATED})
    title = wb.add_format({"bold": True, "font_size": 14, "font_name": "Calibri"})
    plain = wb.add_format({"font_name": "Calibri", "font_size": 10, "text_wrap": True, "valign": "top"})
    ws = wb.add_worksheet("ADR")
    ws.set_paper(9)
    ws.set_column(0, 0, 24, plain)
    ws.set_column(1, 1, 60, plain)
    ws.write_string(0, 0, "<#nazev_prod>", title)
    rows = [("UN", "<#un;>"), ("Název", "<#t;>"), ("Třída", "<#a_c;> <#kl_kod;>"), ("Obalová skupina", "<#ob_sk;>"),
            ("Tunel", "<#tunel;>"), ("Omezené množství", "<#lq1;>"), ("Na kus", "<#lq1b;>"),
            ("Vyňaté množství", "<#lq2;>"), ("Kategorie 1.1.3.6", "<#plimit;>"), ("Bezpečnostní značky", "<#cbz;>"),
            ("Skupenství", "<#skupenstvi;>"), ("Ohrožuje životní prostředí", "<#if(<#fish;0>=1;ano;ne)>")]
    for r, (label, value) in enumerate(rows, start=2):
        ws.write_string(r, 0, label, plain)
        ws.write_string(r, 1, value, plain)
    wb.close()


def main():
    list_template(os.path.join(HERE, "report.xlsx"), COUNT_LABEL, "#D9E1F2", 14)
    list_template(os.path.join(HERE, "10001", "report.xlsx"), OWN_COUNT_LABEL, "#FCE4D6", 16)
    cmr_template(os.path.join(HERE, "cmr.xlsx"))
    adrform_template(os.path.join(HERE, "adrform.xlsx"))
    rows = [
        {"id": 3820001, "n": "report.xlsx", "lic": "ulvek", "lng": "A", "file": "report.xlsx"},
        {"id": 3820002, "n": "report.xlsx", "lic": "10001", "lng": "A", "file": "10001/report.xlsx"},
        {"id": 3870500, "n": "cmr.xlsx", "lic": "ulvek", "lng": "A", "file": "cmr.xlsx"},
        {"id": 3870501, "n": "adrform.xlsx", "lic": "ulvek", "lng": "A", "file": "adrform.xlsx"},
    ]
    with open(os.path.join(HERE, "templates.json"), "w", encoding="utf-8") as f:
        json.dump({"table": "template", "schema": "ulvek", "templates": rows}, f, ensure_ascii=False, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
