"""The templates of the regulatory reports, written by make_templates.py:

reportacc.xlsx   the major-accident summary: the level ("ReportType"), the
                 four group sums ("Sum"), the occurrences of each group and
                 the listed ones (table "item", Filter 0-3 and 11-13)
reportlzv.xlsx   the water-hazard amounts: a row per workplace ("Record",
                 c0 the name, c1 the JSON of its amounts), a column per key
                 of "keylist" (unused ones hidden), "sumindex" the mode, and
                 totals as formulas that the report recalculates
reporteco.xlsx   the environmental totals: the sixteen values and the
                 company ("company" through JV)
ilno.xlsx        the waste identification sheet (kinds 0-3, pictograms
                 imgghs0...) and the list of products of a waste (kind 4,
                 table "record" from "items_list")
"""
import xlsxwriter

# The water-hazard categories the template has columns for (the LZV rows'
# "no": "LZV <n>", keys "lzv<n>_kg" and "lzv<n>_l").
LZV_CATEGORIES = range(1, 26)

REGULATORY_TEMPLATES = [
    (3911900, "reportacc.xlsx"),
    (3911901, "reportlzv.xlsx"),
    (3911902, "reporteco.xlsx"),
    (3911903, "ilno.xlsx"),
]
REGULATORY_TEMPLATE_ROWS = [{"id": i, "n": n, "lic": "ulvek", "lng": "A", "file": n} for (i, n) in REGULATORY_TEMPLATES]


def _formats(wb):
    f = {
        "head": wb.add_format({"bold": True, "font_size": 14, "font_name": "Calibri", "text_wrap": True}),
        "label": wb.add_format({"bold": True, "font_name": "Calibri", "font_size": 10, "valign": "top",
                                "bg_color": "#F2F2F2", "border": 1, "border_color": "#A0A0A0", "text_wrap": True}),
        "plain": wb.add_format({"font_name": "Calibri", "font_size": 10, "text_wrap": True, "valign": "top",
                                "border": 1, "border_color": "#A0A0A0"}),
        "number": wb.add_format({"font_name": "Calibri", "font_size": 10, "valign": "top", "border": 1,
                                 "border_color": "#A0A0A0", "num_format": "0.000"}),
        "caption": wb.add_format({"bold": True, "font_name": "Calibri", "font_size": 10, "bg_color": "#D9E1F2",
                                  "border": 1, "text_wrap": True, "valign": "vcenter"}),
        "group": wb.add_format({"bold": True, "font_name": "Calibri", "font_size": 11, "font_color": "#1F3864"}),
        "total": wb.add_format({"bold": True, "font_name": "Calibri", "font_size": 10, "top": 2,
                                "num_format": "0.00"}),
    }
    return f


ACC_GROUPS = [
    (0, "Nebezpečnost pro zdraví (H)"),
    (1, "Fyzikální nebezpečnost (P)"),
    (2, "Nebezpečnost pro životní prostředí (E)"),
    (3, "Jiná nebezpečnost (O)"),
]
ACC_COLUMNS = [("Číslo produktu", 0, 10), ("Název", 1, 26), ("Látka / CAS", 2, 14), ("Kategorie", 4, 24),
               ("Balení", 5, 18), ("Množství (t)", 8, 11), ("Limit (t)", 10, 10), ("Podíl", 9, 10)]


def accident_template(path):
    wb = xlsxwriter.Workbook(path)
    wb.set_properties({"author": "Ulvek", "title": "Major accidents"})
    f = _formats(wb)
    ws = wb.add_worksheet("Havárie")
    ws.set_paper(9)
    ws.set_landscape()
    ws.fit_to_pages(1, 0)
    for c, (_, _, width) in enumerate(ACC_COLUMNS):
        ws.set_column(c, c, width)
    last = len(ACC_COLUMNS) - 1
    ws.merge_range(0, 0, 0, last, "Souhrnné hodnocení objektu podle množství nebezpečných látek", f["head"])
    ws.merge_range(1, 0, 1, last, 'Vydáno: <#issue;>    Provozovatel: <#JV(<#Company;>;n)>', f["plain"])
    ws.merge_range(2, 0, 2, last,
                   '<#if(<#ReportType;0>="3";Objekt zařazený do skupiny B;<#if(<#ReportType;0>="2";'
                   'Objekt zařazený do skupiny A;<#if(<#ReportType;0>="1";Objekt nezařazený'
                   ' (některá skupina dosahuje 2 %);Objekt nezařazený)>)>)>', f["group"])
    ws.write_string(4, 0, "Skupina", f["caption"])
    ws.merge_range(4, 1, 4, 3, "", f["caption"])
    ws.write_string(4, 4, "Součet podílů", f["caption"])
    for g, text in ACC_GROUPS:
        ws.write_string(5 + g, 0, text[-2], f["label"])
        ws.merge_range(5 + g, 1, 5 + g, 3, text, f["plain"])
        ws.write_string(5 + g, 4, "<#OfList(%d;<#Sum;>)>" % g, f["plain"])
    row = 10
    names = []
    for g, text in ACC_GROUPS + [(-1, "Látky rozhodující o zařazení")]:
        table = "items%d" % g if g >= 0 else "listed"
        ws.merge_range(row, 0, row, last, text, f["group"])
        for c, (caption, _, _) in enumerate(ACC_COLUMNS):
            ws.write_string(row + 1, c, caption, f["caption"])
        for c, (_, field, _) in enumerate(ACC_COLUMNS):
            ws.write_string(row + 2, c, "<#%s.c%d>" % (table, field), f["plain"])
        names.append((table, row + 3))
        row += 4
    for table, r in names:
        wb.define_name("__%s__" % table, "=Havárie!$%d:$%d" % (r, r))
    cfg = wb.add_worksheet("<#Config>")
    cfg.write_string(0, 0, "Major accidents: values ReportType, Sum, issue, round, roundn, Company; table item")
    for g, _ in ACC_GROUPS:
        cfg.write_row(9 + g, 0, ["items%d" % g, "item", "Filter = %d" % g, ""])
    cfg.write_row(14, 0, ["listed", "item", "Filter >= 11", ""])
    wb.close()


def lzv_template(path):
    wb = xlsxwriter.Workbook(path)
    wb.set_properties({"author": "Ulvek", "title": "Water hazard"})
    f = _formats(wb)
    ws = wb.add_worksheet("Ohrožení vod")
    ws.set_paper(9)
    ws.set_landscape()
    ws.fit_to_pages(1, 0)
    ws.set_column(0, 0, 28)
    keys = []
    for n in LZV_CATEGORIES:
        keys += [("lzv%d_kg" % n, "LZV %d (kg)" % n), ("lzv%d_l" % n, "LZV %d (l)" % n)]
    ws.write_string(0, 0, '<#if(<#sumindex;0>=1;Množství přepočtená na kg;<#if(<#sumindex;0>=2;'
                          'Množství přepočtená na l;Množství v kg a l odděleně)>)>', f["group"])
    ws.write_string(2, 0, "Pracoviště", f["caption"])
    ws.write_string(3, 0, "<#Record.c0>", f["plain"])
    ws.write_string(5, 0, "Celkem", f["total"])
    for c, (key, caption) in enumerate(keys, start=1):
        ws.set_column(c, c, 11)
        hide = '<#if(<#JV(<#keylist;>;%s)>="";<#column width(hide)>;)>' % key
        ws.write_string(1, c, hide)
        ws.write_string(2, c, caption, f["caption"])
        ws.write_string(3, c, "<#Numeric(<#JV(<#Record.c1>;%s)>)>" % key, f["number"])
        col = xlsxwriter.utility.xl_col_to_name(c)
        ws.write_formula(5, c, "=SUM(%s4:%s5)" % (col, col), f["total"], 0)
    ws.set_row(1, None, None, {"hidden": True})
    wb.define_name("__Record__", "='Ohrožení vod'!$4:$4")
    cfg = wb.add_worksheet("<#Config>")
    cfg.write_string(0, 0, "Water hazard: values keylist, sumindex; table Record (c0 workplace, c1 amounts)")
    wb.close()


ECO_ROWS = [
    ("14.5 A", "Akutně toxické látky (H300, H310, H330) v t", "eco14_5A", "eco14_5AT"),
    ("14.5 B", "Toxické látky (H301, H311, H331) v t", "eco14_5B", "eco14_5BT"),
    ("14.5 C", "Látky vysoce toxické pro vodní organismy (H400, H410) v t", "eco14_5C", "eco14_5CT"),
    ("14.5 D", "Látky toxické pro vodní organismy (H411, H412, H413) v t", "eco14_5D", "eco14_5DT"),
    ("14.5 E", "Látky uvolňující toxický plyn ve styku s vodou (EUH029) v t", "eco14_5E", "eco14_5ET"),
    ("9.6 A", "Zvlášť nebezpečné závadné látky (skupiny 1, 14-16)", "eco9_6A", "eco9_6AT"),
    ("9.6 B", "Nebezpečné závadné látky (skupiny 3-13)", "eco9_6B", "eco9_6BT"),
    ("9.6 C", "Ostatní závadné látky (skupiny 17-25)", "eco9_6C", "eco9_6CT"),
]


def eco_template(path):
    wb = xlsxwriter.Workbook(path)
    wb.set_properties({"author": "Ulvek", "title": "Environment"})
    f = _formats(wb)
    ws = wb.add_worksheet("Životní prostředí")
    ws.set_paper(9)
    ws.fit_to_pages(1, 0)
    ws.set_column(0, 0, 9)
    ws.set_column(1, 1, 46)
    ws.set_column(2, 2, 12)
    ws.set_column(3, 3, 30)
    ws.merge_range(0, 0, 0, 3, "Podklady pro integrovanou evidenci", f["head"])
    ws.merge_range(1, 0, 1, 3, "Provozovatel: <#JV(<#company;>;n)>, IČ <#JV(<#company;>;ic)>", f["plain"])
    for c, caption in enumerate(["Bod", "Popis", "Množství", "Položky"]):
        ws.write_string(3, c, caption, f["caption"])
    for r, (point, text, value, names) in enumerate(ECO_ROWS, start=4):
        ws.write_string(r, 0, point, f["label"])
        ws.write_string(r, 1, text, f["plain"])
        ws.write_string(r, 2, "<#Numeric(<#%s;0>;1)>" % value, f["number"])
        ws.write_string(r, 3, "<#%s;>" % names, f["plain"])
    ws.write_string(13, 1, "Celkem (t) za body 14.5", f["total"])
    ws.write_formula(13, 2, "=SUM(C5:C9)", f["total"], 0)
    cfg = wb.add_worksheet("<#Config>")
    cfg.write_string(0, 0, "Environment: the sixteen eco values, company, company_id")
    wb.close()


ILNO_ROWS = [
    ("Katalogové číslo odpadu", "<#okod;>"),
    ("Název odpadu", "<#okoddescription;>"),
    ("Produkt", "<#nazev_prod;>"),
    ("Skupenství", "<#skupenstvitxt;>"),
    ("Číslo UN", "<#un;>"),
    ("Složení", "<#slozeni;>"),
    ("Barva", "<#color;>"),
    ("Nebezpečné vlastnosti", "<#hplist;>"),
    ("Původce", "<#company;>"),
    ("Poznámka", "<#usertext;>"),
    ("Datum", "<#date;>"),
]


def ilno_template(path):
    from make_templates import insert_named_picture, name_pictures
    wb = xlsxwriter.Workbook(path)
    wb.set_properties({"author": "Ulvek", "title": "Waste identification"})
    f = _formats(wb)
    ws = wb.add_worksheet("Identifikační list")
    ws.set_paper(9)
    ws.fit_to_pages(1, 0)
    ws.set_column(0, 0, 26)
    ws.set_column(1, 5, 13)
    ws.merge_range(0, 0, 0, 5, '<#if(<#template;0>="4";<#delete sheet>;Identifikační list nebezpečného odpadu)>',
                   f["head"])
    for r, (text, value) in enumerate(ILNO_ROWS, start=2):
        ws.write_string(r, 0, text, f["label"])
        ws.merge_range(r, 1, r, 5, value, f["plain"])
    row = 2 + len(ILNO_ROWS) + 1
    ws.write_string(row, 0, "Výstražné symboly (<#ghsimagecount;0>)", f["label"])
    ws.set_row(row, 60)
    for n in range(5):
        insert_named_picture(ws, row, n + 1, "<#imgghs%d;><#imgsize>" % n, 60, 60)
    items = wb.add_worksheet("Seznam produktů")
    items.set_paper(9)
    items.set_column(0, 0, 16)
    items.set_column(1, 1, 50)
    items.merge_range(0, 0, 0, 1, '<#if(<#template;0>="4";Produkty, z nichž vzniká odpad <#okod;>;<#delete sheet>)>',
                      f["head"])
    items.merge_range(1, 0, 1, 1, "<#okoddescription;>", f["plain"])
    items.write_string(3, 0, "Číslo produktu", f["caption"])
    items.write_string(3, 1, "Název", f["caption"])
    items.write_string(4, 0, "<#JV(<#record.c0>;prod_id)>", f["plain"])
    items.write_string(4, 1, "<#JV(<#record.c0>;name)>", f["plain"])
    wb.define_name("__record__", "='Seznam produktů'!$5:$5")
    cfg = wb.add_worksheet("<#Config>")
    cfg.write_string(0, 0, "Waste identification: the sheet's values, pictures imgghs<n>; table record (kind 4)")
    wb.close()
    name_pictures(path)


def regulatory_templates(here):
    import os
    accident_template(os.path.join(here, "reportacc.xlsx"))
    lzv_template(os.path.join(here, "reportlzv.xlsx"))
    eco_template(os.path.join(here, "reporteco.xlsx"))
    ilno_template(os.path.join(here, "ilno.xlsx"))
