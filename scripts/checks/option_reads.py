#!/usr/bin/env python3
"""Every value a project card sets must reach code that reads it.

Usage: option_reads.py ROOT

Looks at the C++ sources under ROOT/model and reports, with exit status 1:
  * a member of an option record (a struct of OPTION_HEADER),
  * a model-state member that the copying code sets,
  * a member of a kernel option record (a struct of a model header named *_options),
that nothing outside the copying code reads. A member that the copying code only copies counts
as read when the member it is copied into is read: an option into a state member, an option or
state member into a record field (the builders' `r.field = ...s.member...;` statements).

A read is an occurrence of the member through a name of the record's type (`s.m`, `o->m`,
`run.options.m`, `T::m`) or by its bare name inside the record's own member functions, that is
not the left side of a plain assignment and not the buffer a name is copied into; comments and
strings do not count. The function-like macros of the sources are expanded first, so the
X-macro member lists and the copy macros are seen as written out.
"""

import bisect
import glob
import os
import re
import sys

# The copying code: the card tables, the option copy and the record builders. Patterns are
# relative to ROOT.
COPYING_FILES = [
    "model/project/project_cards.cpp",
    "model/project/option_copy.cpp",
    "model/loop/*_records.cpp",
    "model/driver/*_records.cpp",
    "model/subsurface/richards_records.cpp",
    "model/output/link_node_records.cpp",
    "model/project/mapping_table_records.cpp",
    "model/channel/channel_state_views.cpp",
]
CARD_TABLE = "model/project/project_cards.cpp"
OPTION_COPY = "model/project/option_copy.cpp"
OPTION_HEADER = "model/project/option_records.h"
STATE_RECORD = "main_var_struct"
SOURCE_FOLDER = "model"
KERNEL_OPTIONS_SUFFIX = "_options"

# Members nobody reads, and why. Keyed "record::member" with the record that declares it.
ALLOWED = {
    "tavrinoption_values::initial_depth":
        "stored by the reader, read by no part of the run",
    "tavrinoption_values::initial_depth_file":
        "stored by the reader, read by no part of the run",
    "tavrinoption_values::non_ortho_channels":
        "stored by the reader, read by no part of the run",
    "tavrinoption_values::soil_erodability_file":
        "stored by the reader, read by no part of the run",
    "tavrinoption_values::crop_management_file":
        "stored by the reader, read by no part of the run",
    "tavrinoption_values::conservation_practice_file":
        "stored by the reader, read by no part of the run",
    "tavrinoption_values::sand_map_file":
        "stored by the reader, read by no part of the run",
    "tavrinoption_values::silt_map_file":
        "stored by the reader, read by no part of the run",
    "tavrinoption_values::unif_area_reduction":
        "stored by the reader, read by no part of the run",
    "tavrinoption_values::unif_area_reduction_value":
        "stored by the reader, read by no part of the run",
    "tavrinoption_values::dis_profile_file":
        "stored by the reader, read by no part of the run",
    "tavrinoption_values::dis_profile_out_file":
        "stored by the reader, read by no part of the run",
    "tavrinoption_values::wat_surf_profile_file":
        "stored by the reader, read by no part of the run",
    "tavrinoption_values::wat_surf_profile_out_file":
        "stored by the reader, read by no part of the run",
    "tavrinoption_values::cell_hydro_file":
        "stored by the reader, read by no part of the run",
    "tavrinoption_values::suppress_printing":
        "stored by the reader, read by no part of the run",
    "tavrinoption_values::soil_kinetics_timestep_factor":
        "stored by the reader, read by no part of the run",
    "tavrinoption_values::pause": "stored by the reader, read by no part of the run",
    "tavrinoption_values::lake_pump":
        "stored by the reader, read by no part of the run",
    "tavrinoption_values::lake_pump_file":
        "stored by the reader, read by no part of the run",
    "tavrinoption_values::trof_datasetgroup_file":
        "stored by the reader, read by no part of the run",
    "tavrinoption_values::trof_compression":
        "stored by the reader, read by no part of the run",
    "tavrinoption_values::calib_comp_data":
        "stored by the reader, read by no part of the run",
    "tavrinoption_values::calib_obs_data_file":
        "stored by the reader, read by no part of the run",
    "tavrinoption_values::calib_obj_func":
        "stored by the reader, read by no part of the run",
    "tavrinoption_values::project_folder":
        "its effect is on the replacement layer, which the card sets itself",
    "tavrinoption_values::sourcefile": "the card's name and flag are read by nothing",
    "main_var_struct::sourcefile_flag": "the card's name and flag are read by nothing",
    "tavrinoption_values::gw_boundfile": (
        "the boundary reader tests the name, which the card sets with this switch"
    ),
    "main_var_struct::snow_reynolds":
        "copied into the run variables; no step reads the copy",
    "main_var_struct::snow_reynolds_value":
        "copied into the run variables; no step reads the copy",
    "main_var_struct::hotstart_is_depth":
        "copied into the run variables; no step reads the copy",
    "main_var_struct::include_channel_depth":
        "copied into the run variables; no step reads the copy",
    "main_var_struct::first_order_chan_q":
        "copied into the run variables; no step reads the copy",
    "main_var_struct::nodes_file":
        "copied into the run variables; no step reads the copy",
    "main_var_struct::section_table_file":
        "copied into the run variables; no step reads the copy",
    "main_var_struct::materials_file":
        "copied into the run variables; no step reads the copy",
    "main_var_struct::gipl_file":
        "copied; the permafrost start-up reads the option's name",
    "main_var_struct::chan_drain_network": "derived from the options; no step reads it",
    "main_var_struct::inf_continuous_redist":
        "derived from the options; no step reads it",
    "main_var_struct::cgw_no_topo_index": "derived from the options; no step reads it",
    "main_var_struct::sac_no_topo_index": "derived from the options; no step reads it",
    "main_var_struct::rain_on": "derived from the options; no step reads it",
    "main_var_struct::initial_moisture_default":
        "derived from the options; no step reads it",
    "main_var_struct::crop_fact_to_purv_file":
        "the exchange name is built; the exchange does not read it",
    "main_var_struct::erosivity_to_purv_file":
        "the exchange name is built; the exchange does not read it",
    "main_var_struct::net_erosion_to_purv_file":
        "the exchange name is built; the exchange does not read it",
    "main_var_struct::crop_fact_from_purv_file":
        "the exchange name is built; the exchange does not read it",
    "main_var_struct::erosivity_from_purv_file":
        "the exchange name is built; the exchange does not read it",
    "main_var_struct::et_demand_from_purv_file":
        "the exchange name is built; the exchange does not read it",
    "main_var_struct::xwindows": "the X-windows options are copied; nothing draws",
    "main_var_struct::xdepth": "the X-windows options are copied; nothing draws",
    "main_var_struct::xrain": "the X-windows options are copied; nothing draws",
    "main_var_struct::xgwrecharge": "the X-windows options are copied; nothing draws",
    "main_var_struct::xinfdep": "the X-windows options are copied; nothing draws",
    "main_var_struct::xsurf": "the X-windows options are copied; nothing draws",
    "main_var_struct::x_freq": "the X-windows options are copied; nothing draws",
    "main_var_struct::xchan": "the X-windows options are copied; nothing draws",
    "main_var_struct::xwin_width": "the X-windows options are copied; nothing draws",
    "main_var_struct::xwin_height": "the X-windows options are copied; nothing draws",
    "main_var_struct::xbig": "the X-windows options are copied; nothing draws",
    "gipl_options::call_count": (
        "the contents divided by it go to the property functions in table mode, "
        "which use the layer's W"
    ),
    "main_var_struct::daily_output": "no step of the run opens the daily output file",
    "main_var_struct::daily_output_file":
        "no step of the run opens the daily output file",
    "main_var_struct::multiple_melt_waves": (
        "a snow option; the melt reads snap_retention only"
    ),
    "main_var_struct::nwsrfs_retention": (
        "a snow option; the melt reads snap_retention only"
    ),
    "main_var_struct::nwsrfs_fr_use": (
        "the per-cell parameter is filled from the option record; this copy is not read"
    ),
    "main_var_struct::nwsrfs_fua": (
        "the per-cell parameter is filled from the option record; this copy is not read"
    ),
    "main_var_struct::nwsrfs_mf_max": (
        "the per-cell parameter is filled from the option record; this copy is not read"
    ),
    "main_var_struct::nwsrfs_mf_min": (
        "the per-cell parameter is filled from the option record; this copy is not read"
    ),
    "main_var_struct::nwsrfs_nmf": (
        "the per-cell parameter is filled from the option record; this copy is not read"
    ),
    "main_var_struct::nwsrfs_plwhc": (
        "the per-cell parameter is filled from the option record; this copy is not read"
    ),
    "main_var_struct::nwsrfs_scf": (
        "the per-cell parameter is filled from the option record; this copy is not read"
    ),
    "main_var_struct::nwsrfs_tipm": (
        "the per-cell parameter is filled from the option record; this copy is not read"
    ),
    "main_var_struct::hmet_elev_gage":
        "the card's value (the _value member) takes this switch's place",
    "main_var_struct::hmet_lapse_rate":
        "the card's value (the _value member) takes this switch's place",
    "main_var_struct::snow_temp_base":
        "the card's value (the _value member) takes this switch's place",
    "main_var_struct::snow_pxtemp":
        "the card's value (the _value member) takes this switch's place",
}

# ---- reading the sources -------------------------------------------------------------------

_TOKEN = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)


def strip_comments_and_strings(text, keep_strings=False):
    """Blanks comments and string and character literals, keeping every newline."""

    def blank(m):
        s = m.group(0)
        if s.startswith("/"):
            return re.sub(r"[^\n]", " ", s)
        if keep_strings:
            return s
        return s[0] + re.sub(r"[^\n]", " ", s[1:-1]) + s[-1]

    return _TOKEN.sub(blank, text)


_DEFINE = re.compile(r"^[ \t]*#[ \t]*define[ \t]+(\w+)\(([^)]*)\)((?:[^\n]*\\\n)*[^\n]*)", re.M)
_DIRECTIVE = re.compile(r"^[ \t]*#(?:[^\n]*\\\n)*[^\n]*", re.M)


def take_macros(text, macros):
    """Adds the function-like macros of `text` to `macros`; returns `text` without directives."""
    for m in _DEFINE.finditer(text):
        params = [p.strip() for p in m.group(2).split(",") if p.strip()]
        macros[m.group(1)] = (params, m.group(3).replace("\\\n", " "))
    return _DIRECTIVE.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), text)


def matching(text, i, open_ch, close_ch):
    """The index of the bracket closing the one at `i`, or -1."""
    depth = 0
    for j in range(i, len(text)):
        c = text[j]
        if c == open_ch:
            depth += 1
        elif c == close_ch:
            depth -= 1
            if depth == 0:
                return j
    return -1


def split_top(text, sep=","):
    parts, depth, start = [], 0, 0
    for i, c in enumerate(text):
        if c in "([{<":
            depth += 1
        elif c in ")]}>":
            depth -= 1
        elif c == sep and depth == 0:
            parts.append(text[start:i])
            start = i + 1
    parts.append(text[start:])
    return parts


def substitute(params, body, args):
    values = dict(zip(params, (a.strip() for a in args)))
    tokens = re.findall(r"##|#\w+|\w+|\s+|.", body)
    out = []
    paste = False
    for t in tokens:
        if t == "##":
            while out and out[-1].isspace():
                out.pop()
            paste = True
            continue
        if t.isspace() and paste:
            continue
        if t.startswith("#"):
            t = '""'
        else:
            t = values.get(t, t)
        if paste and out:
            out[-1] = out[-1] + t
        else:
            out.append(t)
        paste = False
    return "".join(out)


def expand(text, macros, depth=0):
    """Expands the invocations of function-like macros; the lines of an invocation stay."""
    if not macros or depth > 8:
        return text
    call = re.compile(r"\b(" + "|".join(map(re.escape, macros)) + r")\s*\(")
    out, pos = [], 0
    for m in call.finditer(text):
        if m.start() < pos:
            continue
        close = matching(text, m.end() - 1, "(", ")")
        if close < 0:
            continue
        params, body = macros[m.group(1)]
        args = split_top(text[m.end() : close]) if params else []
        inner = {k: v for k, v in macros.items() if k != m.group(1)}
        out.append(text[pos : m.start()])
        out.append(expand(substitute(params, body, args), inner, depth + 1))
        out.append("\n" * text.count("\n", m.start(), close))
        pos = close + 1
    out.append(text[pos:])
    return "".join(out)


class Source:
    def __init__(self, root, path):
        self.path = os.path.relpath(path, root)
        with open(path, encoding="utf-8", errors="replace") as f:
            raw = f.read()
        self.local_macros = {}
        self.with_strings = strip_comments_and_strings(raw, keep_strings=True)
        self.raw = strip_comments_and_strings(raw)
        self.text = take_macros(self.raw, self.local_macros)
        self.lines = None

    def line_of(self, pos):
        if self.lines is None:
            self.lines = [m.start() for m in re.finditer("\n", self.text)]
        lo, hi = 0, len(self.lines)
        while lo < hi:
            mid = (lo + hi) // 2
            if self.lines[mid] < pos:
                lo = mid + 1
            else:
                hi = mid
        return lo + 1


# ---- records -------------------------------------------------------------------------------

_KEYWORDS = {
    "return", "else", "case", "goto", "throw", "delete", "new", "sizeof", "using", "namespace",
    "typename", "template", "operator", "struct", "class", "union", "enum", "public", "private",
    "protected", "friend", "typedef", "do", "co_return", "const", "static", "constexpr",
    "inline", "virtual", "explicit", "mutable", "volatile", "extern", "if", "while", "for",
    "switch", "default", "break", "continue", "and", "or", "not", "auto",
}
_RECORD = re.compile(r"\b(struct|class)\s+(\w+)\s*(?:final\s*)?(?::\s*([^{;()]*))?\{")


class Record:
    def __init__(self, name, source, line, bases):
        self.name, self.source, self.line, self.bases = name, source, line, bases
        self.members = {}  # name -> (line, type name)
        self.bodies = []  # (source, start, end) of member-function bodies


def declared_type(type_text):
    """The record a declaration's type names: the element of a pointer or container type."""
    t = re.sub(r"\b(const|constexpr|static|inline|mutable|volatile|struct|class)\b", " ", type_text)
    m = re.search(
        r"\b(?:unique_ptr|shared_ptr|vector|span|optional|array|reference_wrapper)\s*<\s*"
        r"(?:const\s+)?(?:\w+::)*(\w+)",
        t,
    )
    if m:
        return m.group(1)
    t = re.sub(r"<.*>", "", t)
    names = re.findall(r"\w+", t)
    return names[-1] if names else ""


def parse_members(record, source, start, end):
    text = source.text
    i, stmt_start = start, start
    while i < end:
        c = text[i]
        if c == "{":
            close = matching(text, i, "{", "}")
            head = text[stmt_start:i].strip()
            first = head.split()[0] if head.split() else ""
            if first in ("struct", "class", "union", "enum"):
                i = close + 1
                continue
            if head.endswith(")") or re.search(r"\)\s*(const|noexcept|override|final)\s*$", head):
                record.bodies.append((source, i, close))
                stmt_start = close + 1
                i = close + 1
                continue
            i = close + 1
            continue
        if c in "(":
            i = matching(text, i, "(", ")") + 1
            continue
        if c == ";":
            add_declaration(record, source, stmt_start, text[stmt_start:i])
            stmt_start = i + 1
        elif c == ":" and re.search(r"\b(public|private|protected)\s*$", text[stmt_start:i]):
            stmt_start = i + 1
        i += 1


def add_declaration(record, source, pos, decl):
    d = decl.strip()
    if not d or re.match(r"(using|friend|typedef|static_assert|template|enum|struct|class)\b", d):
        return
    if re.search(r"\boperator\b|=\s*(delete|default)\s*$", d):
        return
    parts = split_top(re.sub(r"\{[^{}]*\}", "{}", d))
    first = parts[0]
    head = re.split(r"=|\{", first, maxsplit=1)[0]
    if "(" in re.sub(r"<[^<>]*(?:<[^<>]*>[^<>]*)*>", "", head):
        return  # a function
    m = re.match(r"(.*?)([A-Za-z_]\w*)\s*(\[[^\]]*\]\s*)*(?::\s*\d+\s*)?$", head.strip(), re.S)
    if not m or not m.group(1).strip():
        return
    type_name = declared_type(m.group(1))
    line = source.line_of(pos + len(decl) - len(decl.lstrip()))
    names = [m.group(2)]
    for p in parts[1:]:
        n = re.match(r"\s*[&*]*\s*([A-Za-z_]\w*)", p)
        if n:
            names.append(n.group(1))
    for n in names:
        record.members.setdefault(n, (line, type_name))


def find_records(sources):
    records = {}
    for src in sources:
        if not src.path.endswith(".h"):
            continue
        for m in _RECORD.finditer(src.text):
            open_brace = m.end() - 1
            close = matching(src.text, open_brace, "{", "}")
            if close < 0:
                continue
            bases = re.findall(r"(?:public|private|protected)?\s*(?:\w+::)*(\w+)", m.group(3) or "")
            rec = Record(m.group(2), src, src.line_of(m.start()), [b for b in bases if b])
            parse_members(rec, src, open_brace + 1, close)
            if m.group(2) not in records or len(rec.members) > len(records[m.group(2)].members):
                records[m.group(2)] = rec
    return records


def find_out_of_line_bodies(sources, records):
    names = "|".join(map(re.escape, records))
    definition = re.compile(r"\b(" + names + r")\s*::\s*~?\w+\s*\(")
    for src in sources:
        text = src.text
        for m in definition.finditer(text):
            close = matching(text, m.end() - 1, "(", ")")
            if close < 0:
                continue
            j = close + 1
            rest = re.match(r"\s*(?:const|noexcept|override|final|\s)*", text[j:])
            j += rest.end()
            if j < len(text) and text[j] == ":":
                # An initialiser list: items name(...) or name{...} up to the body.
                j += 1
                while j < len(text):
                    k = re.match(r"\s*[\w:]+\s*", text[j:])
                    if not k:
                        break
                    j += k.end()
                    if j < len(text) and text[j] in "({":
                        j = matching(text, j, text[j], ")" if text[j] == "(" else "}") + 1
                    k = re.match(r"\s*,", text[j:])
                    if not k:
                        break
                    j += k.end()
                j += re.match(r"\s*", text[j:]).end()
            if j < len(text) and text[j] == "{":
                records[m.group(1)].bodies.append((src, j, matching(text, j, "{", "}")))


# ---- names of a record type ----------------------------------------------------------------

_DECLARATION = re.compile(
    r"(?<![\w.>:])((?:\w+::)*\w+(?:\s*<[^<>;{}()]*(?:<[^<>;{}()]*>[^<>;{}()]*)*>)?)"
    r"(?:\s+const)?\s*(&&|&|\*+|\s)\s*(?:const\s+)?([A-Za-z_]\w*)\s*(?=[;,)=\[{(:])"
)
_AUTO = re.compile(r"\bauto\s*(?:&&|&|\*)?\s*([A-Za-z_]\w*)\s*=\s*([^;{]*)")
_ALIAS = re.compile(r"\busing\s+(\w+)\s*=\s*(?:const\s+)?(?:\w+::)*(\w+)\s*;")


class Names:
    """Which record type a name stands for, at a place of one file."""

    def __init__(self, records):
        self.records = records
        self.member_types = {}  # member name -> record types, from every record's declarations
        self.returns = {}  # function name -> record type, from the headers
        for rec in records.values():
            for member, (_, type_name) in rec.members.items():
                if type_name in records:
                    self.member_types.setdefault(member, set()).add(type_name)
        self.per_file = {}

    def add_header_functions(self, src):
        for m in _DECLARATION.finditer(src.text):
            type_name = declared_type(m.group(1))
            if type_name in self.records and src.text[m.end()] == "(":
                self.returns[m.group(3)] = type_name

    def file(self, src):
        if src.path in self.per_file:
            return self.per_file[src.path]
        aliases = {m.group(1): m.group(2) for m in _ALIAS.finditer(src.text)}
        found = []
        for m in _DECLARATION.finditer(src.text):
            type_word = m.group(1).split("<")[0].strip()
            if type_word in _KEYWORDS or m.group(3) in _KEYWORDS:
                continue
            type_name = declared_type(m.group(1))
            type_name = aliases.get(type_name, type_name)
            found.append((m.start(3), m.group(3), type_name))
        binding = (found, aliases)
        self.per_file[src.path] = binding
        for m in _AUTO.finditer(src.text):
            type_name = self.expression_type(src, m.start(), m.group(2))
            if type_name:
                found.append((m.start(1), m.group(1), type_name))
        found.sort()
        return binding

    def expression_type(self, src, pos, expr):
        expr = expr.strip()
        m = re.match(r"(?:\w+::)*(\w+)\s*[({]", expr)
        if m:
            if m.group(1) in self.records:
                return m.group(1)
            if m.group(1) in self.returns:
                return self.returns[m.group(1)]
            if m.group(1).endswith("_of") and m.group(1)[:-3] in self.records:
                return m.group(1)[:-3]
            return None
        m = re.match(r"\*?\s*(\w+)$", expr)
        if m:
            types = self.type_at(src, pos, m.group(1))
            return next(iter(types)) if types and len(types) == 1 else None
        m = re.match(r"(.*?)\s*(?:\.|->)\s*(\w+)$", expr)
        if m:
            owner = self.expression_type(src, pos, m.group(1))
            rec = self.records.get(owner)
            if rec:
                member = self.member(owner, m.group(2))
                if member and member[1] in self.records:
                    return member[1]
        return None

    def member(self, type_name, member):
        """The declaration (line, type) of `member` in the record or its bases."""
        seen = set()
        stack = [type_name]
        while stack:
            t = stack.pop()
            if t in seen or t not in self.records:
                continue
            seen.add(t)
            rec = self.records[t]
            if member in rec.members:
                return rec.members[member]
            stack.extend(rec.bases)
        return None

    def type_at(self, src, pos, name):
        """The type of `name` at `pos`: the last declaration before it in the file, a later one
        (a class member), a record member of that name, or None when nothing says."""
        if name == "this":
            return None
        found, aliases = self.file(src)
        best = None
        for p, n, t in found:
            if n != name:
                continue
            if p > pos and best is not None:
                break
            best = t
            if p > pos:
                break
        if best is not None:
            return {best}
        if name in self.member_types:
            return self.member_types[name]
        return {self.returns[name]} if name in self.returns else None

    def is_kind_of(self, type_name, record):
        """Whether a name of type `type_name` reaches the members of `record`."""
        stack, seen = [type_name], set()
        while stack:
            t = stack.pop()
            if t == record:
                return True
            if t in seen or t not in self.records:
                continue
            seen.add(t)
            stack.extend(self.records[t].bases)
        return False


# ---- occurrences ---------------------------------------------------------------------------

_ACCESS = re.compile(r"(\.|->)\s*([A-Za-z_]\w*)")
_SCOPED = re.compile(r"\b(\w+)\s*::\s*([A-Za-z_]\w*)")
_WRITERS = re.compile(
    r"\b(?:std::)?(?:copy_name|copy_name_with|strcpy|strncpy|snprintf|sprintf|memcpy|memset)"
    r"\s*\(\s*[\w.\->\[\]\s]*$"
)


def receiver_of(text, dot):
    """The name before a member access at `dot`: `s` of `s.m`, `v` of `v[i].m`, `f` of
    `f(x).m`; '' for anything else."""
    j = dot - 1
    while j >= 0 and text[j].isspace():
        j -= 1
    while j >= 0 and text[j] in ")]":
        close, open_ch = text[j], "(" if text[j] == ")" else "["
        depth = 0
        while j >= 0:
            if text[j] == close:
                depth += 1
            elif text[j] == open_ch:
                depth -= 1
                if depth == 0:
                    break
            j -= 1
        j -= 1
        while j >= 0 and text[j].isspace():
            j -= 1
    end = j + 1
    while j >= 0 and (text[j].isalnum() or text[j] == "_"):
        j -= 1
    name = text[j + 1 : end]
    if not name or name[0].isdigit():
        return None if name else ""
    return name, j + 1


def is_write(text, start, end):
    """Whether the member occurrence text[start:end] is assigned to or written into."""
    j = end
    while True:
        while j < len(text) and text[j].isspace():
            j += 1
        if j < len(text) and text[j] == "[":
            j = matching(text, j, "[", "]") + 1
            continue
        break
    if j + 1 < len(text) and text[j] == "=" and text[j + 1] != "=":
        return True
    return bool(_WRITERS.search(text[max(0, start - 80) : start]))


class Occurrence:
    __slots__ = ("src", "pos", "member", "types", "write")

    def __init__(self, src, pos, member, types, write):
        self.src, self.pos, self.member, self.types, self.write = src, pos, member, types, write


def occurrences(src, names, records, span=None):
    """Every member access of the file (or of text[span]) with the types its receiver may be."""
    text = src.text
    lo, hi = span if span else (0, len(text))
    found, aliases = names.file(src)
    out = []
    for m in _ACCESS.finditer(text, lo, hi):
        if m.group(1) == "." and m.start() > 0 and text[m.start() - 1] == ".":
            continue
        r = receiver_of(text, m.start())
        if r is None:
            continue  # a number
        if r == "":
            types = None
        elif r[0] == "this":
            types = {"this"}
        else:
            types = names.type_at(src, r[1], r[0])
        out.append(Occurrence(src, m.start(2), m.group(2), types,
                              is_write(text, m.start(2), m.end(2))))
    for m in _SCOPED.finditer(text, lo, hi):
        t = aliases.get(m.group(1), m.group(1))
        if t in records:
            out.append(Occurrence(src, m.start(2), m.group(2), {t}, False))
    return out


def bare_reads(records, names):
    """Reads of members by their bare names inside their records' own member functions."""
    reads = {}
    for rec in records.values():
        members = set()
        stack, seen = [rec.name], set()
        while stack:
            t = stack.pop()
            if t in seen or t not in records:
                continue
            seen.add(t)
            members.update(records[t].members)
            stack.extend(records[t].bases)
        for src, start, end in rec.bodies:
            text = src.text
            for m in re.finditer(r"(?<![\w.>:])([A-Za-z_]\w*)\b", text[start:end]):
                name = m.group(1)
                if name not in members:
                    continue
                pos = start + m.start(1)
                if is_write(text, pos, pos + len(name)):
                    continue
                reads.setdefault((rec.name, name), []).append((src, pos))
    return reads


# ---- copies --------------------------------------------------------------------------------


def statements(text, lo, hi):
    """Yields (start, end, condition spans) of every statement of text[lo:hi], with the
    conditions of the `if`, `switch`, `for` and `while` that control it."""
    out = []

    def statement(i, conds):
        while i < hi and text[i].isspace():
            i += 1
        if i >= hi:
            return hi
        m = re.match(r"(if|switch|while|for)\s*(?:constexpr\s*)?\(", text[i:hi])
        if m and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            open_paren = i + m.end() - 1
            close = matching(text, open_paren, "(", ")")
            inner = conds + [(open_paren, close)]
            j = statement(close + 1, inner)
            k = j
            while k < hi and text[k].isspace():
                k += 1
            if re.match(r"else\b", text[k:hi]):
                j = statement(k + 4, inner)
            return j
        if text[i] == "{":
            close = matching(text, i, "{", "}")
            block(i + 1, close, conds)
            return close + 1
        if text[i] == "}":
            return i + 1
        j = i
        while j < hi:
            c = text[j]
            if c in "([":
                j = matching(text, j, c, ")" if c == "(" else "]") + 1
                continue
            if c == "{":
                head = text[i:j].rstrip()
                if re.search(r"(\)|\bconst|\bnoexcept|\belse|\bdo|\btry|namespace(\s+\w+)?|"
                             r"(struct|class|union|enum)\s+\w+[^=]*)$", head):
                    close = matching(text, j, "{", "}")
                    block(j + 1, close, conds)
                    k = close + 1
                    while k < hi and text[k].isspace():
                        k += 1
                    return k + 1 if k < hi and text[k] == ";" else close + 1
                j = matching(text, j, "{", "}") + 1
                continue
            if c == ";":
                out.append((i, j, conds))
                return j + 1
            j += 1
        return hi

    def block(i, end, conds):
        while i < end:
            i = statement(i, conds)

    block(lo, hi, [])
    return out


def copies(src, names, records):
    """The edges (from, to) of the file's copy statements: every member a statement or its
    conditions read, to every member it writes. Members are (record, member) pairs."""
    occ = occurrences(src, names, records)
    edges, writes = [], []
    by_pos = sorted(occ, key=lambda o: o.pos)
    positions = [o.pos for o in by_pos]

    def within(lo, hi):
        a, b = bisect.bisect_left(positions, lo), bisect.bisect_left(positions, hi)
        return by_pos[a:b]

    for start, end, conds in statements(src.text, 0, len(src.text)):
        inside = within(start, end + 1)
        targets = [o for o in inside if o.write and o.types]
        if not targets:
            continue
        sources = [o for o in inside if not o.write and o.types]
        for lo, hi in conds:
            sources += [o for o in within(lo, hi) if not o.write and o.types]
        for t in targets:
            for t_type in t.types:
                rec_t = owner(names, t_type, t.member)
                if not rec_t:
                    continue
                writes.append(((rec_t, t.member), t))
                for s in sources:
                    for s_type in s.types:
                        rec_s = owner(names, s_type, s.member)
                        if rec_s and (rec_s, s.member) != (rec_t, t.member):
                            edges.append(((rec_s, s.member), (rec_t, t.member), t))
    return edges, writes


def owner(names, type_name, member):
    """The record declaring `member` as seen through a name of type `type_name`."""
    stack, seen = [type_name], set()
    while stack:
        t = stack.pop()
        if t in seen or t not in names.records:
            continue
        seen.add(t)
        if member in names.records[t].members:
            return t
        stack.extend(names.records[t].bases)
    return None


# ---- cards ---------------------------------------------------------------------------------


def card_keywords(src, names, records):
    """The card keywords that set each option member: (record, member) -> [keyword]."""
    text = src.text
    found, aliases = names.file(src)
    effects = {}
    for m in re.finditer(r"\bvoid\s+(\w+)\s*\(\s*card_context\s*&\s*\w*", text):
        brace = text.find("{", m.end())
        close = matching(text, brace, "{", "}")
        effects[m.group(1)] = [o for o in occurrences(src, names, records, (brace, close))
                               if o.write and o.types]
    keywords = {}
    for row in re.finditer(r'\{\s*"(\w+)"\s*,\s*\d+\s*,([^}]*)\}', src.with_strings):
        targets = set()
        for ref in re.finditer(r"&\s*(\w+)\s*::\s*(\w+)", row.group(2)):
            rec = owner(names, aliases.get(ref.group(1), ref.group(1)), ref.group(2))
            if rec:
                targets.add((rec, ref.group(2)))
        for name in re.findall(r"\b(\w+_card)\b", row.group(2)):
            for o in effects.get(name, []):
                for t in o.types:
                    rec = owner(names, t, o.member)
                    if rec:
                        targets.add((rec, o.member))
        for t in targets:
            keywords.setdefault(t, [])
            if row.group(1) not in keywords[t]:
                keywords[t].append(row.group(1))
    return keywords


# ---- the check -----------------------------------------------------------------------------


def load(root):
    paths = sorted(
        glob.glob(os.path.join(root, SOURCE_FOLDER, "**", "*.h"), recursive=True)
        + glob.glob(os.path.join(root, SOURCE_FOLDER, "**", "*.cpp"), recursive=True)
    )
    sources = [Source(root, p) for p in paths]
    macros = {}
    for src in sources:
        if src.path.endswith(".h"):
            macros.update(src.local_macros)
    for src in sources:
        src.text = expand(src.text, {**macros, **src.local_macros})
    copying = set()
    for pattern in COPYING_FILES:
        copying.update(os.path.relpath(p, root) for p in glob.glob(os.path.join(root, pattern)))
    return sources, copying


def member_line(rec, member):
    """The line that names the member: its entry of an X-macro list, else its declaration."""
    m = re.search(r"\bX\([\s\\]*" + re.escape(member) + r"[\s\\]*[,)]", rec.source.raw)
    if m:
        return rec.source.raw.count("\n", 0, m.start()) + 1
    return rec.members[member][0]


def check(root, allowed):
    """The unread members as (where, text) lines, and the stale allow-list entries."""
    sources, copying = load(root)
    by_path = {s.path: s for s in sources}
    if OPTION_HEADER not in by_path or OPTION_COPY not in by_path:
        raise SystemExit(f"option_reads: {root} holds no {OPTION_HEADER} or {OPTION_COPY}")
    records = find_records(sources)
    find_out_of_line_bodies(sources, records)
    names = Names(records)
    for src in sources:
        if src.path.endswith(".h"):
            names.add_header_functions(src)

    reads = {}
    for src in sources:
        if src.path in copying:
            continue
        for o in occurrences(src, names, records):
            if o.write:
                continue
            for t in o.types or [None]:
                if t is None or t == "this":
                    for rec in records.values():
                        if o.member in rec.members:
                            reads.setdefault((rec.name, o.member), []).append(o)
                    continue
                rec = owner(names, t, o.member)
                if rec:
                    reads.setdefault((rec, o.member), []).append(o)
    for key, where in bare_reads(records, names).items():
        if where[0][0].path not in copying:
            reads.setdefault((owner(names, key[0], key[1]) or key[0], key[1]), []).extend(where)

    edges = {}
    state_targets = {}
    for path in sorted(copying):
        edge_list, writes = copies(by_path[path], names, records)
        for a, b, where in edge_list:
            edges.setdefault(a, {}).setdefault(b, where)
        if path in (OPTION_COPY, CARD_TABLE):
            for key, where in writes:
                if key[0] == STATE_RECORD:
                    state_targets.setdefault(key, where)

    # A copy into an allow-listed member goes where it is meant to go, so the member copied
    # needs no entry of its own.
    def is_read(key, seen, allow_counts=False):
        if key in reads or (allow_counts and f"{key[0]}::{key[1]}" in allowed):
            return True
        if key in seen:
            return False
        seen.add(key)
        return any(is_read(b, seen, True) for b in edges.get(key, {}))

    option_records = [r for r in records.values() if r.source.path == OPTION_HEADER]
    checked = {}
    for rec in option_records:
        for member in rec.members:
            checked[(rec.name, member)] = (rec.source.path, member_line(rec, member), "option")
    state = records.get(STATE_RECORD)
    for key, where in state_targets.items():
        line = member_line(state, key[1]) if state and key[1] in state.members else None
        path = state.source.path if state else where.src.path
        checked.setdefault(key, (path, line or where.src.line_of(where.pos), "state"))
    for rec in records.values():
        if rec.name.endswith(KERNEL_OPTIONS_SUFFIX) and rec not in option_records:
            for member in rec.members:
                line = member_line(rec, member)
                checked.setdefault((rec.name, member), (rec.source.path, line, "kernel option"))

    cards = card_keywords(by_path[CARD_TABLE], names, records) if CARD_TABLE in by_path else {}
    reverse = {}
    for a, targets in edges.items():
        for b in targets:
            reverse.setdefault(b, set()).add(a)

    def card_names(key, seen=None):
        seen = seen or set()
        if key in seen:
            return []
        seen.add(key)
        out = list(cards.get(key, []))
        for a in sorted(reverse.get(key, ())):
            out += [k for k in card_names(a, seen) if k not in out]
        return out

    unread, stale = [], []
    for key in sorted(checked, key=lambda k: (checked[k][0], checked[k][1], k)):
        path, line, kind = checked[key]
        name = f"{key[0]}::{key[1]}"
        read = is_read(key, set())
        if name in allowed:
            if key in reads or any(is_read(b, set()) for b in edges.get(key, {})):
                stale.append(f"{path}:{line}: {name} is read; drop it from the allow-list")
            continue
        if read:
            continue
        text = f"{path}:{line}: {kind} member {name}"
        keywords = card_names(key)
        if keywords:
            text += " (card " + ", ".join(f'"{k}"' for k in keywords[:3]) + ")"
        copied = sorted(edges.get(key, {}).items())
        if copied:
            text += " is copied only into " + ", ".join(
                f"{b[0]}::{b[1]} ({w.src.path}:{w.src.line_of(w.pos)})" for b, w in copied
            ) + ", which nothing reads"
        else:
            text += " is never read outside the copying code"
        unread.append(text)
    members = {f"{k[0]}::{k[1]}" for k in checked}
    stale += [f"allow-list entry {n} names no checked member" for n in allowed if n not in members]
    return unread, stale


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    unread, stale = check(argv[1], ALLOWED)
    for line in unread + stale:
        print(line)
    if unread or stale:
        print(f"option_reads: {len(unread)} unread member(s), {len(stale)} stale allow-list "
              "entr(ies)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
