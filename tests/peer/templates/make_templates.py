#!/usr/bin/python3
"""Writes the report templates that the stand-in central server publishes.

report.xlsx          the general list template (owner "ulvek", every language)
10001/report.xlsx    the sample customer's own variant of it
cmr.xlsx             the consignment note: one sheet for every kind of page
adrform.xlsx         the ADR information form of an item
H_report.xlsx        the hazard statements, grouped by the config pairs
P_report.xlsx        the precautionary statements (with the company's own)
GHS_report.xlsx      the GHS entries of the statement table by pictogram
eccs.xlsx            the index sheet of a substance of the catalogue
itemform.xlsx        the report of one item of a register file: the card,
                     its storage and exposure data, the poison-centre page
label.xlsx           the product label: a sheet for every page name of a
                     label (size, pictogram class, companies) and the
                     print preparation "PREVIEW"
safetycard.xlsx      the workplace safety card (sheet 1) and the hazard-category
                     card (sheet 2) of one item
ecard.xlsx           the emergency card of one item
expscenar.xlsx       the exposure scenario of one product (sheet 1) and the
                     notes that follow every report (sheet 2)
reportacc.xlsx, reportlzv.xlsx, reporteco.xlsx, ilno.xlsx
                     the regulatory reports (regulatory_templates.py)
templates.json       the rows of the server's template table: id, file name,
                     owner and language of each file above

A folder named by a customer id holds that customer's own templates; the
files at the top belong to everyone. The binaries are committed, so the
build never runs this; run it only to change them:
    /usr/bin/python3 tests/peer/templates/make_templates.py
"""
import datetime
import io
import json
import os
import re
import struct
import sys
import zipfile
import zlib

from regulatory_templates import REGULATORY_TEMPLATE_ROWS, regulatory_templates

try:
    import xlsxwriter
except ImportError:
    sys.exit("make_templates.py needs the Python module xlsxwriter (Debian package python3-xlsxwriter)")

HERE = os.path.dirname(os.path.abspath(__file__))


class A4Workbook(xlsxwriter.Workbook):
    """A workbook whose every sheet prints on A4: a sheet without a paper size
    prints on the reader's own paper (LibreOffice's default is Letter)."""

    def add_worksheet(self, name=None, worksheet_class=None):
        ws = super().add_worksheet(name, worksheet_class)
        ws.set_paper(9)
        return ws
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
    wb = A4Workbook(path)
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
    page's lines (c0 product, c1 name, c2 packages, c3 quantity, c4 packaging
    (Base64 JSON list), c5 state number, c6 mass, c7 volume, c8 the ADR entry
    (Base64 JSON), c9 flash point, c10 limited quantity, c11 air forbidden,
    c12 sea limited quantity, c13 special provision); the UN number is a
    member of the line's ADR entry.
    The parties (supl, recip, carrier, load, unload) and the vehicle (car) are
    the JSON of their rows and UL the JSON list of the 1.1.3.6 points by
    category (1 to 4, then the total): the template reads single members."""
    wb = A4Workbook(path)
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
    # a row of the default height is too low for the title's font: the text
    # would rise above the row and, on a page without top margin, off the paper
    ws.set_row(0, 20)
    ws.merge_range(0, 0, 0, 7, '<#if(<#CMR;0>="1";Nákladní list CMR č. <#no>;)><#if(<#doklad;0>="1";Přepravní doklad ADR;)>'
                          '<#if(<#Iata;0>="1";Shipper\'s Declaration <#iatapage>;)>'
                          '<#if(<#Imdg;0>="1";Dangerous Goods Declaration <#imdgpage>;)><#pagelabel;>', title)
    def party(key):
        return "<#JV(<#%s;>;n)>  <#JV(<#%s;>;street)>  <#JV(<#%s;>;city)>" % (key, key, key)

    def points(n):
        return "<#OfList(%d;<#UL;>)>" % n

    ws.merge_range(1, 0, 1, 7, "Datum: <#date;>   Místo vystavení: <#issue;>", head)
    ws.merge_range(2, 0, 2, 7, "Odesílatel: " + party("supl"), head)
    ws.merge_range(3, 0, 3, 7, "Příjemce: " + party("recip"), head)
    ws.merge_range(4, 0, 4, 7, "Dopravce: " + party("carrier") + "   Vozidlo: <#JV(<#car;>;n)>", head)
    ws.merge_range(5, 0, 5, 7, "Nakládka: <#JV(<#load;>;n)>   Vykládka: <#JV(<#unload;>;n)>", head)
    ws.merge_range(6, 0, 6, 7, "Body 1.1.3.6: kat. 1: %s, kat. 2: %s, kat. 3: %s, kat. 4: %s, celkem: %s   "
                               "Stav: <#CMRTyp;>   Omezená množství: <#lqCount;0>"
                   % (points(0), points(1), points(2), points(3), points(4)), head)
    ws.merge_range(7, 0, 7, 7, "Stran: CMR <#CMRCount;0>, ADR <#DokladCount;0>, IATA <#IATACount;0>, IMDG <#IMDGCount;0>",
                   head)
    captions = ["Výrobek", "Název", "Kusů", "Množství", "UN", "Hmotnost", "Objem", "Bod vzplanutí"]
    cells = ["<#item.c0>", "<#item.c1>", "<#item.c2>", "<#item.c3>", "<#JV(<#item.c8>;UN)>", "<#item.c6>", "<#item.c7>",
             "<#item.c9>"]
    for c, text in enumerate(captions):
        ws.write_string(8, c, text, caption)
        ws.write_string(9, c, cells[c], record)
    ws.merge_range(11, 0, 11, 7, "Konec stránky<#pagelabel;>", head)
    wb.define_name("__item__", "=CMR!$10:$10")
    wb.close()


def adrform_template(path):
    """The ADR information form of one item: the values of its ADR record
    (un, t, a_c, kl_kod, ob_sk, tunel, lq1, lq1b, lq2, plimit, cbz), the
    item's name, physical state and the environmental mark."""
    wb = A4Workbook(path)
    wb.set_properties({"author": "Ulvek", "title": "ADR", "created": CREATED})
    title = wb.add_format({"bold": True, "font_size": 14, "font_name": "Calibri"})
    plain = wb.add_format({"font_name": "Calibri", "font_size": 10, "text_wrap": True, "valign": "top"})
    ws = wb.add_worksheet("ADR")
    ws.set_paper(9)
    ws.set_column(0, 0, 24, plain)
    ws.set_column(1, 1, 60, plain)
    ws.set_row(0, 20)
    ws.write_string(0, 0, "<#nazev_prod>", title)
    rows = [("UN", "<#un;>"), ("Název", "<#t;>"), ("Třída", "<#a_c;> <#kl_kod;>"), ("Obalová skupina", "<#ob_sk;>"),
            ("Tunel", "<#tunel;>"), ("Omezené množství", "<#lq1;>"), ("Na kus", "<#lq1b;>"),
            ("Vyňaté množství", "<#lq2;>"), ("Kategorie 1.1.3.6", "<#plimit;>"), ("Bezpečnostní značky", "<#cbz;>"),
            ("Skupenství", "<#skupenstvi;>"), ("Ohrožuje životní prostředí", "<#if(<#fish;0>=1;ano;ne)>")]
    for r, (label, value) in enumerate(rows, start=2):
        ws.write_string(r, 0, label, plain)
        ws.write_string(r, 1, value, plain)
    wb.close()


def placeholder_png(size=8):
    """A small white PNG: the frame of a picture that the report replaces."""
    raw = b"".join(b"\x00" + b"\xff\xff\xff" * size for _ in range(size))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def insert_named_picture(ws, row, col, name, width, height, x_offset=2):
    """A picture whose name holds the tags of its value: written with the
    name as its description, which name_pictures() then copies."""
    png = placeholder_png()
    ws.insert_image(row, col, "pictogram.png", {"image_data": io.BytesIO(png), "description": name,
                                                "x_scale": width / 8.0, "y_scale": height / 8.0,
                                                "x_offset": x_offset, "y_offset": 2, "object_position": 3})


def name_pictures(path):
    """Gives every picture of the workbook the name kept in its description
    (the writer names them "Picture n"); entries keep their dates."""
    with zipfile.ZipFile(path) as z:
        entries = [(info, z.read(info.filename)) for info in z.infolist()]
    pattern = re.compile(rb'name="Picture \d+" descr="([^"]*)"')
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for info, data in entries:
            if info.filename.startswith("xl/drawings/drawing"):
                data = pattern.sub(lambda m: b'name="' + m.group(1) + b'" descr="' + m.group(1) + b'"', data)
            z.writestr(info, data)


# The groups of the statement lists: the config pairs (text, number) and
# the caption of each group's section; the rows no pair matches go to the
# last section.
H_GROUPS = [("H2", 1, "Fyzikální nebezpečnost", "Physical hazards"),
            ("H3", 2, "Nebezpečnost pro zdraví", "Health hazards"),
            ("H4", 3, "Nebezpečnost pro životní prostředí", "Environmental hazards")]
P_GROUPS = [("P1", 1, "Obecné pokyny", "General"),
            ("P2", 2, "Prevence", "Prevention"),
            ("P3", 3, "Reakce", "Response"),
            ("P4", 4, "Skladování", "Storage"),
            ("P5", 5, "Odstraňování", "Disposal")]
GHS_GROUPS = [("GHS%02d" % n, n, "GHS%02d" % n, "GHS%02d" % n) for n in range(1, 10)]


def statement_template(path, sheet, title, groups, other, pictograms):
    """A statement list: the record table "Record" (c0 code, c1 text, Filter
    the group) shown in one section per config pair and one for the rows
    that no pair groups (Filter -1). With pictograms each section starts
    with the pictogram of its group (values imgghs1 ... imgghs9)."""
    wb = A4Workbook(path)
    wb.set_properties({"author": "Ulvek", "title": title[0], "created": CREATED})
    head = wb.add_format({"bold": True, "font_size": 14, "font_name": "Calibri"})
    section = wb.add_format({"bold": True, "font_name": "Calibri", "font_size": 11, "bg_color": "#D9E1F2",
                             "border": 1, "valign": "vcenter"})
    code = wb.add_format({"bold": True, "font_name": "Calibri", "font_size": 10, "valign": "top", "border": 1,
                          "border_color": "#A0A0A0"})
    text = wb.add_format({"font_name": "Calibri", "font_size": 10, "text_wrap": True, "valign": "top", "border": 1,
                          "border_color": "#A0A0A0"})
    ws = wb.add_worksheet(sheet)
    ws.set_paper(9)
    ws.fit_to_pages(1, 0)
    ws.set_column(0, 0, 16 if pictograms else 18)
    ws.set_column(1, 1, 80)
    ws.set_row(0, 20)
    ws.write_string(0, 0, title[0], head)
    row = 2
    sections = [(g[1], g[2], g[3], "g%d" % g[1]) for g in groups] + [(-1, other[0], other[1], "gx")]
    translations = [(sheet, "A1", title)]
    for number, caption, english, table in sections:
        if pictograms and number > 0:
            ws.set_row(row, 48)
            insert_named_picture(ws, row, 0, "<#imgghs%d;><#imgsize>" % number, 56, 56)
            ws.write_string(row, 1, caption, section)
        else:
            ws.merge_range(row, 0, row, 1, caption, section)
        translations.append((sheet, "%s%d" % ("B" if pictograms and number > 0 else "A", row + 1),
                             (caption, english)))
        ws.write_string(row + 1, 0, "<#%s.c0>" % table, code)
        ws.write_string(row + 1, 1, "<#HTML(true)><#%s.c1>" % table, text)
        wb.define_name("__%s__" % table, "=%s!$%d:$%d" % (sheet, row + 2, row + 2))
        row += 3

    tr = wb.add_worksheet("Translate")
    tr.write_row(0, 0, ["Sheet", "Cell", "CZ", "EN"])
    for r, (s, cell, (cz, en)) in enumerate(translations, start=1):
        tr.write_row(r, 0, [s, cell, cz, en])

    cfg = wb.add_worksheet("<#Config>")
    cfg.write_string(0, 0, "Pairs A2:B7 and C2:D7: the beginning of a code and the number of its group")
    for n, (prefix, number, _, _) in enumerate(groups):
        col = 0 if n < 6 else 2
        cfg.write_string(1 + n % 6, col, prefix)
        cfg.write_number(1 + n % 6, col + 1, number)
    cfg.write_string(8, 0, "Tables")
    for n, (number, _, _, table) in enumerate(sections):
        cfg.write_row(9 + n, 0, [table, "Record", "Filter = %d" % number if number > 0 else "Filter < 0", ""])
    wb.close()
    if pictograms:
        name_pictures(path)


def eccs_template(path):
    """The index sheet of a catalogue substance: the record's members as
    values (n name, i index number, e EC number, c CAS number, ...), the
    value ReportIndex (the editor's page), the pictograms imgghs0... of its
    classification and the studies of the table "Record" by their Filter."""
    wb = A4Workbook(path)
    wb.set_properties({"author": "Ulvek", "title": "Index", "created": CREATED})
    head = wb.add_format({"bold": True, "font_size": 14, "font_name": "Calibri", "text_wrap": True})
    label = wb.add_format({"bold": True, "font_name": "Calibri", "font_size": 10, "valign": "top"})
    plain = wb.add_format({"font_name": "Calibri", "font_size": 10, "text_wrap": True, "valign": "top"})
    caption = wb.add_format({"bold": True, "font_name": "Calibri", "font_size": 10, "bg_color": "#D9E1F2",
                             "border": 1})
    record = wb.add_format({"font_name": "Calibri", "font_size": 10, "text_wrap": True, "valign": "top",
                            "border": 1, "border_color": "#A0A0A0"})
    ws = wb.add_worksheet("Index")
    ws.set_paper(9)
    ws.set_column(0, 0, 26)
    ws.set_column(1, 3, 24)
    ws.set_row(0, 20)
    ws.merge_range(0, 0, 0, 3, "<#n;>", head)
    rows = [("Indexové číslo", "<#i;>"), ("Číslo ES", "<#e;>"), ("Číslo CAS", "<#c;>"),
            ("Klasifikace", "<#HTML(true)><#class;>"), ("Stránka", "<#ReportIndex>")]
    for r, (text, value) in enumerate(rows, start=2):
        ws.write_string(r, 0, text, label)
        ws.merge_range(r, 1, r, 3, value, plain)
    ws.set_row(8, 48)
    for n in range(4):
        insert_named_picture(ws, 8, n, "<#imgghs%d;><#imgsize>" % n, 56, 56)
    ws.write_string(10, 0, "Studie", caption)
    ws.write_string(10, 1, "Výsledek", caption)
    ws.write_string(10, 2, "Zdroj", caption)
    ws.write_string(11, 0, "<#study.c0>", record)
    ws.write_string(11, 1, "<#study.c1>", record)
    ws.write_string(11, 2, "<#study.c2>", record)
    wb.define_name("__study__", "=Index!$12:$12")
    cfg = wb.add_worksheet("<#Config>")
    cfg.write_string(0, 0, "Index sheet: the catalogue record's members, ReportIndex, imgghs<n>, table study")
    cfg.write_row(9, 0, ["study", "Record", "Filter >= 0", "c0"])
    wb.close()
    name_pictures(path)


# The item report's values on its first sheet: label, template text.
ITEM_CARD = [
    ("Kód výrobku", "<#prod_id;>"),
    ("Signální slovo", "<#signalword;>"),
    ("Klasifikace", "<#HTML(true)><#classvalue;>"),
    ("Standardní věty o nebezpečnosti", "<#HTML(true)><#hvalue;><#row height(autofit)>"),
    ("Pokyny pro bezpečné zacházení", "<#HTML(true)><#pvalue;><#row height(autofit)>"),
    ("Složení", "<#slvalue;>"),
    ("Pracoviště", "<#aouvalue;>"),
    ("Bezpečnostní list", "<#msdsdate;> verze <#msdsver;>"),
    ("Balení", "<#baleni;> <#jn;>"),
]
ITEM_STORAGE = [
    ("Skupenství", "<#skupenstvi;>"),
    ("Hustota", "<#hustota;>"),
    ("Třída hořlavosti", "<#trida_horlavosti;>"),
    ("Bod vzplanutí", "<#vzplanuti;>"),
    ("Bod varu", "<#bVaru;>"),
    ("Expoziční limit", "<#exp_limit;>"),
    ("Expozice", "<#expozice;>"),
    ("Stav používání", "<#stav_pouzivani;>"),
    ("Bezpečnostní karta", "<#if(<#bkneed;0>=\"1\";ano;ne)>"),
]


def itemform_template(path):
    """The report of one item: sheet 1 the card (name, pictograms imgghs0
    ... imgghs4, signal word, classvalue, hvalue, pvalue, slvalue, aouvalue,
    the data sheet's date and version), sheet 2 the storage and exposure
    data, sheet 3 the poison-centre page (reg_no, uuid, the notified trade
    names "tn" as Filter 0 and the history "phist" as Filter 1); the third
    sheet goes when "pcn" is not "1"."""
    wb = A4Workbook(path)
    wb.set_properties({"author": "Ulvek", "title": "Item", "created": CREATED})
    head = wb.add_format({"bold": True, "font_size": 16, "font_name": "Calibri", "text_wrap": True})
    title = wb.add_format({"bold": True, "font_size": 16, "font_name": "Calibri"})
    label = wb.add_format({"bold": True, "font_name": "Calibri", "font_size": 10, "valign": "top",
                           "bg_color": "#F2F2F2", "border": 1, "border_color": "#A0A0A0", "text_wrap": True})
    plain = wb.add_format({"font_name": "Calibri", "font_size": 10, "text_wrap": True, "valign": "top",
                           "border": 1, "border_color": "#A0A0A0"})
    caption = wb.add_format({"bold": True, "font_name": "Calibri", "font_size": 10, "bg_color": "#D9E1F2",
                             "border": 1})

    card = wb.add_worksheet("Karta")
    card.set_paper(9)
    card.fit_to_pages(1, 0)
    card.set_column(0, 0, 28)
    card.set_column(1, 5, 15)
    card.merge_range(0, 0, 0, 5, "<#nazev_prod;>", head)
    card.set_row(0, 24)
    card.set_row(2, 60)
    for n in range(5):
        insert_named_picture(card, 2, n + 1, "<#imgghs%d;><#imgsize>" % n, 72, 72)
    card.write_string(2, 0, "Výstražné symboly", label)
    for r, (text, value) in enumerate(ITEM_CARD, start=4):
        card.write_string(r, 0, text, label)
        card.merge_range(r, 1, r, 5, value, plain)

    storage = wb.add_worksheet("Skladování")
    storage.set_paper(9)
    storage.set_column(0, 0, 28)
    storage.set_column(1, 1, 60)
    storage.set_row(0, 24)
    storage.write_string(0, 0, "<#nazev_prod;>", head)
    for r, (text, value) in enumerate(ITEM_STORAGE, start=2):
        storage.write_string(r, 0, text, label)
        storage.write_string(r, 1, value, plain)

    pcn = wb.add_worksheet("PCN")
    pcn.set_paper(9)
    pcn.set_column(0, 0, 28)
    pcn.set_column(1, 3, 24)
    pcn.merge_range(0, 0, 0, 3, '<#if(<#pcn;0>="1";Oznámení toxikologickému středisku;<#delete sheet>)>', title)
    pcn.write_string(2, 0, "Registrační číslo", label)
    pcn.write_string(2, 1, "<#reg_no;>", plain)
    pcn.write_string(3, 0, "UUID", label)
    pcn.write_string(3, 1, "<#uuid;>", plain)
    pcn.write_string(5, 0, "Obchodní názvy", caption)
    pcn.write_string(5, 1, "Jazyk", caption)
    pcn.write_string(6, 0, "<#tn.c0>", plain)
    pcn.write_string(6, 1, "<#tn.c1>", plain)
    pcn.write_string(8, 0, "Historie oznámení", caption)
    pcn.write_string(8, 1, "Datum", caption)
    pcn.write_string(8, 2, "Důvod", caption)
    pcn.write_string(9, 0, "<#phist.c0>", plain)
    pcn.write_string(9, 1, "<#phist.c1>", plain)
    pcn.write_string(9, 2, "<#phist.c2>", plain)
    wb.define_name("__tn__", "=PCN!$7:$7")
    wb.define_name("__phist__", "=PCN!$10:$10")

    cfg = wb.add_worksheet("<#Config>")
    cfg.write_string(0, 0, "Item report: the item's members and the values msds, pcn, signalword, slvalue, aouvalue, "
                           "classvalue, hvalue, pvalue, msdsdate, msdsver, msdstyp; pictures imgghs<n>; table record")
    cfg.write_row(9, 0, ["tn", "record", "Filter = 0", ""])
    cfg.write_row(10, 0, ["phist", "record", "Filter = 1", ""])
    wb.close()
    name_pictures(path)


# The label sizes: the page names are ETK<size>_GHS<3|5>_P<1|2>; the
# multi-language size 4 carries up to three languages side by side.
LABEL_SIZES = range(8)
LABEL_MULTI = 4


def label_block(ws, col, suffix, pictograms, parties, fmt):
    """One label's cells from column col: values with the suffix ("", "1",
    "2" for the languages side by side); returns the next free row."""
    s = suffix
    ws.merge_range(0, col, 0, col + 4, "<#format cell(fontformat;<#h_format>)><#name%s;>" % s, fmt["head"])
    ws.merge_range(1, col, 1, col + 4, "<#ufilabel%s;> <#ufi%s;>" % (s, s), fmt["plain"])
    ws.set_row(2, 62)
    for n in range(pictograms):
        if s:
            continue
        insert_named_picture(ws, 2, col + n, "<#imgghs%d;><#imgsize>" % n, 60, 60)
    ws.merge_range(3, col, 3, col + 4, "<#signalword%s;>" % s, fmt["signal"])
    rows = [("<#format cell(fontformat;<#t_format>)><#HTML(true)><#hlist%s;>" % s, 48),
            ("<#format cell(fontformat;<#t_format>)><#HTML(true)><#plist%s;>" % s, 60),
            ("<#format cell(fontformat;<#t_format>)><#HTML(true)><#dlist%s;> <#additional%s;>" % (s, s), 36),
            ("<#volumelabel%s;>: <#volume%s;>   <#sarze%s;>" % (s, s, s), 16),
            ("<#HTML(true)><#slozeni%s;>" % s, 30),
            ("<#format cell(fontresize;-1)><#HTML(true)><#note%s;>" % s, 24),
            ("<#producerlabel%s;> <#JV(<#producer%s;>;Name)> <#JV(<#producer%s;>;Street)> "
             "<#JV(<#producer%s;>;City)> <#JV(<#producer%s;>;Tel)>" % (s, s, s, s, s), 28)]
    if parties > 1:
        rows.append(("<#distributorlabel%s;> <#JV(<#distributor%s;>;Name)> <#JV(<#distributor%s;>;City)>"
                     % (s, s, s), 28))
    rows.append(("<#tis%s;>" % s, 16))
    row = 4
    for text, height in rows:
        ws.set_row(row, height)
        ws.merge_range(row, col, row, col + 4, text, fmt["text"])
        row += 1
    return row


def label_template(path):
    """The product label: one sheet per page name. The finished label's
    values (name, hlist, plist, dlist, the document's keys; with the
    suffixes 1 and 2 the second and third language of the multi-language
    size), the pictures imgghs<n>, imgadr<n>, imgplogo and imgdlogo, the
    label fonts h_format and t_format through "fontformat". The print
    preparation "PREVIEW" lists the statements of the table "record" by
    Filter (0 H, 1 additional, 2 P, 3 picture file names)."""
    wb = A4Workbook(path)
    wb.set_properties({"author": "Ulvek", "title": "Label", "created": CREATED})
    fmt = {
        "head": wb.add_format({"bold": True, "font_size": 12, "font_name": "Calibri", "text_wrap": True,
                               "valign": "top"}),
        "signal": wb.add_format({"bold": True, "font_size": 11, "font_name": "Calibri", "font_color": "#C00000"}),
        "plain": wb.add_format({"font_name": "Calibri", "font_size": 8}),
        "text": wb.add_format({"font_name": "Calibri", "font_size": 8, "text_wrap": True, "valign": "top"}),
        "caption": wb.add_format({"bold": True, "font_name": "Calibri", "font_size": 10, "bg_color": "#D9E1F2",
                                  "border": 1}),
        "record": wb.add_format({"font_name": "Calibri", "font_size": 9, "text_wrap": True, "valign": "top",
                                 "border": 1, "border_color": "#A0A0A0"}),
    }
    names = []
    for size in LABEL_SIZES:
        for ghs in (3, 5):
            for parties in (1, 2):
                names.append(("ETK%d_GHS%d_P%d" % (size, ghs, parties), size, ghs, parties))
    for name, size, ghs, parties in names:
        ws = wb.add_worksheet(name)
        ws.set_paper(9)
        ws.fit_to_pages(1, 0)
        blocks = 3 if size == LABEL_MULTI else 1
        ws.set_column(0, 5 * blocks, 12)
        for b in range(blocks):
            label_block(ws, 5 * b, "" if b == 0 else str(b), ghs, parties, fmt)
        # transport marks and the company logos below the label
        ws.set_row(16, 50)
        for n in range(2):
            insert_named_picture(ws, 16, n, "<#imgadr%d;><#imgsize>" % n, 48, 48)
        insert_named_picture(ws, 16, 3, "<#imgplogo;><#imgsize>", 60, 40)
        if parties > 1:
            insert_named_picture(ws, 16, 4, "<#imgdlogo;><#imgsize>", 60, 40)
        # the number of languages, for checks; not printed
        ws.write_string(17, 0, "<#datacount;>", fmt["plain"])
        ws.set_row(17, None, None, {"hidden": True})

    pv = wb.add_worksheet("PREVIEW")
    pv.set_paper(9)
    pv.fit_to_pages(1, 0)
    pv.set_column(0, 0, 90)
    pv.write_string(0, 0, "<#name;> (<#lang;>)", fmt["head"])
    pv.write_string(1, 0, "<#ufilabel;> <#ufi;>", fmt["plain"])
    pv.write_string(2, 0, "<#signalword;>", fmt["signal"])
    pv.set_row(3, 50)
    for n in range(5):
        insert_named_picture(pv, 3, 0, "<#imgghs%d;><#imgsize>" % n, 48, 48, 2 + 54 * n)
    sections = [(5, "Standardní věty o nebezpečnosti", "h"), (8, "Doplňující informace", "d"),
                (11, "Pokyny pro bezpečné zacházení", "p"), (14, "Symboly", "s")]
    for row, caption, table in sections:
        pv.write_string(row, 0, caption, fmt["caption"])
        pv.write_string(row + 1, 0, "<#HTML(true)><#%s.c0>" % table, fmt["record"])
        wb.define_name("__%s__" % table, "=PREVIEW!$%d:$%d" % (row + 2, row + 2))
    pv.write_string(17, 0, "<#volumelabel;>: <#volume;>", fmt["plain"])
    pv.write_string(18, 0, "<#HTML(true)><#slozeni;>", fmt["text"])
    pv.write_string(19, 0, "<#HTML(true)><#note;>", fmt["text"])
    pv.write_string(20, 0, "<#sizetxt;> <#imgsizetxt;>", fmt["plain"])
    pv.write_string(21, 0, "<#tis;>", fmt["plain"])

    cfg = wb.add_worksheet("<#Config>")
    cfg.write_string(0, 0, "Label: the keys of the label document as values; the print preparation's tables")
    for n, (table, flt) in enumerate([("h", 0), ("d", 1), ("p", 2), ("s", 3)]):
        cfg.write_row(9 + n, 0, [table, "record", "Filter = %d" % flt, ""])
    wb.close()
    name_pictures(path)


# Where each wizard report's document holds the mixture's name: the protocol
# in the item's document "params", the safety data sheets in "msdsname", the
# data sheet in "nazev_prod".
WIZARD_NAME_VALUE = {
    "classprotocol.xlsx": "<#JV(<#params;>;nazev_prod)>",
    "msds.xlsx": "<#msdsname;>",
    "msdses.xlsx": "<#msdsname;>",
    "datasheet.xlsx": "<#nazev_prod;>",
}


def wizard_template(path, sheet, title):
    """A plain sheet of the classification wizard's reports (protocol, safety
    data sheet, data sheet) until the report templates of those reports are
    authored: the mixture's name and the date. The top margin leaves the
    header room for the company logo the report puts there."""
    wb = A4Workbook(path)
    wb.set_properties({"author": "Ulvek", "title": title, "created": CREATED})
    bold = wb.add_format({"bold": True, "font_size": 14, "font_name": "Calibri"})
    plain = wb.add_format({"font_name": "Calibri", "font_size": 10})
    ws = wb.add_worksheet(sheet)
    ws.set_paper(9)
    ws.set_margins(left=0.7, right=0.7, top=1.5, bottom=0.75)
    ws.set_column(0, 0, 60, plain)
    ws.set_row(0, 20)
    ws.write_string(0, 0, title + ": " + WIZARD_NAME_VALUE[os.path.basename(path)], bold)
    ws.write_string(1, 0, "<#datumvytvoreni;>", plain)
    wb.close()


def card_frame(wb, ws, fmt, title_value):
    """The head shared by the cards: title, product, pictograms, company."""
    ws.set_paper(9)
    ws.set_column(0, 0, 26)
    ws.set_column(1, 5, 14)
    # rows high enough for the fonts: the card's page has no top margin
    ws.set_row(0, 24)
    ws.set_row(1, 21)
    ws.merge_range(0, 0, 0, 5, title_value, fmt["head"])
    ws.merge_range(1, 0, 1, 5, "<#nazev_prod;>", fmt["product"])
    ws.set_row(2, 100)  # the classes' text wraps to several lines beside the pictograms
    for n in range(5):
        insert_named_picture(ws, 2, n + 1, "<#imgghs%d;><#imgsize>" % n, 56, 56)
    ws.write_string(2, 0, "<#HTML(true)><#ghstext;>", fmt["plain"])
    ws.write_string(3, 0, "Signální slovo", fmt["label"])
    ws.merge_range(3, 1, 3, 5, "<#warning;>", fmt["plain"])
    ws.write_string(4, 0, "Pracoviště", fmt["label"])
    ws.merge_range(4, 1, 4, 5, "<#aou;>", fmt["plain"])
    ws.write_string(5, 0, "Vydáno", fmt["label"])
    ws.merge_range(5, 1, 5, 5, "<#date;>", fmt["plain"])
    ws.write_string(6, 0, "Zaměstnavatel", fmt["label"])
    ws.merge_range(6, 1, 6, 5, "<#company;>, <#street;>, <#city;>", fmt["plain"])
    insert_named_picture(ws, 6, 5, "<#imglogo;><#imgsize>", 60, 20)


def card_rows(ws, fmt, first, rows):
    """Label and value rows; the rows are high enough for a few wrapped lines."""
    for r, (text, value) in enumerate(rows, start=first):
        ws.set_row(r, 54 if "ppom" in value or "list" in value else 32)
        ws.write_string(r, 0, text, fmt["label"])
        ws.merge_range(r, 1, r, 5, value, fmt["plain"])
    return first + len(rows)


def card_formats(wb):
    return {
        "head": wb.add_format({"bold": True, "font_size": 16, "font_name": "Calibri", "align": "center",
                               "bg_color": "#FCE4D6", "border": 1}),
        "product": wb.add_format({"bold": True, "font_size": 14, "font_name": "Calibri", "align": "center"}),
        "label": wb.add_format({"bold": True, "font_name": "Calibri", "font_size": 10, "valign": "top",
                                "bg_color": "#F2F2F2", "border": 1, "border_color": "#A0A0A0", "text_wrap": True}),
        "plain": wb.add_format({"font_name": "Calibri", "font_size": 10, "text_wrap": True, "valign": "top",
                                "border": 1, "border_color": "#A0A0A0"}),
        "code": wb.add_format({"bold": True, "font_name": "Calibri", "font_size": 10, "valign": "top", "border": 1,
                               "border_color": "#A0A0A0"}),
    }


def card_statements(wb, ws, fmt, row, sheet, table, caption):
    ws.merge_range(row, 0, row, 5, caption, fmt["label"])
    ws.write_string(row + 1, 0, "<#%s.c0>" % table, fmt["code"])
    ws.set_row(row + 1, 30)
    ws.merge_range(row + 1, 1, row + 1, 5, "<#HTML(true)><#%s.c1>" % table, fmt["plain"])
    wb.define_name("__%s__" % table, "='%s'!$%d:$%d" % (sheet, row + 2, row + 2))
    return row + 2


def safetycard_template(path):
    """The safety card of one item. Sheet 1 "BK" the general card: the
    statements (record table, Filter 1 H and 2 P), the protective-equipment
    sentence "ppom" with its pictures imgppom0..7, the first-aid sections
    ppskin, ppbreathe, ppeye, ppingest, the fire section phav and pliq.
    Sheet 2 "KHS" the hazard-category card: oopp, man, ozp, ppom (first aid),
    phav, poison and ppgeneral. Both: cardtitle, product, pictograms imgghs<n>,
    the workplace, its first-aid text "faid", the date, company and logo,
    the poison centre."""
    wb = A4Workbook(path)
    wb.set_properties({"author": "Ulvek", "title": "Safety card", "created": CREATED})
    fmt = card_formats(wb)
    bk = wb.add_worksheet("BK")
    card_frame(wb, bk, fmt, "<#cardtitle;>")
    row = card_statements(wb, bk, fmt, 8, "BK", "bkh", "Údaje o nebezpečnosti")
    row = card_statements(wb, bk, fmt, row, "BK", "bkp", "Pokyny pro bezpečné zacházení")
    bk.set_row(row, 40)
    bk.write_string(row, 0, "Ochranné prostředky", fmt["label"])
    for n in range(5):
        insert_named_picture(bk, row, n + 1, "<#imgppom%d;><#imgsize>" % n, 40, 40)
    row = card_rows(bk, fmt, row + 1, [
        ("Osobní ochrana", "<#HTML(true)><#ppom;>"),
        ("První pomoc na pracovišti", "<#faid;>"),
        ("Při styku s kůží", "<#HTML(true)><#ppskin;>"),
        ("Při nadýchání", "<#HTML(true)><#ppbreathe;>"),
        ("Při zasažení očí", "<#HTML(true)><#ppeye;>"),
        ("Při požití", "<#HTML(true)><#ppingest;>"),
        ("Požár", "<#HTML(true)><#phav;>"),
        ("Únik", "<#HTML(true)><#pliq;>"),
        ("Obecně", "<#HTML(true)><#ppgeneral;>"),
        ("Toxikologické středisko", "<#tis;>"),
    ])
    khs = wb.add_worksheet("KHS")
    card_frame(wb, khs, fmt, "<#cardtitle;>")
    row = card_statements(wb, khs, fmt, 8, "KHS", "khsh", "Údaje o nebezpečnosti")
    card_rows(khs, fmt, row, [
        ("Ochranné prostředky", "<#HTML(true)><#oopp;>"),
        ("Manipulace", "<#HTML(true)><#man;>"),
        ("Ochrana životního prostředí", "<#HTML(true)><#ozp;>"),
        ("První pomoc", "<#HTML(true)><#ppom;>"),
        ("První pomoc na pracovišti", "<#faid;>"),
        ("Požár", "<#HTML(true)><#phav;>"),
        ("Otrava", "<#poison;>"),
        ("Obecně", "<#HTML(true)><#ppgeneral;>"),
        ("Toxikologické středisko", "<#tis;>"),
    ])
    cfg = wb.add_worksheet("<#Config>")
    cfg.write_string(0, 0, "Safety card: the document's members; pictures imgghs<n>, imgppom<n>, imglogo; table record")
    cfg.write_row(9, 0, ["bkh", "record", "Filter = 1", ""])
    cfg.write_row(10, 0, ["bkp", "record", "Filter = 2", ""])
    cfg.write_row(11, 0, ["khsh", "record", "Filter = 1", ""])
    wb.close()
    name_pictures(path)


def ecard_template(path):
    """The emergency card of one item: the statements as the values
    hfulllist and pfulllist, pictograms, the composition "slozeni", the
    poison centre, the company's emergency telephone and the date."""
    wb = A4Workbook(path)
    wb.set_properties({"author": "Ulvek", "title": "Emergency card", "created": CREATED})
    fmt = card_formats(wb)
    ws = wb.add_worksheet("NK")
    card_frame(wb, ws, fmt, "Karta pro případ nehody")
    card_rows(ws, fmt, 8, [
        ("Věty H", "<#HTML(true)><#hfulllist;>"),
        ("Pokyny P", "<#HTML(true)><#pfulllist;>"),
        ("Složení", "<#slozeni;>"),
        ("Skupenství", "<#skupenstvi;>"),
        ("Toxikologické středisko", "<#tis;> <#tistel1;>"),
        ("Pohotovost", "<#telpoh;>"),
    ])
    wb.close()
    name_pictures(path)


def expscenar_template(path):
    """The exposure scenario of one product: the record's own keys (nazev_prod,
    prod_id, cas) and the computed values slvalue (composition), aouvalue
    (workplaces), classvalue (hazard classes), pel, npk, oel and stel. The
    second sheet is copied once behind the products' sheets."""
    wb = A4Workbook(path)
    wb.set_properties({"author": "Ulvek", "title": "Exposure scenario", "created": CREATED})
    fmt = card_formats(wb)
    ws = wb.add_worksheet("ES")
    ws.set_paper(9)
    ws.set_column(0, 0, 26)
    ws.set_column(1, 5, 14)
    ws.merge_range(0, 0, 0, 5, "Expoziční scénář", fmt["head"])
    ws.merge_range(1, 0, 1, 5, "<#nazev_prod;>", fmt["product"])
    card_rows(ws, fmt, 3, [
        ("Kód výrobku", "<#prod_id;>"),
        ("CAS", "<#cas;>"),
        ("Složení", "<#slvalue;>"),
        ("Pracoviště", "<#aouvalue;>"),
        ("Třídy nebezpečnosti", "<#classvalue;>"),
        ("PEL", "<#pel;>"),
        ("NPK-P", "<#npk;>"),
        ("OEL", "<#oel;>"),
        ("STEL", "<#stel;>"),
    ])
    notes = wb.add_worksheet("Poznamky")
    notes.set_column(0, 0, 90)
    notes.write_string(0, 0, "Poznámky k expozičním scénářům", fmt["head"])
    notes.write_string(1, 0, "Scénáře platí pro pracoviště uvedená u každého výrobku.", fmt["plain"])
    wb.close()


def main():
    list_template(os.path.join(HERE, "report.xlsx"), COUNT_LABEL, "#D9E1F2", 14)
    list_template(os.path.join(HERE, "10001", "report.xlsx"), OWN_COUNT_LABEL, "#FCE4D6", 16)
    cmr_template(os.path.join(HERE, "cmr.xlsx"))
    adrform_template(os.path.join(HERE, "adrform.xlsx"))
    statement_template(os.path.join(HERE, "H_report.xlsx"), "H",
                       ("Standardní věty o nebezpečnosti", "Hazard statements"), H_GROUPS,
                       ("Doplňující a ostatní věty", "Supplemental and other statements"), False)
    statement_template(os.path.join(HERE, "P_report.xlsx"), "P",
                       ("Pokyny pro bezpečné zacházení", "Precautionary statements"), P_GROUPS,
                       ("Vlastní a ostatní pokyny", "Own and other statements"), False)
    statement_template(os.path.join(HERE, "GHS_report.xlsx"), "GHS",
                       ("Třídy nebezpečnosti podle výstražných symbolů", "Hazard classes by pictogram"), GHS_GROUPS,
                       ("Bez výstražného symbolu", "Without a pictogram"), True)
    eccs_template(os.path.join(HERE, "eccs.xlsx"))
    itemform_template(os.path.join(HERE, "itemform.xlsx"))
    label_template(os.path.join(HERE, "label.xlsx"))
    safetycard_template(os.path.join(HERE, "safetycard.xlsx"))
    ecard_template(os.path.join(HERE, "ecard.xlsx"))
    expscenar_template(os.path.join(HERE, "expscenar.xlsx"))
    wizard_templates()
    regulatory_templates(HERE)
    rows = [
        {"id": 3820001, "n": "report.xlsx", "lic": "ulvek", "lng": "A", "file": "report.xlsx"},
        {"id": 3820002, "n": "report.xlsx", "lic": "10001", "lng": "A", "file": "10001/report.xlsx"},
        {"id": 3870500, "n": "cmr.xlsx", "lic": "ulvek", "lng": "A", "file": "cmr.xlsx"},
        {"id": 3870501, "n": "adrform.xlsx", "lic": "ulvek", "lng": "A", "file": "adrform.xlsx"},
        {"id": 3885500, "n": "H_report.xlsx", "lic": "ulvek", "lng": "A", "file": "H_report.xlsx"},
        {"id": 3885501, "n": "P_report.xlsx", "lic": "ulvek", "lng": "A", "file": "P_report.xlsx"},
        {"id": 3885502, "n": "GHS_report.xlsx", "lic": "ulvek", "lng": "A", "file": "GHS_report.xlsx"},
        {"id": 3885503, "n": "eccs.xlsx", "lic": "ulvek", "lng": "A", "file": "eccs.xlsx"},
        {"id": 3885504, "n": "itemform.xlsx", "lic": "ulvek", "lng": "A", "file": "itemform.xlsx"},
        {"id": 3897000, "n": "label.xlsx", "lic": "ulvek", "lng": "A", "file": "label.xlsx"},
        {"id": 3905000, "n": "safetycard.xlsx", "lic": "ulvek", "lng": "A", "file": "safetycard.xlsx"},
        {"id": 3905001, "n": "ecard.xlsx", "lic": "ulvek", "lng": "A", "file": "ecard.xlsx"},
        {"id": 3918000, "n": "expscenar.xlsx", "lic": "ulvek", "lng": "A", "file": "expscenar.xlsx"},
    ] + WIZARD_TEMPLATE_ROWS + REGULATORY_TEMPLATE_ROWS
    with open(os.path.join(HERE, "templates.json"), "w", encoding="utf-8") as f:
        json.dump({"table": "template", "schema": "ulvek", "templates": rows}, f, ensure_ascii=False, indent=1)
        f.write("\n")


# The classification wizard's templates: the common ones and the sample
# customer's own protocol.
WIZARD_TEMPLATES = [
    (3896100, "classprotocol.xlsx", "ulvek", "KLASIFIKACE", "Protokol o klasifikaci"),
    (3896101, "msds.xlsx", "ulvek", "BL", "Bezpečnostní list"),
    (3896102, "msdses.xlsx", "ulvek", "BL", "Bezpečnostní list ES"),
    (3896103, "datasheet.xlsx", "ulvek", "TL", "Technický list"),
    (3896104, "classprotocol.xlsx", "10001", "KLASIFIKACE", "Vlastní protokol o klasifikaci"),
]
WIZARD_TEMPLATE_ROWS = [
    {"id": i, "n": n, "lic": lic, "lng": "A", "file": n if lic == "ulvek" else lic + "/" + n}
    for (i, n, lic, _, _) in WIZARD_TEMPLATES
]


def wizard_templates():
    for (_, n, lic, sheet, title) in WIZARD_TEMPLATES:
        wizard_template(os.path.join(HERE, n if lic == "ulvek" else os.path.join(lic, n)), sheet, title)


if __name__ == "__main__":
    main()
