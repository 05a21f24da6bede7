#!/bin/sh
# Stand-in for the utility that turns super parameter values into base parameter values: it
# reads the file written from "veltra.tpl" ($1), forms every adjustable base value as
#   t = sval + sum over h of (v_h - svalue_h) * tbx(h, k)   (log10 space when log-transformed),
# keeps fixed and frozen ones at sval, scales tied ones with their parent, and writes the base
# model's input files from their templates.
awk '
function unquote(s) { gsub(/"/, "", s); return s }
function fit(x, width,   p, s) {
  for (p = 17; p >= 1; p--) {
    s = sprintf("%.*g", p, x)
    if (length(s) <= width) return sprintf("%*s", width, s)
  }
  return s
}
FNR == 1 && /^ktf / { next }
/^\* / { section = $0; next }
section == "* control data" {
  if (++control == 1) { nsup = $2; scaladj = $4 }
  next
}
section == "* KALD parameter data" { ++ns; v[ns] = $1; svalue[ns] = $2; next }
section == "* base parameter data" {
  ++nb; name[nb] = $1; code[nb] = $2; sval[nb] = $3; lower[nb] = $4; upper[nb] = $5
  next
}
section == "* model input files" { ++nf; tpl[nf] = unquote($1); input[nf] = unquote($2); next }
section == "* eigenvector matrix" { for (i = 1; i <= NF; i++) tbx[++ne] = $i; next }
section == "* scale factor matrix" { for (i = 1; i <= NF; i++) sf[++nsf] = $i; next }
END {
  k = 0
  for (i = 1; i <= nb; i++) {
    c = code[i] + 0
    if (c != 0 && c != 1) { value[i] = sval[i]; continue }
    ++k
    t = (c == 1) ? log(sval[i]) / log(10) : sval[i]
    for (h = 1; h <= nsup; h++) {
      term = (v[h] - svalue[h]) * tbx[(k - 1) * nsup + h]
      if (scaladj != 0) term *= sf[i]
      t += term
    }
    value[i] = (c == 1) ? exp(t * log(10)) : t
    if (value[i] < lower[i]) value[i] = lower[i]
    if (value[i] > upper[i]) value[i] = upper[i]
  }
  for (i = 1; i <= nb; i++) {
    c = code[i] + 0
    if (c < 0 && c > -1000000) value[i] = value[-c] * sval[i] / sval[-c]
    base[tolower(name[i])] = value[i]
  }
  for (f = 1; f <= nf; f++) {
    printf "" > input[f]
    first = 1
    while ((getline line < tpl[f]) > 0) {
      if (first) { delim = substr(line, 5, 1); first = 0; continue }
      out = ""
      while ((at = index(line, delim)) > 0) {
        rest = substr(line, at + 1)
        close_at = index(rest, delim)
        if (close_at == 0) break
        field = substr(rest, 1, close_at - 1)
        key = tolower(field); gsub(/ /, "", key)
        out = out substr(line, 1, at - 1) fit(base[key], close_at + 1)
        line = substr(rest, close_at + 1)
      }
      print out line >> input[f]
    }
    close(tpl[f]); close(input[f])
  }
}
' "$1"
